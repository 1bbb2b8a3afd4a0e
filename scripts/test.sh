#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, and runs
# every test (and every benchmark once on tiny inputs), offscreen; then the fuzz targets for a
# short while each (scripts/fuzz.sh; KALVIX_SKIP_FUZZ=1 leaves them out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVIX_SANITIZE=ON >/dev/null
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 600 "$@"
if [ "${KALVIX_SKIP_FUZZ:-0}" != 1 ]; then
  scripts/fuzz.sh
fi

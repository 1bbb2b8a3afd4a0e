#!/usr/bin/env bash
# Installs what is missing, builds Kalvix4 (RelWithDebInfo) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVIX_BUILD_TESTS=OFF -DKALVIX_BUILD_BENCH=OFF >/dev/null
cmake --build build --target kalvix4
exec build/src/app/kalvix4 "$@"

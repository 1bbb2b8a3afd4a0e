#!/usr/bin/env bash
# Installs what is missing, builds Kalvix4 (RelWithDebInfo) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
printf '%-10s ' packages:
scripts/deps.sh
step configure "build/ (RelWithDebInfo, the program alone)"
quietly build/configure.log cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVIX_BUILD_TESTS=OFF -DKALVIX_BUILD_BENCH=OFF
step build "Kalvix4 (a first build takes about 10 minutes on 2 cores)"
build build kalvix4
echo "Kalvix4 is built: $PWD/build/src/app/kalvix4 (starting it)"
exec build/src/app/kalvix4 "$@"

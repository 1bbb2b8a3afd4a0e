#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds Kalvix4 (RelWithDebInfo)
# and starts it; says when it has ended and how.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
step packages "what building and running Kalvix4 need (Debian packages)"
indented scripts/deps.sh --run
step configure "build/ (RelWithDebInfo, the program alone)"
quietly build/configure.log cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVIX_BUILD_TESTS=OFF -DKALVIX_BUILD_BENCH=OFF
step build "Kalvix4 (a first build takes about 10 minutes on 2 cores)"
build build kalvix4
step_done
echo "Kalvix4 is built: $PWD/build/src/app/kalvix4 (starting it)"
rc=0
build/src/app/kalvix4 "$@" || rc=$?
if ((rc > 128)); then
  echo "Kalvix4 ended: stopped by signal $((rc - 128)) (exit code $rc)"
else
  echo "Kalvix4 ended (exit code $rc)"
fi
exit "$rc"

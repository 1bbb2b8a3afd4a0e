#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, and runs
# every test (and every benchmark once on tiny inputs), offscreen; then the fuzz targets for a
# short while each (scripts/fuzz.sh; KALVIX_SKIP_FUZZ=1 leaves them out). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
fuzz=1
[ "${KALVIX_SKIP_FUZZ:-0}" != 1 ] || fuzz=0
printf '%-10s ' packages:
if [ "$fuzz" = 1 ]; then scripts/deps.sh --fuzz; else scripts/deps.sh; fi
step configure "build-test/ (RelWithDebInfo with AddressSanitizer and UBSan)"
quietly build-test/configure.log cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVIX_SANITIZE=ON
step build "program, tests and benchmarks (a first build takes about 25 minutes on 2 cores)"
build build-test
step tests "every test offscreen, each benchmark once, the kept fuzz inputs (CTest, $(nproc) at a time)"
export QT_QPA_PLATFORM=offscreen
log=build-test/ctest.log
rc=0
ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 600 "$@" >"$log" 2>&1 || rc=$?
if [ "$rc" -ne 0 ]; then
  # The failed tests with their output and CTest's summary; the passed ones only counted.
  grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed |^ +Start +[0-9]+: ' "$log" || true
else
  grep -E 'tests passed, .* failed out of|^Total Test time' "$log" || true
fi
summary="$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
failed="$(echo "$summary" | awk '{print $1}')"
total="$(echo "$summary" | awk '{print $NF}')"
if [ -z "$summary" ]; then
  echo "Outcome: no test ran (ctest exit $rc; output in $log)"
  exit $((rc == 0 ? 1 : rc))
fi
if [ "$rc" -ne 0 ]; then
  echo "Outcome: $failed of $total tests FAILED ($((total - failed)) passed; output in $log)"
  exit "$rc"
fi
if [ "$fuzz" = 1 ]; then
  step fuzz "fuzz targets built with clang, then ${KALVIX_FUZZ_SECONDS:-25} s of search each"
  if ! quietly build-fuzz/fuzz.log scripts/fuzz.sh; then
    echo "Outcome: all $total tests passed; the fuzz search FAILED (build-fuzz/fuzz.log)"
    exit 1
  fi
  echo "Outcome: all $total tests passed; the fuzz search found nothing"
else
  echo "Outcome: all $total tests passed (fuzz search left out)"
fi

#!/usr/bin/env bash
# Installs what is missing, builds everything with clang, AddressSanitizer and UBSan, and runs
# every test (and every benchmark once on tiny inputs), offscreen; then the fuzz targets for a
# short while each (scripts/fuzz.sh; KALVIX_SKIP_FUZZ=1 leaves them out). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
fuzz=1
[ "${KALVIX_SKIP_FUZZ:-0}" != 1 ] || fuzz=0
step packages "what building, running and testing Kalvix4 need (Debian packages)"
indented scripts/deps.sh
step configure "build-test/ (RelWithDebInfo, clang, with AddressSanitizer and UBSan)"
# Each target as one batch: its build is the check that its files build joined in their order,
# and the reversed order's is only compiled (docs/GUIDE.md); a first build costs no more so.
quietly build-test/configure.log cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVIX_SANITIZE=ON -DKALVIX_UNITY_BUILD=ON -DKALVIX_UNITY_BATCH_SIZE=0 -DCMAKE_CXX_COMPILER=clang++-16
step build "program, tests and benchmarks (a first build takes about 10 minutes on 2 busy cores)"
build build-test
# Twice as many entries as cores: the program's network and wiring entries spend most of their
# time waiting on the simulated loggers' real-time intervals, and another entry works meanwhile.
jobs=$((2 * $(nproc)))
step tests "every test offscreen, each benchmark once, the kept fuzz inputs (CTest, $jobs at a time; about 7 minutes on 2 busy cores)"
export QT_QPA_PLATFORM=offscreen
log=build-test/ctest.log
# Each test case that skips itself writes a line here: its name and why.
export KALVIX_TEST_SKIP_LOG="$PWD/build-test/skipped.txt"
# And each that ran in namespaces of its own or as user 65534 (tests/support/own_namespaces.h).
export KALVIX_TEST_APART_LOG="$PWD/build-test/apart.txt"
rm -f "$KALVIX_TEST_SKIP_LOG" "$KALVIX_TEST_APART_LOG"
rc=0
logged "$log" ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 1800 "$@" || rc=$?
step_done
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
# Skipped test cases: those that this machine does not give what they need (a user or mount
# namespace of their own, other users: tests/support/own_namespaces.h), and others.
skipped=""
if [ -s "$KALVIX_TEST_SKIP_LOG" ]; then
  # A case runs more than once (its entry, and again under another clock and language): each
  # line is "Suite.Case: why", and a case counts once however often it skipped.
  sort -u -o "$KALVIX_TEST_SKIP_LOG" "$KALVIX_TEST_SKIP_LOG"
  all="$(sed 's/: .*//' "$KALVIX_TEST_SKIP_LOG" | sort -u | wc -l)"
  here="$( (grep 'cannot have here what it needs' "$KALVIX_TEST_SKIP_LOG" || true) | sed 's/: .*//' | sort -u | wc -l)"
  if ((here > 0)); then
    them="them a namespace of their own"
    ((here > 1)) || them="it a namespace of its own"
    skipped="; $(counted "$here" "test case") skipped: this machine does not give $them or other users"
    ((all == here)) || skipped+=", and $((all - here)) more"
  else
    skipped="; $(counted "$all" "test case") skipped"
  fi
  skipped+=" (build-test/skipped.txt)"
fi
if [ -s "$KALVIX_TEST_APART_LOG" ]; then
  # The full-disk, other-user and access-refusal cases: said by name, so that a log shows they ran.
  sort -u -o "$KALVIX_TEST_APART_LOG" "$KALVIX_TEST_APART_LOG"
  apart="$(sed 's/: .*//' "$KALVIX_TEST_APART_LOG" | sort -u | wc -l)"
  own="their own"
  ((apart > 1)) || own="its own"
  echo "Ran in namespaces of $own or as user 65534 ($(counted "$apart" "test case")):"
  sed 's/^/  /' "$KALVIX_TEST_APART_LOG"
fi
if [ "$rc" -ne 0 ]; then
  echo "Outcome: $failed of $(counted "$total" test) FAILED ($((total - failed)) passed; output in $log)$skipped"
  exit "$rc"
fi
passed="all $total tests passed"
((total != 1)) || passed="the one test passed"
if [ "$fuzz" = 1 ]; then
  step fuzz "first a build of the fuzz targets (libFuzzer) in build-fuzz/ (a first build takes several minutes)"
  if ! quietly build-fuzz/build.log scripts/fuzz.sh --build-only; then
    echo "Outcome: $passed$skipped; the fuzz targets did not build (build-fuzz/build.log)"
    exit 1
  fi
  step search "${KALVIX_FUZZ_SECONDS:-25} s of fuzz search in each fuzz target"
  if ! quietly build-fuzz/fuzz.log scripts/fuzz.sh; then
    echo "Outcome: $passed$skipped; the fuzz search FAILED (build-fuzz/fuzz.log)"
    exit 1
  fi
  step_done
  echo "Outcome: $passed$skipped; the fuzz search found nothing"
else
  echo "Outcome: $passed (fuzz search left out)$skipped"
fi

#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, AddressSanitizer and UBSan) in
# build-fuzz and runs each for a short while over its committed seed corpus. A crash, a
# sanitizer report, a broken check or an input that takes too long fails the script; libFuzzer
# then leaves the input as build-fuzz/crash-<target>-* (rerun: build-fuzz/fuzz/fuzz_<target> <file>).
# KALVIX_FUZZ_SECONDS sets the time per target (default 25); --build-only builds and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${KALVIX_FUZZ_SECONDS:-25}"
targets=(ini serial_link log_decoders single_trace multi_channel mk3_line net_wire secrets owserver_frames form_number)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DKALVIX_FUZZ=ON \
      -DKALVIX_BUILD_TESTS=OFF -DKALVIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"
[ "${1:-}" != --build-only ] || exit 0
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder; the committed seeds stay as they are.
  scratch="$(mktemp -d)"
  # 0 seconds: every committed input once, no new ones (the same result on every run).
  if [ "${seconds}" = 0 ]; then limit=(-runs=0); echo "fuzz_${target}: corpus replay"
  else limit=(-max_total_time="${seconds}"); echo "fuzz_${target}: ${seconds} s"; fi
  if ! build-fuzz/fuzz/fuzz_${target} "${limit[@]}" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/crash-${target}-" \
        "${scratch}" "fuzz/corpus/${target}" 2>"build-fuzz/fuzz_${target}.log"; then
    tail -n 60 "build-fuzz/fuzz_${target}.log"
    rm -rf "${scratch}"
    echo "fuzz_${target} failed" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units|cov:" "build-fuzz/fuzz_${target}.log" | tail -n 2 || true
  rm -rf "${scratch}"
done

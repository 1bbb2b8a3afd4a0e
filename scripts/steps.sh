# Shared by scripts/run.sh and scripts/test.sh (sourced): one line per phase, the phase's own
# output kept in a log that is shown only when the phase fails; a long phase says now and then
# how far it is, and every phase how long it took.

# A duration as a person reads it: "42 s", "3 min 5 s".
duration() {
  local s="$1"
  if ((s < 60)); then echo "${s} s"; else echo "$((s / 60)) min $((s % 60)) s"; fi
}

step_name=""
step_start=0
# step NAME TEXT: announces a phase (and ends the one before, if it was not ended).
step() {
  [ -z "$step_name" ] || step_done
  step_name="$1"
  step_start="$(date +%s)"
  printf '%-10s %s\n' "$1:" "$2"
}

# step_done: how long the phase took (a phase of a moment says nothing more).
step_done() {
  [ -n "$step_name" ] || return 0
  local took=$(($(date +%s) - step_start))
  ((took < 5)) || printf '%-10s %s\n' "" "$step_name took $(duration "$took")"
  step_name=""
}

# indented COMMAND...: COMMAND's lines under the phase's line.
indented() { "$@" | sed -u 's/^/           /'; }

# logged LOG COMMAND...: runs COMMAND with its output in LOG and returns its status. Every
# KALVIX_PROGRESS_SECONDS (120) it prints how long it has run and the log's last line (ninja's
# [done/total], CTest's n/total), so that a phase of many minutes is not silent.
logged() {
  local log="$1"; shift
  mkdir -p "$(dirname "$log")"
  : >"$log"
  local every="${KALVIX_PROGRESS_SECONDS:-120}" began
  began="$(date +%s)"
  (
    # The pause is a child of its own, waited for, so that the ticker ends at once when told to
    # and leaves nothing behind holding the output open.
    pause=""
    trap '[ -z "$pause" ] || kill "$pause" 2>/dev/null; exit 0' TERM
    while :; do
      sleep "$every" >/dev/null 2>&1 </dev/null &
      pause=$!
      wait "$pause"
      last="$(tail -n 1 "$log" 2>/dev/null | tr -d '\r' | cut -c 1-90)"
      printf '%-10s %s\n' "" "$(duration $(($(date +%s) - began))) so far${last:+ ... $last}"
    done
  ) &
  local ticker=$!
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  return "$rc"
}

# quietly LOG COMMAND...: logged; on failure shows the end of the log and returns the
# command's status.
quietly() {
  local log="$1"; shift
  local rc=0
  logged "$log" "$@" || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 80 "$log"
    echo "failed (exit $rc); the whole output is in $log" >&2
  fi
  return "$rc"
}

# build DIR TARGET...: ninja's own one-line status on a terminal, a log elsewhere (CI).
build() {
  local dir="$1"; shift
  local command=(cmake --build "$dir")
  (($# == 0)) || command+=(--target "$@")
  if [ -t 1 ]; then
    "${command[@]}"
  else
    quietly "$dir/build.log" "${command[@]}"
  fi
}

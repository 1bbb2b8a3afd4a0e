# Shared by scripts/run.sh and scripts/test.sh (sourced): one line per phase, the phase's own
# output kept in a log that is shown only when the phase fails.

# step NAME TEXT: announces a phase.
step() { printf '%-10s %s\n' "$1:" "$2"; }

# quietly LOG COMMAND...: runs COMMAND with its output in LOG; on failure shows the end of the
# log and returns the command's status.
quietly() {
  local log="$1"; shift
  mkdir -p "$(dirname "$log")"
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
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

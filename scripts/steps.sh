# Shared by scripts/run.sh, scripts/test.sh and scripts/deps.sh (sourced): one line per phase, the phase's own
# output kept in a log that is shown only when the phase fails; a long phase says now and then
# how far it is, and every phase how long it took.

# A duration as a person reads it: "42 s", "3 min 5 s".
duration() {
  local s="$1"
  if ((s < 60)); then echo "${s} s"; else echo "$((s / 60)) min $((s % 60)) s"; fi
}

# counted N THING [THINGS]: "1 test case", "3 test cases" (THINGS: THING and an "s", unless given).
counted() {
  if (($1 == 1)); then echo "$1 $2"; else echo "$1 ${3:-$2s}"; fi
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

# shorten WIDTH: each line read made to fit WIDTH characters without cutting a word: runs of
# blanks become one; paths (words with a "/" and a letter), longest first, give way to ".../"
# and their last part (a file's own name); then, where the line ends in a path, the words after
# the first give way to "..." (it keeps ninja's "[done/total]" and the file), else the last words
# give way to " ...". A single word longer than WIDTH stays whole.
shorten() {
  awk -v width="$1" '
    function len(    i, l) { l = 0; for (i = 1; i <= n; i++) if (w[i] != "") l += length(w[i]) + (l > 0); return l }
    {
      n = split($0, w, /[ \t]+/)
      if (n > 0 && w[1] == "") { for (i = 1; i < n; i++) w[i] = w[i + 1]; w[n--] = "" }
      while (len() > width) {
        best = 0
        for (i = 1; i <= n; i++)
          if (w[i] ~ /[^\/]\/[^\/]/ && w[i] ~ /[A-Za-z]/ && w[i] !~ /^\.\.\.\/[^\/]*$/ \
              && (best == 0 || length(w[i]) > length(w[best]))) best = i
        if (best == 0) break
        tail = w[best]; sub(/^.*\//, "", tail); w[best] = ".../" tail
      }
      if (w[n] ~ /\//)
        for (i = 2; i < n && len() > width; i++) w[i] = (i == 2 ? "..." : "")
      else if (len() > width && n > 1) {
        while (n > 1 && len() + 4 > width) w[n--] = ""
        w[n] = w[n] " ..."
      }
      out = ""
      for (i = 1; i <= n; i++) if (w[i] != "") out = out (out == "" ? "" : " ") w[i]
      print out
    }'
}

# progress_of LOG: how far the command writing LOG is. CTest's count of finished tests ("12 of
# 68 done"), else the log's last line, shortened (ninja's "[done/total] ..." included).
progress_of() {
  local log="$1" finished total
  finished="$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$log" 2>/dev/null || true)"
  if [ "${finished:-0}" -gt 0 ]; then
    total="$(grep -E '^ *[0-9]+/[0-9]+ Test +#' "$log" | tail -n 1 | sed -E 's#^ *[0-9]+/([0-9]+) .*#\1#')"
    echo "$finished of $total done"
  elif grep -qE '^ +Start +[0-9]+: ' "$log" 2>/dev/null; then
    echo "$(grep -cE '^ +Start +[0-9]+: ' "$log") started, none done yet"
  else
    grep -v -E '^[[:space:]]*$' "$log" 2>/dev/null | tail -n 1 | tr -d '\r' | shorten 72
  fi
}

# start_ticker LOG PREFIX: from now on, every KALVIX_PROGRESS_SECONDS (120) prints PREFIX, how
# long it has run and progress_of LOG, so that a phase of many minutes is not silent;
# stop_ticker ends it.
ticker=""
start_ticker() {
  local log="$1" prefix="$2" every="${KALVIX_PROGRESS_SECONDS:-120}" began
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
      now="$(progress_of "$log" 2>/dev/null || true)"
      printf '%s%s\n' "$prefix" "$(duration $(($(date +%s) - began))) so far${now:+ ... $now}"
    done
  ) &
  ticker=$!
}
stop_ticker() {
  [ -n "$ticker" ] || return 0
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  ticker=""
}
# A script stopped by Ctrl+C or ended by a failure stops its ticker too: a background job does
# not get Ctrl+C, and would go on printing after the script.
trap stop_ticker EXIT

# logged LOG COMMAND...: runs COMMAND with its output in LOG and returns its status, with a
# progress line every two minutes under the phase's line.
logged() {
  local log="$1"; shift
  mkdir -p "$(dirname "$log")"
  : >"$log"
  start_ticker "$log" "$(printf '%-10s ' '')"
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  stop_ticker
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

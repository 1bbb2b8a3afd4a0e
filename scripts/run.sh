#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds Kalvix4 (RelWithDebInfo)
# and starts it; says when it has ended and how.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
# Without a display Qt can only abort, after the whole build, with advice about reinstalling:
# say what is missing, or which display does not answer, before anything is installed or built.
# A platform chosen in QT_QPA_PLATFORM or on the command line (offscreen, minimal...) is taken as
# asked; the X or Wayland display Qt would use is asked whether it answers.
platform="${QT_QPA_PLATFORM:-}"
display="${DISPLAY:-}"
wayland="${WAYLAND_DISPLAY:-}"
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -platform | --platform) platform="${args[i + 1]}" ;;
    -display | --display) display="${args[i + 1]}" ;;
  esac
done
without_desktop() {
  cat >&2 <<'EOT'
Nothing was installed or built. To try it without a desktop:
  QT_QPA_PLATFORM=offscreen scripts/run.sh   windows that nobody sees: a first start waits
                                             there, unseen, at its password window (stop it
                                             with Ctrl+C)
  xvfb-run scripts/run.sh                    on a virtual display (Debian package xvfb)
EOT
}
if [ -z "$display" ] && [ -z "$wayland" ] && [ -z "$platform" ]; then
  echo "Kalvix4 needs a desktop: no display is set here (neither DISPLAY nor WAYLAND_DISPLAY), so it" >&2
  echo "could not open its windows." >&2
  without_desktop
  exit 1
fi
asked=()
case "$platform" in
  "")
    [ -z "$display" ] || asked+=(x)
    [ -z "$wayland" ] || asked+=(wayland) ;;
  *xcb* | *wayland*)
    [[ "$platform" != *xcb* ]] || asked+=(x)
    [[ "$platform" != *wayland* ]] || asked+=(wayland) ;;
esac
# Perl is on every Debian system (perl-base); without it the program itself asks as it starts.
if ((${#asked[@]} > 0)) && command -v perl >/dev/null; then
  unanswered=()
  for kind in "${asked[@]}"; do
    if [ "$kind" = x ]; then
      name="the display \"$display\" (DISPLAY)"
      why="$(LC_ALL=C perl scripts/display_answers.pl x "$display")" && unanswered=() && break
    else
      name="the Wayland display \"${wayland:-wayland-0}\" (WAYLAND_DISPLAY)"
      why="$(LC_ALL=C perl scripts/display_answers.pl wayland "$wayland")" && unanswered=() && break
    fi
    unanswered+=("$name: $why")
  done
  if ((${#unanswered[@]} > 0)); then
    echo "Kalvix4 cannot reach the desktop, so it could not open its windows:" >&2
    printf '  %s\n' "${unanswered[@]}" | fold -s -w 94 | sed -E 's/ +$//; s/^([^ ])/    \1/' >&2
    echo "Start it from a terminal of the desktop." >&2
    without_desktop
    exit 1
  fi
fi
step packages "what building and running Kalvix4 need (Debian packages)"
indented scripts/deps.sh --run
step configure "build/ (RelWithDebInfo, the program alone)"
quietly build/configure.log cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVIX_BUILD_TESTS=OFF -DKALVIX_BUILD_BENCH=OFF
step build "Kalvix4 (a first build takes about 15 minutes on 2 cores)"
build build kalvix4
step_done
echo "Kalvix4 is built: $PWD/build/src/app/kalvix4 (starting it)"
rc=0
# Ctrl+C reaches Kalvix4 too, which ends on it (with 128 + the signal's number, also when a
# virtual display started in the same terminal ends with it): this script goes on to say how.
interrupted=0
trap 'interrupted=1' INT
build/src/app/kalvix4 "$@" || rc=$?
trap - INT
how=""
if ((rc == 130)); then
  how=": stopped by Ctrl+C (SIGINT)"
elif ((rc == 143)); then
  how=": stopped by SIGTERM"
elif ((rc > 128)); then
  how=": stopped by signal $((rc - 128))"
elif ((interrupted)); then
  how=" after Ctrl+C"
fi
echo "Kalvix4 ended$how (exit code $rc)"
exit "$rc"

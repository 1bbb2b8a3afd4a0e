#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds Kalvix4 (RelWithDebInfo)
# and starts it; says when it has ended and how.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
# Without a display Qt can only abort, after the whole build, with advice about reinstalling:
# say what is missing before anything is installed or built. A platform chosen in
# QT_QPA_PLATFORM (offscreen, or a display named on it) is taken as asked.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'EOT'
Kalvix4 needs a desktop: no display is set here (neither DISPLAY nor WAYLAND_DISPLAY), so it
could not open its windows. Nothing was installed or built. To try it without a desktop:
  QT_QPA_PLATFORM=offscreen scripts/run.sh   windows that nobody sees: a first start waits
                                             there, unseen, at its password window (stop it
                                             with Ctrl+C)
  xvfb-run scripts/run.sh                    on a virtual display (Debian package xvfb)
EOT
  exit 1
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
# Ctrl+C reaches Kalvix4 too, which ends on it: this script goes on to say how it ended.
trap : INT
build/src/app/kalvix4 "$@" || rc=$?
trap - INT
if ((rc > 128)); then
  echo "Kalvix4 ended: stopped by signal $((rc - 128)) (exit code $rc)"
else
  echo "Kalvix4 ended (exit code $rc)"
fi
exit "$rc"

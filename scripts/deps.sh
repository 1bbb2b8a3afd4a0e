#!/usr/bin/env bash
# Installs the Debian packages Kalvix4 needs; quick when all are there.
#   deps.sh --run    what building and running the program needs (scripts/run.sh)
#   deps.sh          that and what the tests, the benchmarks and the fuzz search need
#                    (scripts/test.sh)
set -euo pipefail
# Building the program.
build=(build-essential cmake ninja-build pkg-config
       qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev libgl-dev
       libsqlcipher-dev libsodium-dev libssl-dev libuemf-dev qtkeychain-qt6-dev)
# Running it: the 1-Wire server, the keyring's client library, the faces the reports name
# (Arial and Times come as their metric twins), the desktop's openers and Qt's own translations.
run=(owserver libsecret-1-0 fonts-dejavu-core fonts-liberation xdg-utils qt6-translations-l10n)
# Testing it: GoogleTest, Google Benchmark, Poppler to read written PDFs back, a private
# keyring for the pass-code store's tests, a virtual display for looking at windows,
# libfaketime to run tests at other hours and dates, setfacl for folders shared through access
# lists, and newuidmap for a user's tests that act as other users (in a user namespace).
test=(libgtest-dev libgmock-dev libbenchmark-dev libpoppler-qt6-dev poppler-utils
      dbus-daemon gnome-keyring xvfb xauth faketime acl uidmap)
# The compiler of the test build and of the fuzz targets, with its sanitizer and libFuzzer
# libraries: with precompiled headers clang builds the sanitizer build on 2 cores in 12 minutes
# where gcc takes 20, and Debian 12's own clang (14) cannot build every test (a lambda that
# captures a structured binding).
test+=(clang-16 libclang-rt-16-dev)

case "${1:-}" in
  --run) packages=("${build[@]}" "${run[@]}") ;;
  "") packages=("${build[@]}" "${run[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [--run]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "all ${#packages[@]} packages are installed"
  exit 0
fi
# The names as a few lines of a reader's width, not one long line.
# shellcheck source=SCRIPTDIR/steps.sh
. "$(dirname "$0")/steps.sh"
echo "installing $(counted ${#missing[@]} "missing package") (apt-get):"
echo "${missing[*]}" | fold -s -w 72 | sed -e 's/ *$//' -e 's/^/  /'
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get with its output kept aside: on success only its warnings are shown, less the notes
# debconf writes on every minimal system (no apt-utils to preconfigure with, no terminal to
# ask on), which ask nothing of the user; on failure the end of everything it said.
apt() {
  local out err rc=0
  out="$(mktemp)"; err="$(mktemp)"
  # sudo starts with a clean environment: the variable goes through env, on either side of it.
  # A download and install of many packages takes minutes: every two minutes a line says how
  # long so far and what apt-get is at (dpkg's last "Unpacking ..." or "Setting up ...").
  start_ticker "$out" ""
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" >"$out" 2>"$err" || rc=$?
  stop_ticker
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$out"
    grep -v -E '^debconf: (delaying package configuration|unable to initialize frontend|\(|falling back to frontend)' "$err" >&2 || true
    echo "apt-get $1 failed (exit $rc)" >&2
  else
    grep -E '^(W|E): ' "$err" >&2 || true
  fi
  rm -f "$out" "$err"
  return "$rc"
}
apt update -qq
apt install -y -qq --no-install-recommends "${missing[@]}"

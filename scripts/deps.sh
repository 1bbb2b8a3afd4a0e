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
# lists, newuidmap for a user's tests that act as other users (in a user namespace), and the C
# library's locales and translations (a minimal Debian has neither): the tests run under the
# desktops' LANGs below and read the system's own texts in another language.
test=(libgtest-dev libgmock-dev libbenchmark-dev libpoppler-qt6-dev poppler-utils
      dbus-daemon gnome-keyring xvfb xauth faketime acl uidmap locales)
# The compiler of the test build and of the fuzz targets, with its sanitizer and libFuzzer
# libraries: with precompiled headers clang builds the sanitizer build on 2 busy cores in about
# 10 minutes where gcc took 20, and Debian 12's own clang (14) cannot build every test (a lambda
# that captures a structured binding); its own linker links a sanitized program in half the time.
test+=(clang-16 libclang-rt-16-dev lld-16)

# The locales the tests run under (tests/CMakeLists.txt's shifted entries, the desktops of the
# program's own start-up tests) and whose system texts they read (pt_PT).
locales=(en_US.UTF-8 en_GB.UTF-8 de_DE.UTF-8 de_CH.UTF-8 fr_FR.UTF-8 nl_NL.UTF-8 pt_PT.UTF-8)

case "${1:-}" in
  --run) packages=("${build[@]}" "${run[@]}"); locales=() ;;
  "") packages=("${build[@]}" "${run[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [--run]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The locales not yet compiled ("locale -a" names pt_PT.UTF-8 "pt_PT.utf8").
have="$(locale -a 2>/dev/null || true)"
absent=()
for l in "${locales[@]}"; do
  grep -qx "${l%.UTF-8}.utf8" <<<"$have" || absent+=("$l")
done
if ((${#missing[@]} == 0 && ${#absent[@]} == 0)); then
  if ((${#locales[@]} > 0)); then
    echo "all ${#packages[@]} packages and ${#locales[@]} locales are installed"
  else
    echo "all ${#packages[@]} packages are installed"
  fi
  exit 0
fi
# shellcheck source=SCRIPTDIR/steps.sh
. "$(dirname "$0")/steps.sh"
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
if ((${#missing[@]} > 0)); then
  # The names as a few lines of a reader's width, not one long line.
  echo "installing $(counted ${#missing[@]} "missing package") (apt-get):"
  echo "${missing[*]}" | fold -s -w 72 | sed -e 's/ *$//' -e 's/^/  /'
  apt update -qq
  apt install -y -qq --no-install-recommends "${missing[@]}"
fi
if ((${#absent[@]} > 0)); then
  # Named in /etc/locale.gen, so that they stay when the package "locales" is upgraded, and
  # compiled by Debian's locale-gen, keeping those compiled before.
  echo "compiling $(counted ${#absent[@]} locale): ${absent[*]}"
  for l in "${absent[@]}"; do
    if grep -qE "^# *${l//./\.} UTF-8\b" /etc/locale.gen; then
      $sudo sed -i -E "s/^# *(${l//./\.} UTF-8)/\1/" /etc/locale.gen
    elif ! grep -qE "^${l//./\.} UTF-8\b" /etc/locale.gen; then
      echo "$l UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
  done
  out="$(mktemp)"
  if ! $sudo locale-gen --keep-existing >"$out" 2>&1; then
    cat "$out"
    rm -f "$out"
    echo "locale-gen failed" >&2
    exit 1
  fi
  rm -f "$out"
fi

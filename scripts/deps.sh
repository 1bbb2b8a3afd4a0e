#!/usr/bin/env bash
# Installs the Debian packages Kalvix4 needs to build, run and test; quick when all are there.
# With --fuzz also the compiler of the fuzz search (clang), which nothing else needs.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev libgl-dev
          libsqlcipher-dev libsodium-dev libssl-dev owserver libuemf-dev
          qtkeychain-qt6-dev libsecret-1-0 dbus-daemon gnome-keyring
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth fonts-dejavu-core
          fonts-liberation libpoppler-qt6-dev poppler-utils xdg-utils qt6-translations-l10n)
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "all ${#packages[@]} packages are installed"
  exit 0
fi
echo "installing ${#missing[@]} missing packages (apt-get): ${missing[*]}"
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

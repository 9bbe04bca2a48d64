#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Corvell needs.
# Idempotent and quiet when everything is already there; uses sudo only when not root.
set -euo pipefail

PACKAGES=(
  cmake g++ ninja-build pkg-config
  mkdocs hugo
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-gtk-platformtheme
  libcurl4-openssl-dev libssl-dev openssl nlohmann-json3-dev python3 libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev linkchecker
  xvfb xauth x11-utils imagemagick openbox
  nodejs-doc python3-pyftpdlib python3-openssl python3-cryptography python3.11-doc xdg-utils openssh-server openssh-client lftp tinyproxy-bin
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui python3-uno
  libreoffice-script-provider-python
  clang libclang-rt-14-dev clang-format clang-tidy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -q -y)

echo "Installing: ${missing[*]}" >&2
"${APT[@]}" update >/dev/null || "${APT[@]}" update
"${APT[@]}" install --no-install-recommends "${missing[@]}" >/dev/null

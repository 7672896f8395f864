#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent: does nothing (and says nothing) when all is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  # Qt SQL's SQLite driver: Firefox's bookmarks are an SQLite database.
  libqt6sql6-sqlite
  libgl-dev zlib1g-dev libxxhash-dev
  libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-noto-color-emoji
  openssl
  xvfb xauth
  # A desktop session on xcb for the start-up test and benchmark:
  # dbus-run-session, and a window manager.
  dbus-daemon openbox
  dpkg-dev file desktop-file-utils appstream
  # Debian's package check, run on the package by scripts/check-install.sh.
  lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: apt-get runs only when at least one package is missing.
# Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  clang libclang-rt-14-dev
  libglfw3-dev libgl1-mesa-dev libgl1-mesa-dri mesa-utils
  libopenal-dev libopenal1
  libstb-dev zlib1g-dev
  libvorbis-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libsdl2-dev
  xvfb xauth xdotool x11-utils
  libx11-dev
  sox libsox-fmt-all vorbis-tools
  fonts-dejavu-core
  appstream desktop-file-utils man-db file lintian dpkg-dev fakeroot
  libsqlite3-dev sqlite3 libpq-dev postgresql
  curl chromium wrk nginx
  libasan8 libubsan1 liblsan0 libtsan2
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: missing packages and not root (no sudo): ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

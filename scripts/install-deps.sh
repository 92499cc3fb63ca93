#!/usr/bin/env bash
# Installs the Debian packages the project needs, as one of three sets:
#   scripts/install-deps.sh          what building, packaging and playing need
#                                    (./run.sh, scripts/package-deb.sh)
#   scripts/install-deps.sh --web    the build set and the browser build's tools
#   scripts/install-deps.sh --test   the build set, the web set, and the test and
#                                    service tools (./test.sh): GoogleTest,
#                                    Benchmark, Xvfb, PostgreSQL, nginx, clang...
#   scripts/install-deps.sh --list [--web|--test]  prints the set, installs nothing
# Idempotent: apt-get runs only when at least one package is missing.
# Works as root or through sudo.
set -euo pipefail

BUILD=(
  build-essential cmake pkg-config ccache
  libglfw3-dev libgl1-mesa-dev libgl1-mesa-dri
  libopenal-dev libopenal1
  libstb-dev zlib1g-dev libvorbis-dev libx11-dev
  fonts-dejavu-core
  libsqlite3-dev libpq-dev
  xvfb
  dpkg-dev fakeroot lintian
)
# The browser build and its page tests: Emscripten, Node.js (npm for the
# browser driver; some Node.js packages bring it along, Debian's does not)
# and Chromium.
WEB=(
  emscripten nodejs chromium
)
TEST=(
  clang libclang-rt-14-dev
  libasan8 libubsan1 liblsan0 libtsan2
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libsdl2-dev
  xauth xdotool mesa-utils x11-utils file
  sox libsox-fmt-all vorbis-tools
  appstream desktop-file-utils man-db
  sqlite3 postgresql
  curl wrk nginx python3
)

set_name=build list=0
for arg in "$@"; do
  case $arg in
    --test) set_name=test ;;
    --web) set_name=web ;;
    --list) list=1 ;;
    *) echo "usage: scripts/install-deps.sh [--web | --test] [--list]" >&2; exit 2 ;;
  esac
done
PACKAGES=("${BUILD[@]}")
case $set_name in
  web) PACKAGES+=("${WEB[@]}") ;;
  test) PACKAGES+=("${WEB[@]}" "${TEST[@]}") ;;
esac
if [ "$set_name" != build ] && ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -x "install ok installed" >/dev/null; then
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

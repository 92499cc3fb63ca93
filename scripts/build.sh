#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
# Usage: scripts/build.sh [extra cmake -D options...]
# TAMVEX_BUILD_DIR names another build folder (below the checkout), and
# TAMVEX_BUILD_TARGETS limits the build to those targets (space-separated).
# TAMVEX_DEPS names the package set to install first (--test, --web; default
# the build set, see scripts/install-deps.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" ${TAMVEX_DEPS:-}
# ccache, when present, lets several checkouts of the tree share compiled objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
dir="$root/${TAMVEX_BUILD_DIR:-build}"
targets=()
for t in ${TAMVEX_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"

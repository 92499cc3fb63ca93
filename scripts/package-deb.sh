#!/usr/bin/env bash
# Builds the Debian packages into build-deb/ and checks them with lintian:
#   build-deb/tamvex_<version>_<arch>.deb                the game
#   build-deb/tamvex-scores-server_<version>_<arch>.deb  the scores server
# Installs under /usr (the game's launcher in /usr/games). Depends come from
# dpkg-shlibdeps. Exits non-zero when lintian reports an error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
out="$root/build-deb"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
echo "package-deb: building the game, its data and the server into build-deb/"
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTAMVEX_TESTS=OFF -DTAMVEX_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)" --target tamvex tamvex_data tamvex_dist tamvex_screenshots tamvex-scores-server
rm -f "$out"/*.deb
(cd "$out" && cpack -G DEB >/dev/null)
for deb in "$out"/*.deb; do echo "package-deb: $deb"; done
lintian --fail-on error --suppress-tags-from-file /dev/null "$out"/*.deb

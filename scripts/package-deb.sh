#!/usr/bin/env bash
# Builds the Debian packages into build-deb/ and checks them with lintian:
#   build-deb/tamvex_<version>_<arch>.deb                the game
#   build-deb/tamvex-scores-server_<version>_<arch>.deb  the scores server
# Installs under /usr (the game's launcher in /usr/games). Depends come from
# dpkg-shlibdeps. Exits non-zero when lintian reports an error or a warning.
# Needs only the build set of scripts/install-deps.sh.
#
# Reproducible: every file's date is SOURCE_DATE_EPOCH (by default the last
# commit's time), and no build folder's path ends up in a file, so two builds
# of one commit give the same bytes, whatever folder they are made in.
#   TAMVEX_DEB_DIR  another build folder (absolute, or below the checkout)
#   TAMVEX_DEB_LINTIAN=0  skips lintian
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
out="${TAMVEX_DEB_DIR:-build-deb}"
case $out in /*) ;; *) out="$root/$out" ;; esac
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Paths in the objects: the checkout becomes ".", this build folder "build"
# (the later, more specific map wins). Hardened as Debian builds its own
# packages: fortified libc calls, stack protector, read-only GOT.
maps="-ffile-prefix-map=$root=. -ffile-prefix-map=$out=build"
hardening="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security"
echo "package-deb: building the game, its data and the server into $out/"
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTAMVEX_TESTS=OFF -DTAMVEX_BENCH=OFF -DCMAKE_C_FLAGS="$maps $hardening" -DCMAKE_CXX_FLAGS="$maps $hardening" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)" --target tamvex tamvex_data tamvex_dist tamvex_screenshots tamvex-scores-server
rm -f "$out"/*.deb
(cd "$out" && cpack -G DEB >/dev/null)
for deb in "$out"/*.deb; do echo "package-deb: $deb"; done
if [ "${TAMVEX_DEB_LINTIAN:-1}" != 0 ]; then
  lintian --fail-on error,warning "$out"/*.deb
fi

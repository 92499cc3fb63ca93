#!/usr/bin/env bash
# Builds the browser version into build-web/: index.html, page.js, tamvex.js,
# tamvex.wasm, tamvex.worker.js and tamvex.data (the data folder). Serve it
# with `tamvex-scores-server --web build-web/` (the game is then at /play/).
# The data folder comes from the native asset generator (build/data).
# Objects go to build-web/obj/, which the server never serves.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --web
TAMVEX_BUILD_TARGETS="tamvex_data" "$root/scripts/build.sh"

# Debian's Node.js finds Emscripten's optimiser modules only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
out="$root/build-web"
obj="$out/obj"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
emcmake cmake -S "$root" -B "$obj" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DTAMVEX_WEB_DATA="$root/build/data" >/dev/null
cmake --build "$obj" -j"$(nproc)"
for f in tamvex.js tamvex.wasm tamvex.worker.js tamvex.data; do cp "$obj/$f" "$out/$f"; done
cp "$root/src/host/web/index.html" "$root/src/host/web/page.js" "$out/"
echo "build-web: $out"

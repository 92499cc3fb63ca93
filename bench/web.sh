#!/usr/bin/env bash
# bench/web.sh [SECONDS] - the browser build in headless Chromium on this machine:
#   - the time from page load to the title (the first frame with the title's colours);
#   - the main thread's CPU per frame in play (Chrome's task time over frames),
#     beside the native game's main thread per frame (CPU time / frames over
#     the same stretch of play under Xvfb);
#   - where that time goes, from a CPU profile of a second stretch: the
#     legacy GL emulation's JavaScript, the WebGL calls it makes, the game's
#     WebAssembly, other script and the browser's own work (ms per frame);
#   - the download: every file of /play/, gzipped (gzip -9), in MB.
# Builds build-web/ and the native build first. Run it on an idle machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
"$root/scripts/build-web.sh" >/dev/null
TAMVEX_BUILD_TARGETS="tamvex tamvex-scores-server" "$root/scripts/build.sh" >/dev/null
build="$root/build"
# shellcheck source=../tests/web/lib.sh
. "$root/tests/web/lib.sh"
# shellcheck source=../scripts/xvfb.sh
. "$root/scripts/xvfb.sh"
web_driver "$build"
work="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_xvfb; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

web_serve "$build" "$root/build-web" "$work"
pids+=("$server_pid")
web="$(node "$driver/drive.mjs" "$base" bench "$seconds")"

# Native: the same stretch of play on Normal, in a window of the same size.
own_display 1280x720x24
mkdir -p "$work/home"
(cd "$work/home" && HOME="$work/home" ALSOFT_DRIVERS=null exec "$build/tamvex" >/dev/null 2>&1) &
game=$!
pids+=($game)
win="$(timeout 30 xdotool search --sync --onlyvisible --pid "$game" --name '^Tam Vex$' | head -n 1)"
xdotool windowsize --sync "$win" 640 480
sleep 8
key() { xdotool windowfocus --sync "$win" keydown "$1" sleep 0.5 keyup "$1"; sleep "${2:-1.2}"; }
key Return; key Return 1.5
ticks() { awk '{ print $14 + $15 }' "/proc/$game/task/$game/stat"; }
t0="$(ticks)"
start="$(date +%s.%N)"
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
  xdotool keydown Right sleep 0.5 keyup Right keydown Left sleep 0.5 keyup Left
done
t1="$(ticks)"
elapsed="$(echo "$(date +%s.%N) - $start" | bc -l)"
hz="$(getconf CLK_TCK)"
# The native loop renders once per update, 60 a second.
native_ms="$(echo "($t1 - $t0) * 1000 / $hz / ($elapsed * 60)" | bc -l)"

gz=0
for f in index.html page.js tamvex.js tamvex.worker.js tamvex.wasm tamvex.data; do
  gz=$(( gz + $(gzip -9c "$root/build-web/$f" | wc -c) ))
done
echo "$web" | node -e '
  const w = JSON.parse(require("fs").readFileSync(0, "utf8"));
  const [nativeMs, gz] = [Number(process.argv[1]), Number(process.argv[2])];
  console.log("page load to title:            " + w.page_load_to_title_s.toFixed(1) + " s");
  console.log("main thread per frame in play: " + w.main_thread_task_ms_per_frame.toFixed(2) + " ms (script " +
              w.main_thread_script_ms_per_frame.toFixed(2) + " ms, " + w.frames + " frames)");
  console.log("native main thread per frame:  " + nativeMs.toFixed(2) + " ms");
  const p = w.profile_ms_per_frame;
  const all = Object.values(p).reduce((a, b) => a + b, 0);
  const part = (ms) => ms.toFixed(2) + " ms (" + (100 * ms / all).toFixed(0) + "%)";
  console.log("profiled, per frame (" + w.profiled_frames + " frames):");
  console.log("  GL emulation (JavaScript):   " + part(p.gl));
  console.log("  WebGL uploads and draws:     " + part(p.webglDraw));
  console.log("  WebGL state calls:           " + part(p.webglState));
  console.log("  game (WebAssembly):          " + part(p.wasm));
  console.log("  other script:                " + part(p.other));
  console.log("  browser (program, GC):       " + part(p.browser));
  console.log("download, gzipped:             " + (gz / 1e6).toFixed(2) + " MB");
' "$native_ms" "$gz"

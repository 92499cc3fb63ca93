#!/usr/bin/env bash
# screenshot.sh REPLAYSHOT REPLAY OUT_DIR: takes the game's pictures on a
# display of its own (Xvfb), in a scratch folder:
#   OUT_DIR/title.png  the title screen, settled after loading
#   OUT_DIR/play.png   a moment of the recorded game REPLAY (update 2400, 40 s in)
# both 640 x 480, the game's window. The same commit gives the same bytes.
# Without Xvfb it says so and leaves OUT_DIR empty (status 0), so a build
# without X tools still finishes.
set -euo pipefail
shot="$(realpath "$1")"
replay="$(realpath "$2")"
out="$(mkdir -p "$3" && realpath "$3")"
play_update=2400
rm -f "$out/title.png" "$out/play.png"
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "screenshot: Xvfb not found; no screenshots taken" >&2
  exit 0
fi

work="$(mktemp -d)"
source "$(dirname "$0")/../../scripts/xvfb.sh"
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 1024x768x24 || { echo "screenshot: could not start Xvfb" >&2; exit 1; }

cd "$work"
export HOME="$work" XDG_DATA_HOME="$work"
timeout 120 "$shot" title "$out/title.png"
rm -rf "$work"/.velmorstate* "$work/replays"
timeout 120 "$shot" play "$replay" "$play_update" "$out/play.png"
echo "screenshot: $out/title.png $out/play.png"

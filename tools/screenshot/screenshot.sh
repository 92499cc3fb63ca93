#!/usr/bin/env bash
# screenshot.sh GAME XSHOT OUT_DIR: plays the real game on a display of its own
# (Xvfb, null audio, a scratch home folder) and saves what its window shows:
# OUT_DIR/title.png (the title screen) and OUT_DIR/play.png (a moment of
# play on Normal), 1280 x 720 each. Needs Xvfb and xdotool; without them it
# says so and leaves OUT_DIR empty (status 0), so a build without X tools
# still finishes. Every wait is bounded.
set -euo pipefail
game="$(realpath "$1")"
xshot="$(realpath "$2")"
out="$3"
mkdir -p "$out"
rm -f "$out/title.png" "$out/play.png"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "screenshot: $tool not found; no screenshots taken" >&2
    exit 0
  fi
done

work="$(mktemp -d)"
xvfb_pid="" game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: no lock file and no socket.
for n in $(shuf -i 700-999 -n 40); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "screenshot: could not start Xvfb" >&2; exit 1; }

cd "$work"
HOME="$work" XDG_DATA_HOME="$work" ALSOFT_DRIVERS=null "$game" >"$work/output.txt" 2>&1 &
game_pid=$!
win="$(timeout 15 xdotool search --sync --onlyvisible --pid "$game_pid" --name '^Tam Vex$' | head -n 1)"
[ -n "$win" ] || { echo "screenshot: the game's window did not appear" >&2; cat "$work/output.txt" >&2; exit 1; }
xdotool windowmove "$win" 0 0 windowsize "$win" 1280 720
# Keys are held long enough for a busy machine's updates to see them.
key() { xdotool windowfocus --sync "$win" keydown "$1" sleep "${2:-0.5}" keyup "$1"; sleep 0.3; }
keys() { xdotool windowfocus --sync "$win" keydown "$1" keydown "$2" sleep "$3" keyup "$1" keyup "$2"; }

sleep 6  # loading (about a second) and the title's intro
"$xshot" "$win" "$out/title.png" >/dev/null
key Return; sleep 1.2   # "Start Game": the difficulty boards
key Return; sleep 1.0  # the cursor starts on "Normal"
key Right 1.2
keys Right z 0.4
key x
key Right 0.8
sleep 0.2
"$xshot" "$win" "$out/play.png" >/dev/null
kill -0 "$game_pid" 2>/dev/null || { echo "screenshot: the game ended early" >&2; cat "$work/output.txt" >&2; exit 1; }
echo "screenshot: $out/title.png $out/play.png"

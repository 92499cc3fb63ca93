#!/usr/bin/env bash
# Minor page faults per second of the running game, read from /proc over a
# steady stretch: on the title screen, and in play (a golden replay played
# back in the game's window).
#
#   bench/scene/game_faults.sh [build-dir] [seconds]   (defaults: build 10)
#
# Uses $DISPLAY when it is set, else starts its own Xvfb; ALSOFT_DRIVERS=null
# keeps the audio device off the sound card.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
seconds="${2:-10}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

work="$(mktemp -d)"
source "$root/scripts/xvfb.sh"
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
own_display 1280x1024x24

minflt() { awk '{print $10}' "/proc/$1/stat"; }

# Faults per second of the game started with "$@", after settle seconds.
rate() {
  local settle="$1" before after
  shift
  (cd "$work" && exec "$build/tamvex" "$@" >/dev/null 2>&1) &
  game_pid=$!
  sleep "$settle"
  before="$(minflt "$game_pid")"
  sleep "$seconds"
  after="$(minflt "$game_pid")"
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
  awk -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN {printf "%.1f\n", (b - a) / s}'
}

echo "minor page faults per second over $seconds s"
printf "%-8s %s\n" "title" "$(rate 8)"
printf "%-8s %s\n" "play" "$(rate 4 --replay "$root/tests/game/replays/hard.tvr")"

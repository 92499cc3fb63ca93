#!/usr/bin/env bash
# Runs the sprite scene (scene.h) drawn by each peer in paired, interleaved
# rounds and prints whole-process CPU (user + sys) as ratios, each run's CPU
# and minor page faults with their minimum, median and maximum per peer and
# size, then the game's start-up figures.
#
#   bench/scene/run.sh [build-dir] [rounds] [frames] [before-build-dir]
#                                          (defaults: build 5 600, none)
#
# With a fourth argument, that build's scene_ours and startup_frames (an
# older tree) run as the peer "before" in the same rounds.
# PEERS="ours sdl" runs only those peers (default: gl vbo sdl ours fixed; the
# ratios to raw GL need gl among them). "fixed" is no scene: the same work
# with no window or driver (fixed_work.cc), whose spread is the machine's own
# from run to run, to read the peers' spreads beside.
# BUSY=N repeats the start-up runs while N other programs, in a session of
# their own at normal priority, each keep a core busy (a busy machine).
# Each round runs every peer once at each sprite scale (1 and 0.125), in an
# order that rotates from round to round, so a busy machine weighs on all
# peers alike; the figure per peer is the median over the rounds of its CPU
# divided by raw GL's in the same round. Uses $DISPLAY when it is set, else
# starts its own Xvfb. ALSOFT_DRIVERS=null keeps the game's audio device off
# the sound card.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
rounds="${2:-5}"
frames="${3:-600}"
before="${4:+$(cd "$4" && pwd)}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

source "$(dirname "$0")/../../scripts/xvfb.sh"
trap stop_xvfb EXIT
own_display 1280x1024x24

peers=(${PEERS:-gl vbo ours fixed})
[ -z "${PEERS:-}" ] && [ -x "$build/bench/scene_sdl" ] && peers=(gl vbo sdl ours fixed)
if [ -n "$before" ]; then peers+=(before); fi

# CPU seconds (user + sys) and minor page faults of one run.
cpu_of() {
  local peer="$1" scale="$2" prog args
  case "$peer" in
    gl) prog="$build/bench/scene_gl"; args=("$scale" "$frames") ;;
    vbo) prog="$build/bench/scene_gl"; args=("$scale" "$frames" vbo) ;;
    sdl) prog="$build/bench/scene_sdl"; args=("$scale" "$frames") ;;
    ours) prog="$build/bench/scene_ours"; args=("$scale" "$frames") ;;
    before) prog="$before/bench/scene_ours"; args=("$scale" "$frames") ;;
    fixed) prog="$build/bench/fixed_work"; args=() ;;
  esac
  /usr/bin/time -f "%U %S %R" -o /dev/stdout "$prog" "${args[@]}" 2>/dev/null | tail -1 |
    awk '{print $1 + $2, $3}'
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

results="$(mktemp)"
for scale in 1 0.125; do
  for r in $(seq 1 "$rounds"); do
    n=${#peers[@]}
    for k in $(seq 0 $((n - 1))); do
      peer="${peers[$(((k + r) % n))]}"
      echo "$scale $r $peer $(cpu_of "$peer" "$scale")" | tee -a "$results" >&2
    done
  done
done

if [[ " ${peers[*]} " == *" gl "* ]]; then
  echo "sprite scene: $frames frames, 5,000 sprites, $rounds paired rounds; CPU (user+sys) as a ratio to raw GL client arrays (median of rounds)"
  scenes=()
  for p in "${peers[@]}"; do [ "$p" = fixed ] || scenes+=("$p"); done
  printf "%-6s" "scale"
  for p in "${scenes[@]}"; do printf " %10s" "$p"; done
  printf " %12s %10s\n" "ours/sdl" "gl_cpu_s"
  for scale in 1 0.125; do
    printf "%-6s" "$scale"
    for p in "${scenes[@]}"; do
      awk -v s="$scale" -v p="$p" '$1 == s && $3 == "gl" {g[$2] = $4} $1 == s && $3 == p {c[$2] = $4}
        END {for (r in c) print c[r] / g[r]}' "$results" | median | xargs printf " %10.3f"
    done
    if [[ " ${peers[*]} " == *" sdl "* ]]; then
      awk -v s="$scale" '$1 == s && $3 == "sdl" {d[$2] = $4} $1 == s && $3 == "ours" {o[$2] = $4}
        END {for (r in o) print o[r] / d[r]}' "$results" | median | xargs printf " %12.3f"
    else
      printf " %12s" "-"
    fi
    awk -v s="$scale" '$1 == s && $3 == "gl" {print $4}' "$results" | median | xargs printf " %10.2f\n"
  done
fi

echo
echo "each run: CPU seconds and minor page faults, minimum / median / maximum over $rounds runs"
printf "%-6s %-7s %22s %28s %12s\n" "scale" "peer" "cpu_s min/med/max" "faults min/med/max" "slowest/med"
for scale in 1 0.125; do
  for p in "${peers[@]}"; do
    cpus="$(awk -v s="$scale" -v p="$p" '$1 == s && $3 == p {print $4}' "$results" | sort -g)"
    faults="$(awk -v s="$scale" -v p="$p" '$1 == s && $3 == p {print $5}' "$results" | sort -g)"
    cmed="$(median <<<"$cpus")"
    printf "%-6s %-7s %6.2f / %6.2f / %6.2f %8.0f / %8.0f / %8.0f %12.2f\n" "$scale" "$p" \
      "$(head -1 <<<"$cpus")" "$cmed" "$(tail -1 <<<"$cpus")" \
      "$(head -1 <<<"$faults")" "$(median <<<"$faults")" "$(tail -1 <<<"$faults")" \
      "$(awk -v a="$(tail -1 <<<"$cpus")" -v m="$cmed" 'BEGIN {print a / m}')"
  done
done
if [[ " ${peers[*]} " == *" sdl "* ]]; then
  echo
  echo "ours against SDL2's median CPU: our median and our slowest run"
  for scale in 1 0.125; do
    sdl="$(awk -v s="$scale" '$1 == s && $3 == "sdl" {print $4}' "$results" | median)"
    ours="$(awk -v s="$scale" '$1 == s && $3 == "ours" {print $4}' "$results" | sort -g)"
    awk -v s="$scale" -v d="$sdl" -v m="$(median <<<"$ours")" -v w="$(tail -1 <<<"$ours")" \
      'BEGIN {printf "%-6s median %.3f  slowest %.3f\n", s, m / d, w / d}'
  done
fi
rm -f "$results"

echo
echo "start-up (the game, $rounds runs; median, worst loading frame the worst of all runs)"
summary() {
  local starts="$1"
  for key in exec_to_first_frame_ms first_frame_to_title_ms title_floor_ms worst_play_frame_ms hwm_mb \
    rss_first_mb rss_title_mb rss_play_mb images_mb sounds_mb play_libs_mb play_heap_mb play_anon_mb \
    play_other_mb; do
    printf "%-26s %s\n" "$key" "$(awk -v k="$key" '$1 == k {print $2}' "$starts" | median)"
  done
  for key in worst_loading_frame_ms worst_loading_cpu_ms; do
    printf "%-26s %s\n" "$key" "$(awk -v k="$key" '$1 == k {print $2}' "$starts" | sort -g | tail -1)"
  done
}
now="$(mktemp)" old="$(mktemp)"
for r in $(seq 1 "$rounds"); do
  (cd "$build" && ./startup_frames "$(date +%s%N)" 120) >>"$now"
  if [ -n "$before" ]; then (cd "$before" && ./startup_frames "$(date +%s%N)" 120) >>"$old"; fi
done
summary "$now"
if [ -n "$before" ]; then
  echo
  echo "start-up of the before build"
  summary "$old"
fi
if [ "${BUSY:-0}" -gt 0 ]; then
  busy="$(mktemp)"
  setsid bash -c "for i in \$(seq 1 $BUSY); do (while :; do :; done) & done; wait" &
  hogs=$!
  for r in $(seq 1 "$rounds"); do (cd "$build" && ./startup_frames "$(date +%s%N)" 120) >>"$busy"; done
  kill -- -"$hogs" 2>/dev/null || kill "$hogs"
  echo
  echo "start-up on a busy machine ($BUSY other programs each keeping a core busy)"
  summary "$busy"
  rm -f "$busy"
fi
rm -f "$now" "$old"

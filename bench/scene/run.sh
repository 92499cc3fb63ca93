#!/usr/bin/env bash
# Runs the sprite scene (scene.h) drawn by each peer in paired, interleaved
# rounds and prints whole-process CPU (user + sys) as ratios, each run's CPU
# and minor page faults with their minimum, median and maximum per peer and
# size (with THREADS=1 also split by thread), then the game's start-up
# figures.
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
# THREADS=1 also splits each scene run's CPU between its main thread and its
# other threads (the driver's workers), through thread_cpu.cc preloaded.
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

# CPU seconds (user + sys) and minor page faults of one run; with THREADS=1,
# then the main thread's CPU seconds and the other threads'.
split="$(mktemp)"
cpu_of() {
  local peer="$1" scale="$2" prog args preload=()
  case "$peer" in
    gl) prog="$build/bench/scene_gl"; args=("$scale" "$frames") ;;
    vbo) prog="$build/bench/scene_gl"; args=("$scale" "$frames" vbo) ;;
    sdl) prog="$build/bench/scene_sdl"; args=("$scale" "$frames") ;;
    ours) prog="$build/bench/scene_ours"; args=("$scale" "$frames") ;;
    before) prog="$before/bench/scene_ours"; args=("$scale" "$frames") ;;
    fixed) prog="$build/bench/fixed_work"; args=() ;;
  esac
  if [ "${THREADS:-0}" = 1 ] && [ "$peer" != fixed ]; then
    : >"$split"
    preload=(env LD_PRELOAD="$build/bench/libscene_thread_cpu.so" SCENE_THREAD_CPU="$split")
  fi
  /usr/bin/time -f "%U %S %R" -o /dev/stdout "${preload[@]}" "$prog" "${args[@]}" 2>/dev/null | tail -1 |
    awk '{printf "%s %s", $1 + $2, $3}'
  if [ ${#preload[@]} -gt 0 ]; then awk '{printf " %s %s", $2, $4}' "$split"; fi
  echo
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# Minimum, median and maximum of the numbers on stdin, one line.
spread() {
  local v
  v="$(sort -g)"
  echo "$(head -1 <<<"$v") $(median <<<"$v") $(tail -1 <<<"$v")"
}
# Column $3 of the results for scale $1 and peer $2, one number a line.
column() { awk -v s="$1" -v p="$2" -v c="$3" '$1 == s && $3 == p && NF >= c {print $c}' "$results"; }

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
    column "$scale" gl 4 | median | xargs printf " %10.2f\n"
  done
fi

echo
echo "each run: CPU seconds and minor page faults, minimum / median / maximum over $rounds runs"
printf "%-6s %-7s %22s %28s %12s\n" "scale" "peer" "cpu_s min/med/max" "faults min/med/max" "slowest/med"
for scale in 1 0.125; do
  for p in "${peers[@]}"; do
    read -r cmin cmed cmax <<<"$(column "$scale" "$p" 4 | spread)"
    read -r fmin fmed fmax <<<"$(column "$scale" "$p" 5 | spread)"
    printf "%-6s %-7s %6.2f / %6.2f / %6.2f %8.0f / %8.0f / %8.0f %12.2f\n" "$scale" "$p" \
      "$cmin" "$cmed" "$cmax" "$fmin" "$fmed" "$fmax" "$(awk -v a="$cmax" -v m="$cmed" 'BEGIN {print a / m}')"
  done
done
if [[ " ${peers[*]} " == *" sdl "* ]]; then
  echo
  echo "ours against SDL2's median CPU: our median and our slowest run"
  for scale in 1 0.125; do
    sdl="$(column "$scale" sdl 4 | median)"
    read -r _ omed omax <<<"$(column "$scale" ours 4 | spread)"
    awk -v s="$scale" -v d="$sdl" -v m="$omed" -v w="$omax" \
      'BEGIN {printf "%-6s median %.3f  slowest %.3f\n", s, m / d, w / d}'
  done
fi
if [ "${THREADS:-0}" = 1 ]; then
  echo
  echo "each run's CPU seconds by thread: the main thread and the others (the driver's), minimum / median / maximum"
  printf "%-6s %-7s %22s %22s\n" "scale" "peer" "main min/med/max" "other min/med/max"
  for scale in 1 0.125; do
    for p in "${peers[@]}"; do
      [ "$p" = fixed ] && continue
      read -r mmin mmed mmax <<<"$(column "$scale" "$p" 6 | spread)"
      read -r omin omed omax <<<"$(column "$scale" "$p" 7 | spread)"
      printf "%-6s %-7s %6.2f / %6.2f / %6.2f %6.2f / %6.2f / %6.2f\n" "$scale" "$p" \
        "$mmin" "$mmed" "$mmax" "$omin" "$omed" "$omax"
    done
  done
fi
rm -f "$results" "$split"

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

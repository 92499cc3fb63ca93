#!/usr/bin/env bash
# Real-window smoke test of the host under an X display.
# Usage: smoke.sh <host_smoke binary> <xclose binary>
# Checks: a 640 x 480 window titled "Tam Vex", centred; about 60 updates a
# second (the loop's own sleep paces it, the buffer swap does not wait under
# Xvfb); focus moved to the root window suspends the updates and focus given
# back resumes them; a close request ends the program with status 0.
set -euo pipefail
smoke="$(realpath "$1")"
xclose="$(realpath "$2")"
# Without any display: exactly one line on standard error, which says so, and
# status 1; nothing on standard output.
status=0
nodisplay="$(env -u DISPLAY -u WAYLAND_DISPLAY "$smoke" 2>&1)" || status=$?
if [ "$status" -ne 1 ] || [ "$nodisplay" != "tamvex: no display; set DISPLAY to play" ]; then
  echo "smoke: FAIL: without a display: status $status, output: $nodisplay"
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "smoke: no X display; the window checks are skipped"
  exit 77
fi
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

work="$(mktemp -d)"
out="$work/out"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "smoke: FAIL: $*"
  echo "--- last lines of the program's output:"
  tail -n 5 "$out" || true
  exit 1
}
updates() { grep -c '^update ' "$out" || true; }
now() { date +%s.%N; }
# wait_for <seconds> <command...>: true once the command succeeds.
wait_for() {
  local end=$(( $(date +%s) + $1 )); shift
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.05
  done
}
has_line() { grep -qx "$1" "$out"; }

(cd "$work" && exec "$smoke") >"$out" 2>&1 &
pid=$!

find_window() { win="$(xdotool search --onlyvisible --pid "$pid" --name '^Tam Vex$' 2>/dev/null | head -n 1)"; [ -n "$win" ]; }
wait_for 10 find_window || fail "no visible window titled \"Tam Vex\" appeared"
wait_for 5 grep -q '^created ' "$out" || fail "the application was not created"
grep -qx 'created 640x480' "$out" || fail "device size at creation: $(grep '^created' "$out")"

[ "$(xdotool getwindowname "$win")" = "Tam Vex" ] || fail "title is \"$(xdotool getwindowname "$win")\""
info="$(xwininfo -id "$win")"
field() { echo "$info" | awk -F: -v k="$1" '$1 ~ k { gsub(/ /, "", $2); print $2 }'; }
[ "$(field '^ *Width')" = 640 ] && [ "$(field '^ *Height')" = 480 ] || fail "window is $(field '^ *Width') x $(field '^ *Height')"
read -r dw dh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
[ "$(field 'Absolute upper-left X')" = $(( (dw - 640) / 2 )) ] && [ "$(field 'Absolute upper-left Y')" = $(( (dh - 480) / 2 )) ] ||
  fail "window at $(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y') on a ${dw}x${dh} screen"

# Update rate while focused.
xdotool windowfocus --sync "$win"
sleep 0.3
t0="$(now)"; n0="$(updates)"
sleep 2
t1="$(now)"; n1="$(updates)"
rate="$(awk -v n="$(( n1 - n0 ))" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", n / (b - a) }')"
echo "smoke: $rate updates per second"
awk -v r="$rate" 'BEGIN { exit !(r > 45 && r < 75) }' || fail "update rate $rate, expected about 60"

# Focus away: updates stop.
root="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
xdotool windowfocus "$root"
wait_for 5 has_line suspend || fail "losing focus did not suspend"
n0="$(updates)"
sleep 1
n1="$(updates)"
[ "$n1" -eq "$n0" ] || fail "$(( n1 - n0 )) updates ran while suspended"

# Focus back: updates resume.
xdotool windowfocus --sync "$win"
wait_for 5 has_line resume || fail "regaining focus did not resume"
sleep 1
n2="$(updates)"
[ $(( n2 - n1 )) -gt 30 ] || fail "only $(( n2 - n1 )) updates in the second after resuming"

# Close request: the program ends with status 0.
"$xclose" "$win"
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 5 exited || fail "the close request did not end the program"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status after the close request"
echo "smoke: ok"

# xvfb.sh - sourced by the scripts that need an X display of their own:
# test.sh, tools/screenshot/screenshot.sh and the scene benchmarks
# (bench/scene/run.sh, bench/scene/game_faults.sh, bench/web.sh).
#
#   start_xvfb [GEOMETRY]   starts Xvfb (default screen 1280x1024x24) on a free
#                           display number (no lock file, no socket), waits
#                           until it takes connections and exports DISPLAY;
#                           status 1 when none could be started
#   own_display [GEOMETRY]  start_xvfb, unless DISPLAY is set already
#   stop_xvfb               ends the one started here (for the caller's exit trap)
#
# xvfb_pid is the Xvfb started here, "" when none.
xvfb_pid=""

start_xvfb() {
  local geometry="${1:-1280x1024x24}" n
  command -v Xvfb >/dev/null 2>&1 || return 1
  for n in $(shuf -i 100-999 -n 40); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    # Up to 5 s for its socket; an Xvfb that lost the number to another ends at once.
    for _ in $(seq 1 50); do
      if [ -e "/tmp/.X11-unix/X$n" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      if command -v xdpyinfo >/dev/null 2>&1; then
        for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
      fi
      return 0
    fi
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}

own_display() {
  [ -n "${DISPLAY:-}" ] || start_xvfb "$@"
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

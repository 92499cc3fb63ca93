# Sourced by the scene benchmarks. own_display starts an Xvfb of the
# benchmark's own on the first free display from :140 when DISPLAY is unset,
# and exports DISPLAY; xvfb_pid is its process ("" when DISPLAY was set), for
# the caller's exit trap to end.
xvfb_pid=""
own_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local n
  for n in $(seq 140 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      sleep 1
      return 0
    fi
  done
}

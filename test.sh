#!/usr/bin/env bash
# Builds everything, runs the short fuzz passes, the sanitizer builds and every test headless:
# starts its own Xvfb when DISPLAY is unset, runs OpenAL Soft on its null
# backend, and exits non-zero on any failure.
#   ./test.sh [--quick | --full] [ctest arguments...]
# --quick runs only the network, audio, files and scores tests under
# AddressSanitizer (scripts/sanitize.sh), for a faster turn while working;
# --full checks for leaks in every test, not only in those.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
mode=()
if [ "${1:-}" = "--quick" ] || [ "${1:-}" = "--full" ]; then mode=("$1"); shift; fi
# The test set of packages: test and service tools besides the build set.
TAMVEX_DEPS=--test "$root/scripts/build.sh" -DTAMVEX_TESTS=ON -DTAMVEX_BENCH=ON

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  disp=":$(( 90 + RANDOM % 400 ))"
  Xvfb "$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$disp"
  for _ in $(seq 1 50); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.1; done
fi
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

# 2,000 runs of each fuzzer from a fixed seed (clang + libFuzzer, built into build-fuzz/).
"$root/scripts/fuzz.sh" --short

# Sanitizer builds in build-asan/ and build-tsan/.
"$root/scripts/sanitize.sh" "${mode[@]}"

cd "$root/build"
ctest --output-on-failure -j1 "$@"

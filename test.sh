#!/usr/bin/env bash
# Builds everything, runs the short fuzz passes, the sanitizer builds and every test headless:
# starts its own Xvfb when DISPLAY is unset, runs OpenAL Soft on its null
# backend, and exits non-zero on any failure.
#   ./test.sh [--quick | --full] [ctest arguments...]
# --quick runs only the network, scores server, audio, files and scores tests under
# AddressSanitizer (scripts/sanitize.sh), for a faster turn while working;
# --full checks for leaks in every test, not only in those.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
mode=()
if [ "${1:-}" = "--quick" ] || [ "${1:-}" = "--full" ]; then mode=("$1"); shift; fi
# The test set of packages: test and service tools besides the build set.
TAMVEX_DEPS=--test "$root/scripts/build.sh" -DTAMVEX_TESTS=ON -DTAMVEX_BENCH=ON

source "$root/scripts/xvfb.sh"
trap stop_xvfb EXIT
own_display 1920x1080x24 || echo "test: could not start Xvfb; the tests that need a display are skipped" >&2
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

# 2,000 runs of each fuzzer from a fixed seed (clang + libFuzzer, built into build-fuzz/).
"$root/scripts/fuzz.sh" --short

# Sanitizer builds in build-asan/ and build-tsan/.
"$root/scripts/sanitize.sh" "${mode[@]}"

cd "$root/build"
ctest --output-on-failure -j1 "$@"

#!/usr/bin/env bash
# Builds tests with the sanitizers and runs them, each build in a folder of
# its own (benchmarks are not built there):
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer (leaks too):
#                every test; with --quick, only the networking, audio, files
#                and scores tests, where outside bytes are parsed and threads
#                meet;
#   build-tsan/  ThreadSanitizer: the networking and audio tests.
# Any report fails the run. Suppressions cover reports inside system
# libraries only; each is named and explained in scripts/sanitize/.
# Usage: scripts/sanitize.sh [--quick]
# Runs headless as test.sh sets it up (DISPLAY, ALSOFT_DRIVERS).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
supp="$root/scripts/sanitize"
quick=0
[ "${1:-}" = "--quick" ] && quick=1

# -O1 and lighter debug information build faster; reports keep file and line.
common=(-DTAMVEX_TESTS=ON -DTAMVEX_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

# stage <folder> <sanitizers> <ctest regex, or empty for all> <targets, or empty for all>
stage() {
  local dir=$1 sanitizers=$2 tests=$3 targets=$4
  echo "sanitize: $sanitizers in $dir: ${tests:-every test}"
  TAMVEX_BUILD_DIR="$dir" TAMVEX_BUILD_TARGETS="$targets" \
    "$root/scripts/build.sh" -DTAMVEX_SANITIZE="$sanitizers" "${common[@]}"
  local select=()
  [ -n "$tests" ] && select=(-R "$tests")
  (cd "$root/$dir" && ctest --output-on-failure -j1 "${select[@]}")
}

export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:second_deadlock_stack=1"

if [ $quick = 1 ]; then
  stage build-asan address,undefined '^(net|audio|files|scores)$' "tests_net tests_audio tests_files tests_scores"
else
  stage build-asan address,undefined "" ""
fi
stage build-tsan thread '^(net|audio)$' "tests_net tests_audio"

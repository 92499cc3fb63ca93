#!/usr/bin/env bash
# Builds tests with the sanitizers and runs them, each build in a folder of
# its own (benchmarks are not built there):
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: every test
#                but the package build's,
#                with leak checking in the networking, scores server, audio,
#                files and scores tests, where outside bytes are parsed and
#                threads meet; --quick runs only those, --full checks leaks
#                in every test;
#   build-tsan/  ThreadSanitizer: the networking, scores server and audio tests.
# Any report fails the run. Suppressions cover reports inside system
# libraries only; each is named and explained in scripts/sanitize/.
# Usage: scripts/sanitize.sh [--quick | --full]
# Runs headless as test.sh sets it up (DISPLAY, ALSOFT_DRIVERS).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
supp="$root/scripts/sanitize"
mode="${1:-}"

# -O1 and lighter debug information build faster; reports keep file and line.
common=(-DTAMVEX_TESTS=ON -DTAMVEX_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

# build <folder> <sanitizers> <targets, or empty for all>
build() {
  TAMVEX_DEPS=--test TAMVEX_BUILD_DIR="$1" TAMVEX_BUILD_TARGETS="$3" "$root/scripts/build.sh" -DTAMVEX_SANITIZE="$2" "${common[@]}"
}

# run <folder> <what, for the log> [ctest selection...]
run() {
  local dir=$1 what=$2
  shift 2
  echo "sanitize: $dir: $what"
  (cd "$root/$dir" && ctest --output-on-failure -j1 "$@")
}

asan="check_initialization_order=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:second_deadlock_stack=1"

leaky='^(net|server|audio|files|scores)$'
# Run in the plain build only (test.sh): the reproducible-package test builds
# packages of its own (scripts/package-deb.sh, without sanitizers), and the
# browser test runs the WebAssembly build, which no sanitizer instruments.
unsanitized='^(install_reproducible|web)$'
if [ "$mode" = "--quick" ]; then
  build build-asan address,undefined "tests_net tests_server tests_audio tests_files tests_scores"
  ASAN_OPTIONS="detect_leaks=1:$asan" run build-asan "address,undefined + leaks: $leaky" -R "$leaky"
elif [ "$mode" = "--full" ]; then
  build build-asan address,undefined ""
  ASAN_OPTIONS="detect_leaks=1:$asan" run build-asan "address,undefined + leaks: every test" -E "$unsanitized"
else
  build build-asan address,undefined ""
  ASAN_OPTIONS="detect_leaks=1:$asan" run build-asan "address,undefined + leaks: $leaky" -R "$leaky"
  # The rest open real GL windows (Mesa's software driver runs threads of its
  # own). LeakSanitizer's tracer, which stops every thread for the check at
  # exit, has crashed at the end of one of them after all its tests passed,
  # so here they run without the leak check; --full keeps it.
  ASAN_OPTIONS="detect_leaks=0:$asan" run build-asan "address,undefined: the other tests" -E "$leaky|$unsanitized"
fi
build build-tsan thread "tests_net tests_server tests_audio"
run build-tsan "thread: ^(net|server|audio)$" -R '^(net|server|audio)$'

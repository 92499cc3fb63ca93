#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one,
# starting from the corpus it kept in build-fuzz/corpus/ and the seeds in
# fuzz/seeds/<target>/ (read only).
#   scripts/fuzz.sh --short   2,000 runs per target from a fixed random seed,
#                             the same inputs on every machine (part of test.sh)
#   scripts/fuzz.sh [SECONDS] a longer run, default 600 s per target
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
secs=600
[[ "${1:-}" =~ ^[0-9]+$ ]] && secs=$1
limit=(-max_total_time="$secs")
[ "${1:-}" = "--short" ] && limit=(-seed=1 -runs=2000)
[ -d "$root/fuzz" ] || exit 0
ls "$root"/fuzz/*.cpp >/dev/null 2>&1 || exit 0
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DTAMVEX_FUZZ=ON -DTAMVEX_TESTS=OFF -DTAMVEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-fuzz" -j"$(nproc)" --target fuzz_all
# Undefined behaviour is a finding too (the build recovers from it otherwise).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitize/ubsan.supp"
for f in "$root"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$root/build-fuzz/corpus/$name"; mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  echo "fuzz: $name (${limit[*]})"
  "$f" "${limit[@]}" -timeout=5 -rss_limit_mb=2048 "$corpus" "${seeds[@]}" 2>"$root/build-fuzz/$name.log" ||
    { tail -40 "$root/build-fuzz/$name.log"; exit 1; }
done

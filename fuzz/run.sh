#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each for a while on its seed corpus.
# Usage: fuzz/run.sh [build dir, default build-fuzz] [seconds a target, default 30]
# New inputs that widen coverage are kept in <build dir>/corpus/<target>/, never in
# the repository; a crash stops the run and leaves its input in <build dir>.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-30}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  mkdir -p "$build/corpus/$name"
  seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds=("fuzz/corpus/$name")
  echo "== $name for ${seconds}s"
  "$build/$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/" \
    "$build/corpus/$name" "${seeds[@]}"
done

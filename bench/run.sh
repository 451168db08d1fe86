#!/usr/bin/env bash
# Builds the game and the benchmark tools, runs every benchmark (about seven minutes,
# most of it the timed session and the whole games) and writes bench/RESULTS.md with
# the machine's description. `make bench` runs this; BENCH_BUILD picks the build directory, and
# any arguments go to the driver (see bench/method.md).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build-bench}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# ---- Building -------------------------------------------------------------------------

# The game as `make run` builds it (the default build type), without the test registration.
cmake -S . -B "$build" -DVELTRANO_TERMINAL_TESTS=OFF >/dev/null
cmake --build "$build" --target veltrano -j "$jobs" >/dev/null
cmake -S bench -B "$build/bench" >/dev/null
cmake --build "$build/bench" -j "$jobs" >/dev/null

faketime=""
for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -e "$lib" ] && { faketime=$lib; break; }
done
[ -n "$faketime" ] || { echo "bench: libfaketime is needed (apt-get install libfaketime)" >&2; exit 1; }

# ---- Running ----------------------------------------------------------------------------

figures="$build/figures.md"
started=$SECONDS
"$build/bench/pty_driver" --game "$build/veltrano" --baseline "$build/bench/baseline_ncurses" \
    --replay "$build/bench/replay_ncurses" --alloc-counter "$build/bench/liballoc_counter.so" --faketime "$faketime" \
    --out "$figures" "$@"
elapsed=$((SECONDS - started))

# ---- The results file -------------------------------------------------------------------

commit=$(git rev-parse --short HEAD 2>/dev/null || echo "unknown")
git diff --quiet HEAD -- console terminal web content frontend play main.cpp 2>/dev/null ||
    commit="$commit, with uncommitted changes to the game"
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
ncurses=$(dpkg-query -W -f='${Version}' libncursesw6 2>/dev/null || echo "unknown")
system=$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-unknown}")

# Only a full run replaces the results kept in the repository.
results=bench/RESULTS.md
[ $# -gt 0 ] && results="$build/RESULTS.md"

{
    echo "# Benchmark results"
    echo
    echo "Written by \`make bench\` (bench/run.sh) on $(date -u '+%Y-%m-%d %H:%M UTC'),"
    echo "game at commit $commit; the run took $((elapsed / 60)) min $((elapsed % 60)) s."
    [ $# -gt 0 ] && echo "Driver options: \`$*\`."
    echo
    echo "| Machine | |"
    echo "|---|---|"
    echo "| CPU | ${cpu:-unknown}, $(nproc) processors online |"
    echo "| Kernel | $(uname -srm) |"
    echo "| System | $system |"
    echo "| Compiler | $(g++ --version | head -n 1) |"
    echo "| ncurses | $ncurses |"
    echo
    echo "## Figures"
    echo
    cat "$figures"
    echo
    cat bench/method.md
} >"$results"

echo
echo "bench: $((elapsed / 60)) min $((elapsed % 60)) s; written to $results"

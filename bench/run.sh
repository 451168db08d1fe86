#!/usr/bin/env bash
# Builds the game and the benchmark tools, runs every benchmark (about thirteen minutes,
# most of it the timed session, the whole games and the class of concurrent games) and
# writes bench/RESULTS.md with the machine's description. `make bench` runs this;
# BENCH_BUILD picks the build directory, and any arguments go to the driver (see
# bench/method.md). `--classroom` runs only the concurrent games (`make bench-classroom`)
# and replaces their section of bench/RESULTS.md; any arguments after it go to
# bench/classroom, and then the section goes to $BENCH_BUILD/classroom.md instead.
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

# libfaketime of the game's own architecture (a multilib machine may have an i386 one too).
faketime=""
arch=$(gcc -print-multiarch 2>/dev/null || dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
for lib in ${arch:+"/usr/lib/$arch/faketime/libfaketime.so.1"} /usr/lib/faketime/libfaketime.so.1; do
    [ -e "$lib" ] && { faketime=$lib; break; }
done
[ -n "$faketime" ] || { echo "bench: libfaketime is needed (apt-get install libfaketime)" >&2; exit 1; }

commit=$(git rev-parse --short HEAD 2>/dev/null || echo "unknown")
git diff --quiet HEAD -- console terminal web content frontend play main.cpp 2>/dev/null ||
    commit="$commit, with uncommitted changes to the game"

# ---- The class of concurrent games ------------------------------------------------------

# classroom_section FILE HOW [ARGS...]: runs the concurrent games and writes their
# section, with how, when and at which commit it was measured, to FILE.
classroom_section() {
    local out=$1 how=$2 started=$SECONDS elapsed
    shift 2
    "$build/bench/classroom" --game "$build/veltrano" --out "$build/classroom-figures.md" "$@"
    elapsed=$((SECONDS - started))
    {
        head -n 2 "$build/classroom-figures.md"
        echo "Measured by \`$how\` on $(date -u '+%Y-%m-%d %H:%M UTC'), game at"
        echo "commit $commit; the run took $((elapsed / 60)) min $((elapsed % 60)) s."
        [ $# -gt 0 ] && echo "Options: \`$*\`."
        echo
        tail -n +3 "$build/classroom-figures.md"
    } >"$out"
}

if [ "${1:-}" = --classroom ]; then
    shift
    if [ $# -gt 0 ]; then
        classroom_section "$build/classroom.md" "bench/run.sh --classroom" "$@"
        echo "bench: written to $build/classroom.md"
        exit 0
    fi
    classroom_section "$build/classroom.md" "bench/run.sh --classroom"
    # The section takes the place of the last one, the other figures stay as they were,
    # and the method that follows them is brought up to date.
    results=bench/RESULTS.md
    first_method_line=$(head -n 1 bench/method.md)
    {
        awk -v method="$first_method_line" '
            $0 == "## Concurrent players (a class on one machine)" || $0 == method { exit }
            { print }' "$results"
        cat "$build/classroom.md"
        echo
        cat bench/method.md
    } >"$build/RESULTS.new"
    mv "$build/RESULTS.new" "$results"
    echo "bench: the concurrent games' section written to $results"
    exit 0
fi

# ---- Running ----------------------------------------------------------------------------

figures="$build/figures.md"
started=$SECONDS
"$build/bench/pty_driver" --game "$build/veltrano" --baseline "$build/bench/baseline_ncurses" \
    --replay "$build/bench/replay_ncurses" --alloc-counter "$build/bench/liballoc_counter.so" --faketime "$faketime" \
    --out "$figures" "$@"
# The concurrent games belong to a full run; a run of one part leaves them out.
rm -f "$build/classroom.md"
if [ $# -eq 0 ]; then
    echo "the concurrent games: 1, 100, 1,000 and 4,000 players, a minute of typing each..."
    classroom_section "$build/classroom.md" "make bench"
fi
elapsed=$((SECONDS - started))

# ---- The results file -------------------------------------------------------------------
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
ncurses=$(dpkg-query -W -f='${Version}' libncursesw6 2>/dev/null || echo "unknown")
system=$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-unknown}")

# Only a full run replaces the results kept in the repository.
results=bench/RESULTS.md
[ $# -gt 0 ] && results="$build/RESULTS.md"
# The class store's section (bench/class_store.sh) is measured apart and kept as it is.
class_store=$(awk '$0 == "## The class store" { keep = 1; print; next }
    keep && /^## / { keep = 0 } keep' bench/RESULTS.md)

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
    if [ -f "$build/classroom.md" ]; then
        cat "$build/classroom.md"
        echo
    fi
    cat bench/method.md
    [ -z "$class_store" ] || printf '\n%s\n' "$class_store"
} >"$results"

echo
echo "bench: $((elapsed / 60)) min $((elapsed % 60)) s; written to $results"

#!/usr/bin/env bash
# The class store's benchmark: a year's answers (a million unless ANSWERS says) in an SQLite
# store and in a PostgreSQL one (a private, durable cluster), then report and export timed
# and the store's size a thousand answers. Writes the section "The class store" of
# bench/RESULTS.md (replacing the last one), or prints it with --print.
# `make bench-class-store` runs this; BENCH_BUILD picks the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
answers=${ANSWERS:-1000000}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" -DVELTRANO_TERMINAL_TESTS=OFF >/dev/null
cmake --build "$build" --target veltrano-class class_store_bench -j "$jobs" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-store-bench.XXXXXX")
pg=$(mktemp -d /tmp/veltrano-pg.XXXXXX) # where the postgres user can reach it
cleanup() {
    bash tests/class/pg_cluster.sh stop "$pg" >/dev/null 2>&1 || true
    rm -rf "$work" "$pg"
}
trap cleanup EXIT

rows=()
load_before=()
run() {
    load_before+=("$(cut -d ' ' -f 1 /proc/loadavg)")
    rows+=("$("$build/class/class_store_bench" --store "$1" --class-bin "$build/veltrano-class" \
        --answers "$answers")")
}
echo "bench: the class store on SQLite, $answers answers..." >&2
run "$work/class.db"
echo "bench: the class store on PostgreSQL, $answers answers..." >&2
url=$(bash tests/class/pg_cluster.sh start "$pg" durable)
psql -q "$url" -c "CREATE DATABASE bench" >/dev/null
run "${url/\/postgres\?//bench?}"

commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD -- class 2>/dev/null || commit="$commit, with uncommitted changes to class/"
section=$(
    echo "## The class store"
    echo
    echo "Measured by \`make bench-class-store\` (bench/class_store.sh) on"
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), veltrano-class at commit $commit; $(nproc) processors,"
    echo "load average ${load_before[0]} before the SQLite run and ${load_before[1]} before the"
    echo "PostgreSQL one (the machine is shared: the times are wall times, each the median"
    echo "of five runs with the slowest in brackets)."
    echo
    echo "The store is filled through the server's own append, one transaction a game of 100"
    echo "answers (300 pupils, a quarter of the answers wrong), durably: SQLite with"
    echo "synchronous=FULL, PostgreSQL with fsync on. The size is the file (or the database)"
    echo "after the fill, less the empty store's, a thousand answers. Target: \`report\` and"
    echo "\`export answers\` under a second each on a million answers."
    echo
    echo "| Store | Filled with | Appended | Size a 1,000 answers | report | report --pupil | export answers | export games | Under a second |"
    echo "|---|---|---|---|---|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
)
if [ "${1:-}" = --print ]; then
    echo "$section"
    exit 0
fi
results=bench/RESULTS.md
# The rest of the file as it was, without its blank lines at the end; then the section.
awk '$0 == "## The class store" { skip = 1; next } skip && /^## / { skip = 0 } !skip' "$results" |
    sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$work/RESULTS.new"
printf '\n%s\n' "$section" >>"$work/RESULTS.new"
mv "$work/RESULTS.new" "$results"
echo "bench: the class store's section written to $results" >&2

#!/usr/bin/env bash
# The class server under a class: bench/classroom at 1, 100, 1,000 and 4,000 players, each N
# without the record and then with every game recording to one `veltrano-class serve`, on
# SQLite and then on PostgreSQL (a private, durable cluster). Writes the section "The class
# server" of bench/RESULTS.md (replacing the last one), or prints it with --print; options
# after that go to bench/classroom (--players, --typing, --thinking).
# `make bench-class-server` runs this; BENCH_BUILD picks the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
print=""
[ "${1:-}" = --print ] && { print=1; shift; }

cmake -S . -B "$build" -DVELTRANO_TERMINAL_TESTS=OFF >/dev/null
cmake --build "$build" --target veltrano veltrano-class -j "$jobs" >/dev/null
cmake -S bench -B "$build/bench" >/dev/null
cmake --build "$build/bench" --target classroom -j "$jobs" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-server-bench.XXXXXX")
pg=$(mktemp -d /tmp/veltrano-pg.XXXXXX) # where the postgres user can reach it
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    bash tests/class/pg_cluster.sh stop "$pg" >/dev/null 2>&1 || true
    rm -rf "$work" "$pg"
}
trap cleanup EXIT

# measure NAME STORE: the classroom against a server on STORE; its table to $work/NAME.md.
measure() {
    local name=$1 store=$2 stored given
    shift 2
    "$build/veltrano-class" serve --store "$store" --socket "$work/$name.sock" \
        --listen 127.0.0.1:0 2>"$work/$name.log" &
    server=$!
    while [ ! -S "$work/$name.sock" ]; do sleep 0.1; done
    "$build/bench/classroom" --game "$build/veltrano" --out "$work/$name.md" \
        --class "$work/$name.sock" --server-pid "$server" "$@"
    kill "$server"
    wait "$server"
    server=""
    # Every answer the players gave is in the store.
    stored=$(("$("$build/veltrano-class" export answers --store "$store" | wc -l)" - 1))
    given=$(grep '^| [0-9]' "$work/$name.md" | awk -F'|' '{gsub(/[ ,]/, "", $(NF-1)); n += $(NF-1)} END {print n}')
    echo "$stored of $given answers stored" >"$work/$name.stored"
    grep -c rejected "$work/$name.log" >"$work/$name.rejected" || true
}

load_sqlite=$(cut -d ' ' -f 1 /proc/loadavg)
echo "bench: the class server on SQLite..." >&2
measure sqlite "$work/class.db" "$@"
echo "bench: the class server on PostgreSQL..." >&2
url=$(bash tests/class/pg_cluster.sh start "$pg" durable)
load_pg=$(cut -d ' ' -f 1 /proc/loadavg)
measure postgres "$url" "$@"

commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD -- class play record terminal 2>/dev/null ||
    commit="$commit, with uncommitted changes"
section=$(
    echo "## The class server"
    echo
    echo "Measured by \`make bench-class-server\` (bench/class_server.sh) on"
    echo "$(date -u '+%Y-%m-%d %H:%M UTC') at commit $commit; $(nproc) processors, load"
    echo "average $load_sqlite before the SQLite runs and $load_pg before the PostgreSQL ones."
    [ $# -gt 0 ] && echo "Options: \`$*\`."
    echo
    echo "### On SQLite"
    echo
    cat "$work/sqlite.md"
    echo
    echo "$(cat "$work/sqlite.stored"); $(cat "$work/sqlite.rejected") messages rejected."
    echo
    echo "### On PostgreSQL"
    echo
    cat "$work/postgres.md"
    echo
    echo "$(cat "$work/postgres.stored"); $(cat "$work/postgres.rejected") messages rejected."
)
if [ -n "$print" ]; then
    echo "$section"
    exit 0
fi
python3 - bench/RESULTS.md "$section" <<'PY'
import re, sys
path, section = sys.argv[1], sys.argv[2].rstrip("\n") + "\n"
text = open(path).read()
pattern = re.compile(r"^## The class server\n.*?(?=^## |\Z)", re.S | re.M)
text = pattern.sub(section + "\n", text) if pattern.search(text) else text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text)
PY
echo "bench: bench/RESULTS.md, section \"The class server\"" >&2

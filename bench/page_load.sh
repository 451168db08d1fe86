#!/usr/bin/env bash
# The class in the browser under load: bench/page_load.cpp plays 1,000 and 4,000 pupils'
# pages at the game's pace against one `veltrano-class serve --listen 127.0.0.1:0` on
# SQLite, on loopback only. Writes the section "Pupils in the browser" of bench/RESULTS.md
# (replacing the last one), or prints it with --print. PUPILS, SECONDS and RAMP change
# the counts, the measured stretch and the arrival; BENCH_BUILD picks the build folder.
# `make bench-page-load` runs this.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
print=""
[ "${1:-}" = --print ] && print=1
pupils=${PUPILS:-1000 4000}
seconds=${SECONDS_MEASURED:-60}
ramp=${RAMP:-20}

cmake -S . -B "$build" -DVELTRANO_TERMINAL_TESTS=OFF >/dev/null
cmake --build "$build" --target veltrano-class page_load_bench -j "$jobs" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-page-bench.XXXXXX")
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

rows=""
for n in $pupils; do
    "$build/veltrano-class" serve --store "$work/$n.db" --socket "$work/$n.sock" \
        --listen 127.0.0.1:0 2>"$work/$n.log" &
    server=$!
    until grep -q 'serving the browsers on' "$work/$n.log"; do sleep 0.1; done
    port=$(grep -o 'serving the browsers on http://127.0.0.1:[0-9]*' "$work/$n.log" | sed 's/.*://')
    # The teacher signs in with the link serve prints, and the generator reads the feed.
    teacher=()
    until grep -q "the teacher's page\|cannot make the teacher's link" "$work/$n.log"; do sleep 0.1; done
    link=$(grep -o "the teacher's page: [^ ]*" "$work/$n.log" | sed "s/.*: //" || true)
    if [ -n "$link" ]; then
        cookie=$(curl -s -o /dev/null -D - "$link" | sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\).*/\1/p' | head -1 | tr -d '\r')
        [ -n "$cookie" ] && teacher=(--teacher-cookie "$cookie")
    fi
    rows+=$("$build/class/page_load_bench" --port "$port" --pupils "$n" --seconds "$seconds" \
        --ramp "$ramp" --server-pid "$server" "${teacher[@]}")$'\n'
    kill "$server"
    wait "$server" || true
    server=""
    rejected=$(grep -c rejected "$work/$n.log" || true)
    stored=$(("$("$build/veltrano-class" export answers --store "$work/$n.db" | wc -l)" - 1))
    echo "$n pupils: $stored answers stored, $rejected rejected" >&2
done

section="## Pupils in the browser

\`bench/page_load.sh\` ($(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d ' ' -f 1 /proc/loadavg)
at the end, SQLite): each pupil a WebSocket on \`class/games\` with the page's messages,
an answer every 4 s (the game's 3 s pause and a second's typing), arriving over ${ramp} s;
then ${seconds} s measured. *Stored* is the time from an answer sent to its ack, which
the server sends only after the transaction that holds it has committed. CPU is the
server's (user and system) over the measured stretch, of one core.

| pupils | connections open | answers acked | stored p50 ms | p99 ms | max ms | teacher's page p99 ms | server CPU | server RSS MiB | refused | dropped |
|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|
${rows}
*Teacher's page* is the time from an answer sent to the next news on the teacher's feed
(\`/teacher/events\`, signed in with the link serve prints) after its ack; \"no news\" when
the server has no such feed. Targets at 4,000 pupils: an answer stored within 50 ms at
p99, the teacher's page updated within 1 s, the server under one core."
if [ -n "$print" ]; then
    echo "$section"
    exit 0
fi
python3 - bench/RESULTS.md "$section" <<'PY'
import re, sys
path, section = sys.argv[1], sys.argv[2].rstrip("\n") + "\n"
text = open(path).read()
pattern = re.compile(r"^## Pupils in the browser\n.*?(?=^## |\Z)", re.S | re.M)
text = pattern.sub(section + "\n", text) if pattern.search(text) else text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text)
PY
echo "bench: bench/RESULTS.md, section \"Pupils in the browser\"" >&2

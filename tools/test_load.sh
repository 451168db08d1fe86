#!/usr/bin/env bash
# `make test-load`: the whole suite, RUNS times in a row (10 unless given), each beside a
# load of its own that keeps every core busy (stress, one worker a core), as on a shared
# CI machine. Stops at the first run that fails; a test's verdict must not depend on load.
set -u
build=${1:?usage: test_load.sh BUILD [RUNS]}
runs=${2:-10}
jobs=$(nproc)
command -v stress >/dev/null || { echo "test-load: stress is not installed (Debian package stress)" >&2; exit 1; }
# As in ./test: every tool a test needs is there, and one that is not fails the run.
export VELTRANO_REQUIRE_TOOLS=1
load=""
trap '[ -n "$load" ] && kill "$load" 2>/dev/null' EXIT
for ((run = 1; run <= runs; run++)); do
    stress --cpu "$jobs" >/dev/null 2>&1 &
    load=$!
    started=$SECONDS
    ctest --test-dir "$build" --output-on-failure -j "$jobs" >"$build/test-load.log" 2>&1
    status=$?
    kill "$load" 2>/dev/null
    wait "$load" 2>/dev/null
    load=""
    summary=$(grep -E 'tests passed|tests failed' "$build/test-load.log" | tail -n 1)
    echo "test-load: run $run of $runs under a load of $jobs workers: $summary ($((SECONDS - started)) s)"
    if [ $status != 0 ]; then
        grep -E '^\s*[0-9]+ - |\*\*\*|Failed' "$build/test-load.log" | tail -n 20
        echo "test-load: the whole output is in $build/test-load.log" >&2
        exit 1
    fi
done
echo "test-load: $runs runs in a row passed"

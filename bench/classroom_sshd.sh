#!/usr/bin/env bash
# A class through a real sshd: the README's recipe on 127.0.0.1 (the classroom tests'
# namespace and server, tests/terminal/classroom_lib.sh), and bench/classroom's scripted
# pupils, each typing into `ssh -tt` instead of the game. Writes the echo figures (through
# sshd) and what each pupil costs on the server, the game and its two sshd processes
# (PSS), to $BENCH_BUILD/classroom-sshd.md. As root: `bench/classroom_sshd.sh 30,200 30:200`
# (the classes one after another, then 30 typing while 200 log in; about five minutes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
counts=${1:-30,200}
export BENCH_BURST=${2:-30:200}
[ -x "$build/veltrano" ] && [ -x "$build/bench/classroom" ] ||
    { echo "bench: build first (bench/run.sh, or $build/veltrano and $build/bench/classroom)" >&2; exit 1; }
export VELTRANO_BIN=$build/veltrano BENCH_COUNTS=$counts BENCH_OUT=${BENCH_OUT:-$build/classroom-sshd.md}
export BENCH_CLASSROOM=$build/bench/classroom
exec bash "$root/bench/classroom_sshd_run.sh"

#!/usr/bin/env bash
# How long a lost pupil's game stays: the README's recipe on 127.0.0.1 (the classroom
# tests' namespace and server, tests/terminal/classroom_lib.sh), one pupil at a question
# whose ssh client is then stopped (SIGSTOP: it answers nothing, as a laptop that sleeps),
# and the times after the stop at which sshd sends its checks and ends the game. As root;
# `bench/classroom_lost.sh [INTERVAL COUNT]` puts other ClientAlive values in the README's
# file. Takes as long as sshd waits: two minutes with the README's values.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
[ -x "$build/veltrano" ] || { echo "bench: build first ($build/veltrano)" >&2; exit 1; }
export VELTRANO_BIN=$build/veltrano BENCH_ALIVE="${1:-} ${2:-}"
exec bash "$root/bench/classroom_lost_run.sh"

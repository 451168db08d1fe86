#!/usr/bin/env bash
# The part of bench/classroom_sshd.sh that runs in the classroom tests' namespace: the
# server, the pupils through ssh, and the server's memory a pupil while they play.
. "$(dirname "$0")/../tests/terminal/classroom_lib.sh"

classroom_setup
# As the README says for a class larger than 100: MaxStartups' first number the class.
largest=$(tr ',:' '\n\n' <<<"$BENCH_COUNTS,${BENCH_BURST:-0}" | sort -n | tail -n 1)
variant_config bench "s/^MaxStartups .*/MaxStartups $largest:30:$((largest * 2))/"
start_sshd classroom /etc/ssh/bench.conf
listener=$SSHD_PID
printf '#!/bin/sh\nexec ssh -tt -F %s -o LogLevel=ERROR classroom\n' "$KEYS/ssh_config" >"$KEYS/pupil"
chmod 755 "$KEYS/pupil"

# pss PID...: their PSS in kB together.
pss() {
    local pid total=0 kb
    for pid in "$@"; do
        kb=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null) || kb=0
        total=$((total + ${kb:-0}))
    done
    echo "$total"
}

# sample COUNT: while COUNT games run on the server, a line "games sshd" of their PSS and
# their sshd processes' (every descendant of the listener), in kB, each second.
sample() {
    local games others
    while kill -0 "$listener" 2>/dev/null; do
        games=$(server_games "$listener")
        if [ "$(grep -c . <<<"$games")" = "$1" ]; then
            others=$(ps -e -o pid=,ppid= | awk -v root="$listener" '
                { parent[$1] = $2 }
                END { for (pid in parent) for (p = parent[pid]; p > 1; p = parent[p])
                          if (p == root) { print pid; break } }' | grep -vxF "$games")
            echo "$(pss $games) $(pss $others)"
        fi
        sleep 1
    done
}

{
    echo "| Pupils | Server PSS a pupil, median | of which the game | of which sshd's two processes |"
    echo "|---|---|---|---|"
} >"$KEYS/memory.md"
for count in ${BENCH_COUNTS//,/ }; do
    sample "$count" >"$KEYS/samples.$count" &
    sampler=$!
    "$BENCH_CLASSROOM" --game "$KEYS/pupil" --out "$KEYS/classroom.$count.md" --players "$count" \
        --typing 30 --thinking 5 | tee -a "$KEYS/bench.log"
    kill "$sampler"
    wait "$sampler" 2>/dev/null || true
    sort -n "$KEYS/samples.$count" | awk -v n="$count" '
        { games[NR] = $1; sshd[NR] = $2 }
        END {
            if (NR == 0) { print "| " n " | no sample | | |"; exit }
            m = int((NR + 1) / 2)
            printf "| %d | %.0f kB | %.0f kB | %.0f kB |\n", n, (games[m] + sshd[m]) / n, games[m] / n, sshd[m] / n
        }' >>"$KEYS/memory.md"
done
# TYPING:ARRIVING: TYPING pupils type for 40 s, and ARRIVING more log in all at once
# in the middle of it; the echo of the first class's keys is the one that counts.
if [ -n "${BENCH_BURST:-}" ]; then
    typing=${BENCH_BURST%%:*} arriving=${BENCH_BURST#*:}
    echo "classroom: $typing pupils typing while $arriving log in" | tee -a "$KEYS/bench.log"
    "$BENCH_CLASSROOM" --game "$KEYS/pupil" --out "$KEYS/typing.md" --players "$typing" \
        --typing 40 --thinking 1 >"$KEYS/typing.log" &
    class=$!
    for ((wait = 0; wait < 600; wait++)); do
        [ "$(server_games "$listener" | grep -c .)" = "$typing" ] && break
        kill -0 "$class" 2>/dev/null || { echo "bench: the typing class ended early" >&2; exit 1; }
        sleep 0.2
    done
    sleep 10 # the first class at its questions, typing
    "$BENCH_CLASSROOM" --game "$KEYS/pupil" --out "$KEYS/arriving.md" --players "$arriving" \
        --typing 1 --thinking 1 | sed "s/^/  the $arriving arriving: /" | tee -a "$KEYS/bench.log"
    wait "$class"
    sed "s/^/  the $typing typing: /" "$KEYS/typing.log" | tee -a "$KEYS/bench.log"
fi
{
    echo "OpenSSH: $(sshd -V 2>&1 | head -n 1); echo of each key through ssh -tt, sshd and the game"
    echo "(bench/classroom's lines, whose PSS is that of the pupil's ssh client):"
    echo
    sed 's/^/    /' "$KEYS/bench.log"
    echo
    cat "$KEYS/memory.md"
} >"$BENCH_OUT"
cat "$BENCH_OUT"

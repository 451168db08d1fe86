#!/usr/bin/env bash
# The part of bench/classroom_lost.sh that runs in the classroom tests' namespace.
. "$(dirname "$0")/../tests/terminal/classroom_lib.sh"

classroom_setup
read -r interval count <<<"$BENCH_ALIVE"
variant_config lost "${interval:+s/^\( *ClientAliveInterval\) .*/\1 $interval/; s/^\( *ClientAliveCountMax\) .*/\1 $count/}"
grep 'ClientAlive' /etc/ssh/lost.d/quiz.conf
SSHD_LOG_LEVEL=DEBUG2 start_sshd lost /etc/ssh/lost.conf
classroom_connect Ann lost
game=$(server_games "$SSHD_PID")
client=$(ps -o pid= --ppid "$(vt_tmux display-message -p -t Ann '#{pane_pid}')" | head -n 1)
stopped=$(date +%s.%N)
kill -STOP $client
# since: the seconds since the stop.
since() { awk -v now="$(date +%s.%N)" -v from="$stopped" 'BEGIN { printf "%.1f", now - from }'; }
checks=0
while [ -e "/proc/$game" ]; do
    seen=$(grep -c 'request keepalive@openssh.com' "$KEYS/lost.log" || true)
    if [ "$seen" -gt "$checks" ]; then
        checks=$seen
        echo "check $checks at $(since) s"
    fi
    sleep 0.1
done
echo "the game ended at $(since) s after the stop:" \
    "$(grep -m 1 'Timeout, client not responding' "$KEYS/lost.log" | cut -d ' ' -f 1-4)"
kill -CONT $client

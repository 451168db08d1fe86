#!/usr/bin/env bash
# The README's classroom server at its limits (classroom_lib.sh). With its MaxStartups, a
# class as large as its first number can be logging in at once and no pupil is refused;
# past sshd's limit a pupil sees the kex_exchange_identification line that the README
# names, and is let in on the next try. A connection that opens no game (ssh -N) is
# closed by itself, and a pupil whose client stops answering loses the game to sshd's
# checks. (The last two with timeouts of a second in place of the README's.)
. "$(dirname "$0")/classroom_lib.sh"

classroom_setup
start_sshd classroom
main_pid=$SSHD_PID

# Logins in progress: connections of the sshd that have its greeting, still held.
HELD=()
# hold_logins COUNT: COUNT more connections that each got sshd's greeting (a refused one
# is closed unanswered), held open before they log in.
hold_logins() {
    local i fd line
    for ((i = 0; i < $1; i++)); do
        exec {fd}<>"/dev/tcp/127.0.0.1/$SSHD_PORT" || vt_fail "no connection to sshd"
        line=""
        read -r -t "$VT_TIMEOUT" -u "$fd" line
        [[ $line == SSH-2.0-* ]] || vt_fail "sshd refused login $((${#HELD[@]} + 1)) of a class: \"$line\""
        HELD+=("$fd")
    done
}
release_logins() {
    local fd
    for fd in "${HELD[@]}"; do exec {fd}>&-; done
    HELD=()
}
# sshd_children PID: the processes sshd runs for its connections.
sshd_children() { ps -o pid= --ppid "$1" | wc -l; }

# ---- A class logging in at once -------------------------------------------------------------

class=$(sed -n 's/^MaxStartups \([0-9]*\):.*/\1/p' /etc/ssh/sshd_config.d/quiz.conf)
[ "${class:-0}" -ge 100 ] || vt_fail "the README's MaxStartups lets only ${class:-no} pupils log in at once"
# All but one of the class at sshd's greeting, and then the last, one after the other:
# none is refused, each time.
hold_logins $((class - 1))
for ((try = 0; try < 10; try++)); do
    vt_wait_until "sshd did not let a pupil's connection go" test "$(sshd_children "$main_pid")" = $((class - 1))
    exec {last}<>"/dev/tcp/127.0.0.1/$SSHD_PORT" || vt_fail "no connection to sshd"
    line=""
    read -r -t "$VT_TIMEOUT" -u "$last" line
    [[ $line == SSH-2.0-* ]] || vt_fail "sshd refused the class's last pupil on try $((try + 1))"
    exec {last}>&-
done
# And the last of them plays.
classroom_connect Ann classroom
vt_key C-c
ssh_ends_with 255 Ann
release_logins

# ---- Past sshd's limit -----------------------------------------------------------------------

# A server that takes one login at a time: with one held, the next is refused.
variant_config refusing 's/^MaxStartups .*/MaxStartups 1:100:1/'
start_sshd refusing /etc/ssh/refusing.conf
hold_logins 1
VT_SESSION=refused
vt_tmux new-session -d -s "$VT_SESSION" -x 80 -y 25 "$(pupil_ssh refused refusing)" ||
    vt_fail "tmux could not start a session"
ssh_ends_with 255 refused
# Its one line (on the pupil's screen, but for ssh -E, which sends it to the log).
refusal=$(grep -m 1 '^kex_exchange_identification' "$KEYS/refused.log" | tr -d '\r')
[[ $refusal == "kex_exchange_identification: read: Connection reset by peer" ||
    $refusal == "kex_exchange_identification: Connection closed by remote host" ]] ||
    vt_fail "a refused pupil sees \"$refusal\""
grep -qF "${refusal%%:*}" "$README" || vt_fail "the README does not say what a refused pupil sees"
release_logins
# Trying again, once the others are in, the pupil plays.
deadline=$((SECONDS + VT_TIMEOUT))
until [ "$(sshd_children "$SSHD_PID")" = 0 ]; do
    [ $SECONDS -ge $deadline ] && vt_fail "sshd did not let the held login go: $(ps -f --ppid "$SSHD_PID")"
    sleep 0.05
done
classroom_connect again refusing
vt_key C-c
ssh_ends_with 255 again

# ---- Connections that stay without a game -----------------------------------------------

# The README's timeouts, a second each: an unused connection, and a silent client's checks.
variant_config quick 's/^\( *UnusedConnectionTimeout\) .*/\1 1s/; s/^\( *ClientAliveInterval\) .*/\1 1/; s/^\( *ClientAliveCountMax\) .*/\1 1/'
for setting in "UnusedConnectionTimeout 1s" "ClientAliveInterval 1" "ClientAliveCountMax 1"; do
    grep -q "^ *$setting$" /etc/ssh/quick.d/quiz.conf || vt_fail "the README's file has no ${setting% *}"
done
start_sshd quick /etc/ssh/quick.conf

# ssh -N opens no game, and is closed for it.
status=0
timeout -s KILL $((VT_TIMEOUT * 3)) ssh -F "$KEYS/ssh_config" -N quick 2>"$KEYS/unused.err" || status=$?
[ "$status" = 255 ] && grep -q "closed by remote host" "$KEYS/unused.err" ||
    vt_fail "ssh -N was not closed by the server (status $status): $(cat "$KEYS/unused.err")"

# A pupil whose client stops answering (a laptop that sleeps): sshd gives up, and the
# game ends on the hang-up.
classroom_connect Bob quick
game=$(server_games "$SSHD_PID")
[ -n "$game" ] || vt_fail "the server runs no game for Bob"
client=$(ps -o pid= --ppid "$(vt_tmux display-message -p -t Bob '#{pane_pid}')" | head -n 1)
kill -STOP $client
deadline=$((SECONDS + VT_TIMEOUT * 3))
until grep -q "Timeout, client not responding" "$KEYS/quick.log" && [ ! -e "/proc/$game" ]; do
    [ $SECONDS -ge $deadline ] && kill -CONT $client &&
        vt_fail "sshd kept the silent pupil's game: $(tail -n 3 "$KEYS/quick.log")"
    sleep 0.1
done
kill -CONT $client
echo "PASS: $class logins at once on 127.0.0.1:$SSHD_PORT with none refused; a refused pupil" \
    "saw \"$refusal\" and played on the next try; ssh -N was closed, a silent pupil's game ended"

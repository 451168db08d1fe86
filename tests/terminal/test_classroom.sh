#!/usr/bin/env bash
# The README's classroom server for real: an sshd of the test's own on 127.0.0.1 with
# the README's `Match` block (its `ForceCommand` running the built game), and two players
# who connect through ssh at once. One player's Ctrl-C ends that game and connection
# with status 255; the other plays on. A command asked for gets the game, and a
# forwarded port is refused.
. "$(dirname "$0")/lib.sh"

vt_need sshd openssh-server
vt_need ssh openssh-client
vt_need ssh-keygen openssh-client
SSHD=$(command -v sshd)
README=$(cd "$(dirname "$0")/../.." && pwd)/README.md
USER_NAME=$(id -un)
KEYS="$VT_DIR/ssh"
mkdir -m 700 "$KEYS"

# ---- The server -----------------------------------------------------------------------

SSHD_PID=""
FORWARD_PID=""
MADE_PRIVSEP=""
# The clients first (the players' go with the tmux server), so that every session ends,
# then the server.
classroom_cleanup() {
    if [ -n "$FORWARD_PID" ]; then
        kill "$FORWARD_PID" 2>/dev/null
        wait "$FORWARD_PID" 2>/dev/null
    fi
    vt_cleanup
    if [ -n "$SSHD_PID" ]; then
        kill "$SSHD_PID" 2>/dev/null
        wait "$SSHD_PID" 2>/dev/null
    fi
    [ -n "$MADE_PRIVSEP" ] && rmdir /run/sshd 2>/dev/null
}
trap classroom_cleanup EXIT

# The README's block, for this user and the built game.
block=$(awk '/^    Match User quiz$/ { on = 1 } on && !/^    / { exit } on' "$README")
[ -n "$block" ] || vt_fail "README.md has no \"Match User quiz\" block"
grep -q '^ *ForceCommand /usr/games/veltrano$' <<<"$block" ||
    vt_fail "the README's block has no ForceCommand of the installed game"
# The manual page shows the same block.
manual=$(awk '/^Match User quiz$/ { on = 1 } on && /^\.fi$/ { exit } on' "$(dirname "$README")/doc/veltrano.6")
[ "$manual" = "$(sed 's/^    //' <<<"$block")" ] ||
    vt_fail "the manual's Match block differs from the README's: $manual"
block=$(sed -e "s|^    Match User quiz\$|Match User $USER_NAME|" \
    -e "s|/usr/games/veltrano|$VELTRANO_BIN|" <<<"$block")

ssh-keygen -q -t ed25519 -N "" -f "$KEYS/host_key" || vt_fail "ssh-keygen could not make a host key"
ssh-keygen -q -t ed25519 -N "" -f "$KEYS/player_key" || vt_fail "ssh-keygen could not make a key"
cp "$KEYS/player_key.pub" "$KEYS/authorized_keys"

# An sshd run by root separates its privileges into this directory, which the
# package's service makes at boot.
if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then
    mkdir -m 755 /run/sshd && MADE_PRIVSEP=1
fi

# start_sshd PORT: starts the server there; fails (1) when the port is taken.
start_sshd() {
    cat >"$KEYS/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $1
HostKey $KEYS/host_key
PidFile none
AuthorizedKeysFile $KEYS/authorized_keys
StrictModes no
UsePAM no
PubkeyAuthentication yes
KbdInteractiveAuthentication no
LogLevel VERBOSE
$block
CONF
    "$SSHD" -D -e -f "$KEYS/sshd_config" 2>"$KEYS/sshd.log" &
    SSHD_PID=$!
    local deadline=$((SECONDS + VT_TIMEOUT))
    until grep -q "Server listening on 127.0.0.1 port $1" "$KEYS/sshd.log"; do
        if ! kill -0 "$SSHD_PID" 2>/dev/null; then
            wait "$SSHD_PID" 2>/dev/null
            SSHD_PID=""
            grep -q "Bind to port $1" "$KEYS/sshd.log" && return 1
            echo "FAIL: sshd did not start:" >&2
            cat "$KEYS/sshd.log" >&2
            exit 1
        fi
        [ $SECONDS -ge $deadline ] && vt_fail "sshd did not listen on port $1"
        sleep 0.05
    done
}

for ((try = 0; ; try++)); do
    [ $try -lt 20 ] || vt_fail "no free port for sshd on 127.0.0.1"
    PORT=$((20000 + RANDOM % 40000))
    start_sshd "$PORT" && break
done

cat >"$KEYS/ssh_config" <<CONF
Host classroom
    HostName 127.0.0.1
    Port $PORT
    User $USER_NAME
    IdentityFile $KEYS/player_key
    IdentitiesOnly yes
    UserKnownHostsFile $KEYS/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
CONF
echo "[127.0.0.1]:$PORT $(cat "$KEYS/host_key.pub")" >"$KEYS/known_hosts"

# ---- The players -----------------------------------------------------------------------

# The games our sshd runs: its descendants that are the built game.
server_games() {
    ps -e -o pid=,ppid=,args= | awk -v root="$SSHD_PID" -v game="$VELTRANO_BIN" '
        { parent[$1] = $2; args = $0; sub(/^ *[0-9]+ +[0-9]+ +/, "", args); command[$1] = args }
        END {
            for (pid in parent) {
                if (command[pid] != game) continue
                for (p = parent[pid]; p > 1; p = parent[p])
                    if (p == root) { print pid; break }
            }
        }'
}

# connect NAME: a player in a window of their own, logged in and at the first question.
connect() {
    VT_SESSION=$1
    vt_tmux new-session -d -s "$1" -x 80 -y 25 \
        "ssh -F $KEYS/ssh_config -v -E $KEYS/$1.log classroom; echo \$? >$KEYS/$1.status" ||
        vt_fail "tmux could not start a session"
    vt_enter_menu "$1"
    vt_type 2
    vt_wait_for "What is the capital of"
}

connect Ann
ann_game=$(server_games)
[ -n "$ann_game" ] || vt_fail "the server runs no game for Ann"
connect Bob
bob_game=$(server_games | grep -vx "$ann_game")
[ "$(server_games | wc -l)" = 2 ] && [ -n "$bob_game" ] ||
    vt_fail "the server does not run two games: $(server_games | tr '\n' ' ')"

# ssh_ends_with_break PLAYER: the player's ssh ends after their Ctrl-C, with the game's 255.
ssh_ends_with_break() {
    vt_wait_until "$1's ssh did not end after the Ctrl-C" test -s "$KEYS/$1.status"
    [ "$(cat "$KEYS/$1.status")" = 255 ] || vt_fail "$1's ssh ended with $(cat "$KEYS/$1.status"), not 255"
}

# Ann breaks off in the middle of an answer.
VT_SESSION=Ann
vt_type "Spr"
vt_wait_for "? Spr"
vt_key C-c
ssh_ends_with_break Ann
grep -q "Exit status 255" "$KEYS/Ann.log" ||
    vt_fail "the 255 was not the game's: $(tail -n 5 "$KEYS/Ann.log")"
vt_screen_all | grep -q '\^C' || vt_fail "no ^C after Ann's break"
vt_wait_until "Ann's game is still running after her break" test ! -e "/proc/$ann_game"

# Bob plays on: a wrong answer, its verdict, the count and the next question.
VT_SESSION=Bob
[ -e "/proc/$bob_game" ] && [ ! -s "$KEYS/Bob.status" ] || vt_fail "Bob's game ended with Ann's"
vt_type "Nowhere"
vt_wait_for "? Nowhere"
vt_key Enter
vt_wait_for "You are not going anywhere !!"
vt_wait_for "Wrong: 1"
vt_wait_for "What is the capital of"
vt_key C-c
ssh_ends_with_break Bob
[ -z "$(server_games)" ] || vt_fail "games left on the server: $(server_games | tr '\n' ' ')"

# ---- Nothing but the game ----------------------------------------------------------------

# A command asked for runs the game instead, which without a terminal says so and ends.
status=0
ssh -F "$KEYS/ssh_config" -T classroom echo a command ran >"$KEYS/command.out" 2>"$KEYS/command.err" ||
    status=$?
[ "$status" = 1 ] && grep -q terminal "$KEYS/command.err" && ! grep -q "a command ran" "$KEYS/command.out" ||
    vt_fail "a command over ssh ended with $status: $(cat "$KEYS/command.out" "$KEYS/command.err")"

# A port forwarded through the connection is refused.
for ((try = 0; ; try++)); do
    [ $try -lt 20 ] || vt_fail "no free port for the forwarding"
    local_port=$((20000 + RANDOM % 40000))
    ssh -F "$KEYS/ssh_config" -N -o ExitOnForwardFailure=yes -E "$KEYS/forward.log" \
        -L "127.0.0.1:$local_port:127.0.0.1:$PORT" classroom &
    FORWARD_PID=$!
    deadline=$((SECONDS + VT_TIMEOUT))
    until (exec 3<>"/dev/tcp/127.0.0.1/$local_port") 2>/dev/null; do
        kill -0 "$FORWARD_PID" 2>/dev/null || break
        [ $SECONDS -ge $deadline ] && vt_fail "ssh -L did not listen on $local_port"
        sleep 0.05
    done
    kill -0 "$FORWARD_PID" 2>/dev/null && break
    wait "$FORWARD_PID"
done
deadline=$((SECONDS + VT_TIMEOUT))
until grep -q "administratively prohibited" "$KEYS/forward.log"; do
    [ $SECONDS -ge $deadline ] && vt_fail "the forwarding was not refused: $(cat "$KEYS/forward.log")"
    sleep 0.05
done
kill "$FORWARD_PID"
wait "$FORWARD_PID" 2>/dev/null
FORWARD_PID=""
echo "PASS: two players over ssh on 127.0.0.1:$PORT; one's break ended only that game;" \
    "a command ran the game, a forwarding was refused"

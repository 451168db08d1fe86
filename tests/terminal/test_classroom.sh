#!/usr/bin/env bash
# The README's classroom server for real (classroom_lib.sh): its steps make the class
# user, its file goes to sshd_config.d. Two pupils log in at once, one with a key and a
# macOS client's LC_CTYPE=UTF-8, one with the class password; one's Ctrl-C ends that game
# and connection with status 255, the other plays on. su, su - and a console login get
# the game too; nothing the class user can write runs, as it can write none of its
# files; a command asked for gets the game, su -c one is refused, a forwarded port too.
. "$(dirname "$0")/classroom_lib.sh"

vt_need login login
vt_need su util-linux
classroom_setup

# Every file the class user's shell, PAM or sshd would read at a login: the user can write
# none of them, nor make its home's folders.
for file in .bashrc .bash_profile .bash_login .profile .pam_environment .ssh/rc \
    .ssh/environment .ssh/authorized_keys .config/autostart; do
    if runuser -u quiz -- sh -c "mkdir -p \"\$(dirname /home/quiz/$file)\" && echo >>/home/quiz/$file" \
        2>/dev/null; then
        vt_fail "the class user can write ~quiz/$file: $(ls -la /home/quiz)"
    fi
done
# Were they there (put by root, or left by an older recipe), no login would run them.
for file in .bashrc .bash_profile .bash_login .profile .ssh/rc; do
    echo "touch $RAN/$(basename "$file")" >"/home/quiz/$file"
done

start_sshd classroom

# ---- Two pupils over ssh ----------------------------------------------------------------

classroom_connect Ann classroom LANG= LC_ALL= LC_CTYPE=UTF-8
# Her LC_CTYPE reaches the server (Debian's AcceptEnv LC_*, and SendEnv LANG LC_* as in
# macOS's ssh_config), and the game still draws the PC's glyphs: the marker on the track
# is ☻, not line drawing's @.
grep -q 'setting env LC_CTYPE = "UTF-8"' "$KEYS/Ann.log" || vt_fail "Ann's ssh sent no LC_CTYPE"
marker=$(vt_screen_glyphs | sed -n 24p)
[ "${marker:13}" = "☻" ] || vt_fail "Ann's marker shows as \"${marker:13}\", not ☻"
ann_game=$(server_games "$SSHD_PID")
[ -n "$ann_game" ] || vt_fail "the server runs no game for Ann"
classroom_connect Bob classroom-password
grep -q "Authenticated to .* using \"password\"" "$KEYS/Bob.log" ||
    vt_fail "Bob did not log in with the class password: $(tail -n 5 "$KEYS/Bob.log")"
bob_game=$(server_games "$SSHD_PID" | grep -vx "$ann_game")
[ "$(server_games "$SSHD_PID" | wc -l)" = 2 ] && [ -n "$bob_game" ] ||
    vt_fail "the server does not run two games: $(server_games "$SSHD_PID" | tr '\n' ' ')"

# Ann breaks off in the middle of an answer.
VT_SESSION=Ann
vt_type "Spr"
vt_wait_for "? Spr"
vt_key C-c
ssh_ends_with 255 Ann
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
ssh_ends_with 255 Bob
[ -z "$(server_games "$SSHD_PID")" ] || vt_fail "games left on the server: $(server_games "$SSHD_PID" | tr '\n' ' ')"

# ---- The class password elsewhere: su and a console login ---------------------------------

# su gives the game's status back; login gives its own.
for login in "su quiz" "su - quiz" "login -f quiz"; do
    VT_SESSION=${login// /_}
    vt_tmux new-session -d -s "$VT_SESSION" -x 80 -y 25 "$login; echo \$? >$KEYS/$VT_SESSION.status" ||
        vt_fail "tmux could not start a session"
    vt_wait_row 12 "What is your name? "
    vt_key C-c
    vt_wait_until "$login did not end after the Ctrl-C" test -s "$KEYS/$VT_SESSION.status"
    [ "$login" = "login -f quiz" ] || [ "$(cat "$KEYS/$VT_SESSION.status")" = 255 ] ||
        vt_fail "$login ended with $(cat "$KEYS/$VT_SESSION.status"), not the game's 255"
done
status=0
su quiz -c "touch $RAN/su-c" 2>"$KEYS/su-c.err" || status=$?
[ "$status" = 2 ] && [ ! -e "$RAN/su-c" ] && grep -q "runs no other command" "$KEYS/su-c.err" ||
    vt_fail "su -c ended with $status: $(cat "$KEYS/su-c.err")"
ran=$(ls -A "$RAN")
[ -z "$ran" ] || vt_fail "the class user's files ran at a login: $ran"

# ---- Nothing but the game ----------------------------------------------------------------

# A command asked for runs the game instead, which without a terminal says so and ends.
status=0
ssh -F "$KEYS/ssh_config" -T classroom echo a command ran >"$KEYS/command.out" 2>"$KEYS/command.err" ||
    status=$?
[ "$status" = 1 ] && grep -q terminal "$KEYS/command.err" && ! grep -q "a command ran" "$KEYS/command.out" ||
    vt_fail "a command over ssh ended with $status: $(cat "$KEYS/command.out" "$KEYS/command.err")"

# A port forwarded through the connection is refused.
FORWARD_PID=""
for ((try = 0; ; try++)); do
    [ $try -lt 20 ] || vt_fail "no free port for the forwarding"
    local_port=$((20000 + RANDOM % 40000))
    ssh -F "$KEYS/ssh_config" -N -o ExitOnForwardFailure=yes -E "$KEYS/forward.log" \
        -L "127.0.0.1:$local_port:127.0.0.1:$SSHD_PORT" classroom &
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
echo "PASS: two pupils over ssh on 127.0.0.1:$SSHD_PORT (a key and LC_CTYPE=UTF-8, the password);" \
    "one's break ended only that game; su, su - and login gave the game, no file of the" \
    "user's ran; a command ran the game, su -c was refused, a forwarding too"

#!/usr/bin/env bash
# A signal that comes just before the game starts to wait for a key is still acted on at
# once: a resize redraws, SIGTERM ends the game. To catch the game there, its clock
# (libfaketime reads the time from a file at every look) is made a named pipe: the
# game's last look before the wait then blocks until the test writes a time, and the
# signal comes while it is blocked. Otherwise the clock is a plain file, which the game
# reads without waiting; no process feeds it.
. "$(dirname "$0")/lib.sh"

clock=$VT_DIR/clock
time_line="2026-01-01 00:00:00"
holds=0
releaser=""

# hold_clock: the game's next look waits for the test, on a named pipe of its own (a
# writer left over from an earlier hold can then give it nothing).
hold_clock() {
    holds=$((holds + 1))
    pipe=$VT_DIR/clock.pipe$holds
    mkfifo "$pipe" || vt_fail "no named pipe could be made"
    ln -f "$pipe" "$clock.link" && mv -f "$clock.link" "$clock"
}

# free_clock: the clock is a plain file again, and a look caught on the pipe is let go
# (by a writer that waits for it in the background, should the game be just opening it).
free_clock() {
    echo "$time_line" >"$clock.new" && mv -f "$clock.new" "$clock"
    [ -n "$releaser" ] && kill "$releaser" 2>/dev/null
    { echo "$time_line" >"$pipe"; } 2>/dev/null &
    releaser=$!
}
trap '[ -n "$releaser" ] && kill "$releaser" 2>/dev/null; vt_cleanup' EXIT

# give_look: the time for the one look the game stands at.
give_look() { echo "$time_line" >"$pipe"; }

# written: the bytes the game has written so far (to the terminal; nothing else writes).
written() { sed -n 's/^wchar: //p' "/proc/$pid/io"; }
waiting_for_key() { [ "$(cat "/proc/$pid/wchan")" = do_sys_poll ]; }

# to_rest: with the clock held, the game is given the time one look at a time until it
# waits for a key (in its poll, with no look at the clock to come before a key).
to_rest() {
    local deadline=$((SECONDS + VT_TIMEOUT))
    until waiting_for_key; do
        [ $SECONDS -ge $deadline ] && vt_fail "the game did not come to wait for a key"
        if vt_at_clock "$pid"; then give_look; else sleep 0.02; fi
    done
}

# caught_with KEY: from rest, KEY is typed, and the time given one look at a time until
# the game, having written the key's echo, stands at its next look: the one on the way
# to the wait. What it has written tells the looks apart (the screen may show the echo
# late). False when the game got past that look without the test (libfaketime now and
# then takes a look's time without waiting for the pipe).
caught_with() {
    local deadline=$((SECONDS + VT_TIMEOUT)) before
    to_rest
    before=$(written)
    vt_type "$1"
    for (( ; ; )); do
        [ $SECONDS -ge $deadline ] && vt_fail "the game did not take \"$1\""
        if vt_at_clock "$pid"; then
            [ "$(written)" -gt "$before" ] && return 0
            give_look
        elif waiting_for_key && [ "$(written)" -gt "$before" ]; then
            return 1
        else
            sleep 0.02
        fi
    done
}

# to_wait_with KEY ROW TEXT: the game echoes KEY, ROW then reading TEXT, and stands at
# its look at the clock on the way to the wait for the next key. A try that the game got
# past is undone (Backspace) and made again.
to_wait_with() {
    local tries previous
    previous=$(vt_row "$2")
    for ((tries = 0; tries < 20; tries++)); do
        hold_clock
        caught_with "$1" && break
        free_clock
        vt_wait_row "$2" "$3"
        vt_key BSpace
        vt_wait_row "$2" "$previous"
    done
    [ $tries -lt 20 ] || vt_fail "the game never stood at its clock after echoing \"$1\""
    vt_wait_row "$2" "$3"
    vt_at_clock "$pid" || vt_fail "the game left its clock"
}

echo "$time_line" >"$clock"
vt_start_game --clock="$clock"
vt_wait_row 12 "What is your name? "
pid=$(vt_game_pid)
tty=$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_tty}')

# A resize there: the notice, without another key.
to_wait_with "K" 13 "K"
stty -F "$tty" rows 20 cols 60
free_clock
vt_wait_for "This one is 60 x 20."

# SIGTERM there: the game ends.
stty -F "$tty" rows 25 cols 80
vt_wait_row 13 "K"
to_wait_with "i" 13 "Ki"
kill -s TERM "$pid"
free_clock
vt_expect_exit 143
vt_check_stty
echo "PASS"

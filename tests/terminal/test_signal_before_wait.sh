#!/usr/bin/env bash
# A signal that comes just before the game starts to wait for a key is still acted on at
# once: a resize redraws, SIGTERM ends the game. To catch the game there, its clock is
# a named pipe (libfaketime reads the time from it at every look): the game's last look
# before the wait then blocks until the test writes a time, and the signal comes while
# it is blocked.
. "$(dirname "$0")/lib.sh"

clock=$VT_DIR/clock
mkfifo "$clock" || vt_fail "no named pipe could be made"
time_line="2026-01-01 00:00:00"
# The time for as many looks as the game takes.
feed() {
    trap '' PIPE
    while :; do echo "$time_line" >"$clock" 2>/dev/null; done
}
feeder=""
start_feeding() { feed & feeder=$!; }
stop_feeding() {
    [ -n "$feeder" ] && kill "$feeder" 2>/dev/null && wait "$feeder" 2>/dev/null
    feeder=""
}
trap 'stop_feeding; vt_cleanup' EXIT

# to_wait_with KEY ROW TEXT: the clock stops; KEY is typed, and the time given one look
# at a time until ROW reads TEXT (the key echoed): the game then stands at its look at
# the clock on the way to the wait.
to_wait_with() {
    local looks
    stop_feeding
    vt_type "$1"
    for ((looks = 0; looks < 50; looks++)); do
        sleep 0.1
        [ "$(vt_row "$2")" = "$3" ] && break
        timeout 2 bash -c 'echo "$1" >"$2"' _ "$time_line" "$clock"
    done
    [ "$(vt_row "$2")" = "$3" ] || vt_fail "\"$1\" was not echoed"
    [ "$(cat "/proc/$pid/wchan")" = wait_for_partner ] ||
        vt_fail "the game is not at its clock (in $(cat "/proc/$pid/wchan"))"
}

start_feeding
vt_start_game --clock="$clock"
vt_wait_row 12 "What is your name? "
pid=$(vt_game_pid)
tty=$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_tty}')

# A resize there: the notice, without another key.
to_wait_with "K" 13 "K"
stty -F "$tty" rows 20 cols 60
start_feeding
vt_wait_for "This one is 60 x 20."

# SIGTERM there: the game ends.
stty -F "$tty" rows 25 cols 80
vt_wait_row 13 "K"
to_wait_with "i" 13 "Ki"
kill -s TERM "$pid"
start_feeding
vt_expect_exit 143
stop_feeding
vt_check_stty
echo "PASS"

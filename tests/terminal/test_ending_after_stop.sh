#!/usr/bin/env bash
# The end of a game whose terminal has stopped reading (tmux stopped, the tty's queue
# full) waits for the terminal, also after a stop that handed it back the same way; a
# second SIGTERM while it waits ends the game at once. The game's clock stands still
# (libfaketime, a fixed time), so that its grace for the terminal never runs out by
# itself: what ends a wait is the terminal reading again, or the test moving the clock.
. "$(dirname "$0")/lib.sh"
vt_need dd coreutils

clock=$VT_DIR/clock
vt_set_clock "$clock" 0
pane_flag() { vt_tmux display-message -p -t "$VT_SESSION" "#{$1}"; }
on_alternate_screen() { [ "$(pane_flag alternate_on)" = 1 ]; }
# No signal waits to be taken: the game's handler has had the last one sent.
signals_taken() { ! grep -Eq '^(SigPnd|ShdPnd):\s*0*[1-9a-f]' "/proc/$pid/status"; }

# fill TTY BLOCK: NULs (which a terminal ignores) in BLOCK-sized writes until TTY takes
# no more.
fill() { dd if=/dev/zero of="$1" bs="$2" count=1000000 oflag=nonblock 2>/dev/null; }
# stall: tmux stops reading, and the tty's output queue is full to the last byte.
stall() {
    kill -s STOP "$server"
    fill "$tty" 4096
    fill "$tty" 256
    fill "$tty" 1
}
unstall() { [ -z "${server:-}" ] || kill -s CONT "$server"; }
# A stopped tmux answers nothing: it reads again before the screen is shown or it goes.
eval "vt_lib_$(declare -f vt_fail)"
vt_fail() { unstall; vt_lib_vt_fail "$@"; }
trap 'unstall 2>/dev/null; vt_cleanup' EXIT
# Until the game waits for room to write (poll, not the wait for keys' ppoll) or has ended.
waiting_for_room() {
    local call
    [ ! -e "/proc/$pid" ] || { read -r call _ <"/proc/$pid/syscall" && [ "$call" = 7 ]; }
}
wait_for_room() {
    vt_wait_until "the game did not wait for the terminal" waiting_for_room
    [ -e "/proc/$pid" ] || vt_fail "the game ended without waiting for the terminal"
}
to_name_prompt() {
    vt_start_game --clock="$clock"
    vt_wait_row 12 "What is your name? "
    vt_type "Al"
    vt_wait_row 13 "Al"
    pid=$(vt_game_pid)
    tty=$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_tty}')
    server=$(vt_tmux display-message -p '#{pid}')
}
# stop_and_go_on: SIGTSTP while the terminal does not read. The game hands the terminal
# back, waiting for it; its group has no shell to mind it, so the kernel does not stop it,
# and it takes the terminal again once tmux reads. Then the clock moves on past the grace.
stop_and_go_on() {
    stall
    kill -s TSTP "$pid"
    wait_for_room
    unstall
    vt_wait_row 13 "Al"
    vt_wait_until "the game did not take the terminal again" on_alternate_screen
    vt_set_clock "$clock" 5000
}

# ---- After a stop, the end still waits for the terminal, and hands it back -------------------

to_name_prompt
stop_and_go_on
stall
kill -s TERM "$pid"
wait_for_room
unstall
vt_expect_exit 143
[ "$(pane_flag alternate_on)" = 0 ] || vt_fail "the alternate screen was not left"
vt_check_stty

# ---- A second SIGTERM while the end waits: out at once -------------------------------------

# The first comes while a redraw (a resize that is none) waits for room, before the game
# has begun to end: from then on the redraw waits only for the grace, which stands still.
to_name_prompt
stall
kill -s WINCH "$pid"
wait_for_room
kill -s TERM "$pid"
vt_wait_until "the game did not take SIGTERM" signals_taken
wait_for_room
kill -s TERM "$pid"
vt_wait_until "a second SIGTERM did not end the game" [ -s "$VT_RUN/status" ]
unstall
vt_expect_exit 143
vt_check_stty

echo "PASS"

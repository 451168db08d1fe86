#!/usr/bin/env bash
# A countdown's steps keep to one timeline: on a stopped clock that the test moves on,
# every step is woken later than the one before (2 ms more each time, as on a loaded
# machine), and still the last step ends 20 steps after the first began, within a
# few milliseconds, not 20 wake-ups' lateness after.
. "$(dirname "$0")/lib.sh"

step_ms=3333
clock=$VT_DIR/clock
vt_set_clock "$clock" 0
vt_start_game --clock="$clock"
vt_enter_menu "Al"
pid=$(vt_game_pid)
vt_type "1"
vt_wait_for "[20]"

# at MS: the clock moves on to MS, and the game, woken (a resize that is none), looks.
at() {
    vt_set_clock "$clock" "$1"
    kill -s WINCH "$pid"
}

for ((k = 1; k < 20; k++)); do
    at $((k * (step_ms + 2)))
    vt_wait_for "[$(printf '%02d' $((20 - k)))]"
done
# The first step began at 0: 3 ms past 20 steps the countdown is over and the menu back.
at $((20 * step_ms + 3))
vt_wait_row 13 "                        5...Quit"
vt_type "5"
vt_expect_exit 0
vt_check_stty
echo "PASS"

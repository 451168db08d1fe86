#!/usr/bin/env bash
# The real binary in a terminal: the start-up screen, the name and its
# confirmation, the menu, and the two ways out (Quit and the break), each giving
# the terminal back as it was; and the refusal to run without a terminal.
. "$(dirname "$0")/lib.sh"

# Not a terminal: one line on stderr, status 1, before anything is drawn.
status=0
"$VELTRANO_BIN" </dev/null >"$VT_DIR/out" 2>"$VT_DIR/err" || status=$?
[ "$status" = 1 ] || vt_fail "without a terminal: status $status, not 1"
[ "$(wc -l <"$VT_DIR/err")" = 1 ] || vt_fail "without a terminal: stderr is: $(cat "$VT_DIR/err")"
grep -q "terminal" "$VT_DIR/err" || vt_fail "without a terminal: stderr is: $(cat "$VT_DIR/err")"
[ ! -s "$VT_DIR/out" ] || vt_fail "without a terminal: something went to stdout"

# The name entry up to the menu.
reach_menu() {
    vt_wait_row 12 "What is your name? "
    vt_expect_row 1 "           Veltrano"
    vt_type "Ann Lee"
    vt_key Enter
    vt_wait_row 12 "Ann Lee? "
    vt_type "y"
    vt_wait_row 13 "                        5...Quit"
    vt_expect_row 9 "                        1...Instructions"
    vt_expect_row 10 "                        2...Play Game"
    vt_expect_row 11 "                        3...State Capitals"
    vt_expect_row 12 "                        4...High Scores"
}

# Quit: status 0, the tty's modes as before.
vt_start_game
reach_menu
[ "$(vt_cursor)" = "1 14" ] || vt_fail "cursor at $(vt_cursor), not 1 14"
# PC colours in xterm-256 form: light cyan title, yellow digits, grey labels, on black.
vt_expect_colours 1 12 "BBBBBBBB" "00000000"
vt_expect_colours 9 25 "E777" "0000"
vt_type "5"
vt_expect_exit 0
vt_check_stty

# The break at the menu: "^C" where the shell resumes, status 255, modes as before.
vt_start_game
reach_menu
vt_key C-c
vt_expect_exit 255
vt_screen_all | grep -q '^\^C' || vt_fail "no ^C after the break"
vt_check_stty

# Keys typed before the game is ready wait for it, in order: nothing flushes them.
vt_start_game
vt_type "Bo"
vt_key Enter
vt_type "y5"
vt_expect_exit 0
vt_check_stty

echo "PASS"

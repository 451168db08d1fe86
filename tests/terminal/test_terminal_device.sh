#!/usr/bin/env bash
# The terminal device under the real binary: keys as a terminal sends them, the
# glyphs and colours it shows, resizing, and every way the game can be ended from
# outside, each leaving the tty as it was.
. "$(dirname "$0")/lib.sh"

to_name_prompt() {
    vt_start_game "$@"
    vt_wait_row 12 "What is your name? "
}

# ---- Keys ------------------------------------------------------------------------------

# Backspace (DEL), a bracketed paste's markers and a focus report around ordinary
# text: only the text arrives. Then the name's glyphs come back as typed.
to_name_prompt
vt_type "Zoex"
vt_key BSpace
vt_send_hex 1b 5b 32 30 30 7e        # ESC [ 200 ~
vt_type "ë█"
vt_send_hex 1b 5b 32 30 31 7e 1b 5b 49 # ESC [ 201 ~, ESC [ I
vt_key Enter
vt_wait_row 12 "Zoeë█? "
! vt_screen_escapes | grep -q $'\x0e' || vt_fail "█ went through the alternate set in UTF-8"
# Alt+/ reports 0 and scan code 53: the 0 confirms the name, and 53 is "5" at the menu.
vt_send_hex 1b 2f
vt_expect_exit 0
vt_check_stty

# A lone Esc confirms the name once the escape delay has passed.
to_name_prompt
vt_type "Al"
vt_key Enter
vt_wait_row 12 "Al? "
vt_key Escape
vt_wait_row 13 "                        5...Quit"
vt_type 5
vt_expect_exit 0

# The game's clocks twenty times fast: a cursor key whose ESC comes a few milliseconds
# ahead of the rest is still one key (ignored here), not an Esc (erasing the name) and
# two letters.
to_name_prompt --faketime
vt_type "Al"
vt_wait_row 13 "Al"
vt_tmux send-keys -t "$VT_SESSION" -H 1b \; run-shell "sleep 0.005" \; send-keys -t "$VT_SESSION" -H 5b 41
vt_type "x"
vt_wait_row 13 "Alx"
vt_key C-c
vt_expect_exit 255

# ---- Colours on an 8-colour terminal: bright as bold ----------------------------------

to_name_prompt TERM=xterm
vt_type "Al"
vt_key Enter
vt_type y
vt_wait_row 13 "                        5...Quit"
vt_expect_colours 1 12 "BBBBBBBB" "00000000"
vt_expect_colours 9 25 "E777" "0000"
vt_type 5
vt_expect_exit 0
vt_check_stty

# ---- Glyphs in a locale without UTF-8 -------------------------------------------------

# Line drawing through the alternate character set (tmux's capture shows those cells
# as the set's letters, shifted out), every other cell as plain ASCII. The break then
# cuts the countdown's pause short.
to_name_prompt LANG=C
vt_type "Al"
vt_key Enter
vt_type y
vt_wait_row 13 "                        5...Quit"
vt_type 1
vt_wait_for "Review the State Capitals"
vt_screen_escapes | grep -q $'\x0e[lqkxmj]' || vt_fail "no line drawing through the alternate set"
! vt_screen | LC_ALL=C grep -q '[^ -~]' || vt_fail "a byte outside ASCII reached the screen"
vt_key C-c
vt_expect_exit 255
vt_check_stty

# ---- Resizing ---------------------------------------------------------------------------

# Too small: a notice; large enough again: the screen as it was, and typing goes on (keys
# typed under the notice do nothing: test_resize.sh).
to_name_prompt
vt_type "Kim"
before=$(vt_screen)
vt_resize 60 20
vt_wait_for "80 columns"
vt_resize 80 25
vt_wait_row 13 "Kim"
[ "$(vt_screen)" = "$before" ] || vt_fail "the screen did not come back as it was"
vt_type "o"
vt_wait_row 13 "Kimo"
[ "$(vt_cursor)" = "5 13" ] || vt_fail "cursor at $(vt_cursor), not 5 13"
vt_key C-c
vt_expect_exit 255
vt_check_stty

# ---- Ended from outside --------------------------------------------------------------

# SIGTERM, SIGHUP and SIGQUIT: out at once with 128 + the signal, the tty as found.
for signal in TERM:143 HUP:129 QUIT:131; do
    to_name_prompt
    kill -s "${signal%%:*}" "$(vt_game_pid)"
    vt_expect_exit "${signal#*:}"
    vt_check_stty
done

# SIGINT from outside is the break.
to_name_prompt
kill -s INT "$(vt_game_pid)"
vt_expect_exit 255
vt_check_stty

# The terminal goes away under a game that gets no SIGHUP for it: the failing read
# ends the game at once, with no busy loop left behind.
to_name_prompt --own-session
pid=$(vt_game_pid)
running() { case "$(ps -o stat= -p "$pid")" in "" | Z*) return 1 ;; esac; }
vt_tmux kill-session -t "$VT_SESSION"
deadline=$((SECONDS + VT_TIMEOUT))
while running && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
if running; then
    kill -s KILL "$pid"
    vt_fail "the game outlived its terminal"
fi

echo "PASS"

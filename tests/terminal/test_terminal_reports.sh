#!/usr/bin/env bash
# What a terminal sends of its own, arriving between the player's keys, types
# nothing: a title report in both its endings, a DECRQSS answer, a mode report with
# an intermediate byte and a cursor position report, into the name and into an
# answer. Each report comes in one write, as a terminal answers; one split over two
# writes, and a string that never ends, come last.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_answers.sh"

# The reports as hex bytes: ESC ] l title ESC \, ESC ] 0 ; title BEL,
# ESC P 1 $ r 0 m ESC \, ESC [ 2 ; 1 $ y and ESC [ 12 ; 40 R.
hex() { printf '%s' "$1" | od -An -tx1; }
title="Veltrano - a title"
reports=(
    "1b 5d 6c $(hex "$title") 1b 5c"
    "1b 5d 30 3b $(hex "$title") 07"
    "1b 50 31 24 72 30 6d 1b 5c"
    "1b 5b 32 3b 31 24 79"
    "1b 5b 31 32 3b 34 30 52"
)

# send_reports: every report, one write each.
send_reports() {
    local report
    for report in "${reports[@]}"; do
        # shellcheck disable=SC2086 # one argument a byte
        vt_tmux send-keys -t "$VT_SESSION" -H $report
    done
}

vt_start_game --faketime=10
vt_wait_row 12 "What is your name? "
vt_type "Ann"
send_reports
vt_type " Lee"
vt_wait_row 13 "Ann Lee"
vt_key Enter
vt_wait_row 12 "Ann Lee? "
vt_type "y"
vt_wait_row 13 "                        5...Quit"
vt_type "2"

# The question, once its row is whole.
deadline=$((SECONDS + VT_TIMEOUT))
until row=$(vt_row 20) && [ "${row#"$question_lead"}" != "$row" ] && [ "${row: -1}" = "?" ]; do
    [ $SECONDS -ge $deadline ] && vt_fail "no question"
    sleep 0.05
done
state=${row#"$question_lead"}
state=${state%\?}
capital=${capitals[$state]:-}
[ -n "$capital" ] || vt_fail "no capital known for \"$state\""
vt_type "${capital:0:3}"
send_reports
vt_type "${capital:3}"
vt_wait_row 20 "$question_lead$state? $capital"
vt_key Enter
vt_wait_row 16 "$(panel 1 1 0)"

vt_key C-c
vt_expect_exit 255
vt_check_stty

# A report that reaches the game in two writes a few milliseconds apart is still
# swallowed whole. An ESC ] that no end follows (typed by hand, 300 letters behind it)
# is given up once the terminal falls silent: the keys after the pause are typed.
vt_start_game
vt_wait_row 12 "What is your name? "
vt_send_hex 1b 5d 30 3b 74 69 \; run-shell "sleep 0.005" \; send-keys -t "$VT_SESSION" -H 74 6c 65 07
vt_type "x"
vt_wait_row 13 "x"
# shellcheck disable=SC2046 # one argument a byte
vt_send_hex 1b 5d $(printf '61 %.0s' {1..300}) \; run-shell "sleep 0.3" \; send-keys -t "$VT_SESSION" -l gh
vt_wait_row 13 "xgh"
vt_key C-c
vt_expect_exit 255
vt_check_stty
echo "PASS"

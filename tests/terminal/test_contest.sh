#!/usr/bin/env bash
# The real binary in a terminal, its clock sped up: a whole game to the goal, a contest
# lost at its second question and the board back at level 0, the goal again, a won
# contest with its victory screen, then key 4 shows the game in the high scores. Slips on
# the way are shrugged off: a double Enter on the fiftieth answer with a terminal's
# report behind it, letters typed after it, and a key typed with the contest's last
# answer.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_answers.sh"

# The state asked on row 20, or nothing when row 20 holds no question.
state_asked() {
    local row
    row=$(vt_row 20)
    [ "${row#"$question_lead"}" != "$row" ] && [ "${row: -1}" = "?" ] || return 1
    row=${row#"$question_lead"}
    echo "${row%\?}"
}

# wait_row_and_question ROW TEXT: waits until ROW reads TEXT and row 20 holds a question,
# and prints the state asked about.
wait_row_and_question() {
    local state deadline=$((SECONDS + VT_TIMEOUT))
    while :; do
        if [ "$(vt_row "$1")" = "$2" ] && state=$(state_asked); then
            echo "$state"
            return 0
        fi
        [ $SECONDS -ge $deadline ] && vt_fail "no question with row $1 at \"$2\""
        if vt_in_pause "$pid"; then vt_move_on "$pid"; else sleep 0.02; fi
    done
}

# answer STATE [KEY...]: types the capital and Enter, and the KEYs in the same breath.
# With -H the keys are bytes in hex, sent with the Enter in one write.
answer() {
    local capital=${capitals[$1]:-}
    [ -n "$capital" ] || vt_fail "no capital known for \"$1\""
    vt_type "$capital"
    if [ "${2:-}" = -H ]; then vt_send_hex 0d "${@:3}"; else vt_key Enter "${@:2}"; fi
}

# play_to_goal RIGHT WRONG KEY...: right answers from level 0 to the goal, the counts so
# far given; the KEYs follow the fiftieth answer's Enter at once, landing in its verdict's
# pause. Then the goal: level 50, no marker, THUNDERGRUMBLES announced; a key goes on.
play_to_goal() {
    local level
    for level in $(seq 0 49); do
        state=$(wait_row_and_question 16 "$(panel $level $(($1 + level)) "$2")")
        if [ $level = 49 ]; then answer "$state" "${@:3}"; else answer "$state"; fi
    done
    vt_wait_moving "$pid" "the goal was not announced" eval '[ "$(vt_row 20)" = "$goal_announcement" ]'
    vt_expect_row 16 "$(panel 50 $(($1 + 50)) "$2")"
    vt_expect_row 24 ""
    vt_expect_colours 20 14 "$goal_announcement_fg" "$(printf '0%.0s' $(seq 61))"
    vt_type "y"
}

contest_title="                         T H U N D E R G R U M B L E S"
dots=$(printf '·%.0s' $(seq 50))

# The clock stands still: each verdict stays until the test moves the clock on, and keys
# typed with an answer land in its verdict's pause.
vt_start_held
vt_enter_menu "Ann Lee"
pid=$(vt_game_pid)
vt_type "2"
# The fiftieth answer's Enter comes twice, and then a title report (ESC ] 0 ; title BEL),
# as a terminal answers a query, in the same write: all of it is dropped at the goal.
hex() { printf '%s' "$1" | od -An -tx1; }
# shellcheck disable=SC2046 # one argument a byte
play_to_goal 0 0 -H 0d 1b 5d 30 3b $(hex title) 07

# The contest's screen, its first answer still to be typed: the second Enter was dropped: the title band, the box, the challenger, the progress and the track.
state=$(wait_row_and_question 14 "             Capital 1 of 50")
vt_expect_row 1 "$contest_title"
vt_expect_colours 1 1 "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE" \
    "4444444444444444444444444444444444444444444444444444444444444444444444444444444"
vt_expect_row 4 "       ╔$(printf '═%.0s' $(seq 64))╗"
vt_expect_row 10 "             Challenger: Ann Lee"
vt_expect_colours 10 26 "DDDDDDD" "0000000"
vt_expect_row 15 "             $dots"
vt_expect_row 18 "             THUNDERGRUMBLES towers over you !!"
vt_expect_colours 20 14 "55555555555555555555555" "00000000000000000000000"
[ "$(vt_cursor)" = "$((39 + ${#state})) 20" ] || vt_fail "cursor at $(vt_cursor)"

# One right answer, then a mistake: THUNDERGRUMBLES names the capital, blinking back to start.
answer "$state"
state=$(wait_row_and_question 14 "             Capital 2 of 50")
vt_expect_row 15 "             ■$(printf '·%.0s' $(seq 49))"
vt_type "Atlantis"
vt_key Enter
vt_wait_row 20 "             Wrong !! The capital of $state is ${capitals[$state]}."
vt_wait_row 21 "             Back to the start you go !!"
vt_expect_colours 21 14 "FFFFFFFFFFFFFFFFFFFFFFFFFFF" "AAAAAAAAAAAAAAAAAAAAAAAAAAA"

# The board again: level 0 and the marker at Start, the counts and the bar as at the goal.
wait_row_and_question 16 "$(panel 0 50 0)" >/dev/null
vt_expect_row 1 "           Veltrano"
vt_expect_row 15 "Ann Lee"
vt_expect_row 12 "$(printf '%32s>>>%5s%%  <<<' '' 100)"
vt_expect_colours 10 14 "$(printf '4%.0s' $(seq 51))" "$(printf '0%.0s' $(seq 51))"
vt_expect_row 24 "             ☻"
play_to_goal 50 0 Enter B o

# The second contest, its first answer not begun by the letters typed at the goal: every
# state asked once, all answered right, and a key typed with the last answer.
declare -A asked=()
for n in $(seq 1 50); do
    state=$(wait_row_and_question 14 "             Capital $n of 50")
    [ $n = 1 ] && { [ "$(vt_cursor)" = "$((39 + ${#state})) 20" ] || vt_fail "cursor at $(vt_cursor)"; }
    [ -z "${asked[$state]:-}" ] || vt_fail "\"$state\" asked twice in one contest"
    asked[$state]=1
    if [ $n = 50 ]; then answer "$state" x; else answer "$state"; fi
done
[ ${#asked[@]} = 50 ] || vt_fail "${#asked[@]} states asked, not 50"

# The victory screen stays, with the journey's figures and the one state missed: on the
# way 100 right answers, in two contests 51 right and the one wrong that lost the first.
vt_wait_moving "$pid" "no victory screen" eval 'vt_screen | grep -q "Press any key to return to the menu"'
# The game waits for a key with every byte typed taken: one taken too early would have
# taken the screen away by now.
vt_wait_until "the game did not come to wait for a key" vt_at_rest "$pid"
vt_wait_until "the game did not read all that was typed" vt_input_read
vt_expect_row 24 "                      Press any key to return to the menu"
vt_expect_row 4 "             THUNDERGRUMBLES is beaten !!"
vt_expect_row 6 "             Well done, Ann Lee !!"
row9=$(vt_row 9)
[[ "$row9" =~ ^"             Time taken:      "[0-9]+" min "[0-9]+" s"" "+"High-score rank: 1"$ ]] ||
    vt_fail "row 9 is \"$row9\""
# figures LEFT-LABEL LEFT-VALUE RIGHT-LABEL RIGHT-VALUE: labels at columns 16 and 48,
# values at 33 and 65.
figures() { printf '%15s%-17s%-15s%-17s%s' '' "$1" "$2" "$3" "$4"; }
vt_expect_row 10 "             On the way to the goal:         In the contests:"
vt_expect_row 11 "$(figures "Right answers:" 100 "Contests:" 2)"
vt_expect_row 12 "$(figures "Wrong answers:" 0 "Right answers:" 51)"
vt_expect_row 13 "$(figures "Answered right:" 100% "Wrong answers:" 1)"
vt_expect_row 15 "             The states you missed on the way, and their capitals:"
# The state stands in columns 14 to 28 and its capital from column 29; either may hold
# blanks ("New York", "Salt Lake City"), and a 14-letter state leaves only one before it.
missed=$(vt_row 16)
missed_state=$(sed -E 's/ +$//' <<<"${missed:13:15}")
missed_capital=${missed:28}
[ -n "$missed_state" ] && [ "${capitals[$missed_state]:-}" = "$missed_capital" ] ||
    vt_fail "row 16 is \"$missed\""
vt_expect_row 17 ""
vt_type " "

# Key 4: the won game in the high scores; a key there brings the menu back, and 5 quits.
vt_wait_row 10 "                        2...Play Game"
vt_type "4"
vt_wait_row 4 "                                  High Scores"
row8=$(vt_row 8)
[[ "$row8" =~ ^" 1.  Ann Lee"" "+"100     0 100% "" "+[0-9]+:[0-5][0-9]" "+"2"$ ]] ||
    vt_fail "row 8 is \"$row8\""
vt_expect_row 9 ""
vt_expect_row 24 "                      Press any key to return to the menu"
vt_key F1 # one key, though it comes as two codes: no game starts
vt_wait_row 10 "                        2...Play Game"
vt_type "5"
vt_expect_exit 0
vt_check_stty

echo "PASS"

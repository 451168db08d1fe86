#!/usr/bin/env bash
# The real binary seeds its questions from the time of day: two games started with the
# clock set to two different times are asked different first questions (opponent, prompt
# colour and state), where a seed that ignored the clock would ask the same.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_answers.sh"

# first_question TIME: a game whose clock stands at TIME ("YYYY-MM-DD hh:mm:ss", a file
# libfaketime reads), played to its first question; sets `asked` to the opponent row, the
# prompt's colour and the question row. (Not in a subshell: the harness counts its games.)
first_question() {
    local row19 deadline=$((SECONDS + VT_TIMEOUT))
    echo "$1" >"$VT_DIR/clock"
    vt_start_game --clock="$VT_DIR/clock"
    vt_enter_menu "Ann Lee"
    vt_type "2"
    until row20=$(vt_row 20) && [ "${row20#"$question_lead"}" != "$row20" ] &&
        [ "${row20: -1}" = "?" ]; do
        [ $SECONDS -ge $deadline ] && vt_fail "no first question at $1"
        sleep 0.05
    done
    row19=$(vt_colour_grid | sed -n 19p)
    asked="$(vt_row 18)|${row19:13:1}|$row20"
}

first_question "2026-01-01 10:00:00"
winter=$asked
first_question "2026-07-15 18:30:00"
summer=$asked
[ "$winter" != "$summer" ] || vt_fail "both games were asked the same first question: $winter"
echo "first questions: $winter and $summer"

echo "PASS"

#!/usr/bin/env bash
# The real binary in a terminal: a whole game from the menu to level 50 and the contest,
# answered by reading each question off the screen; the first answers, right and
# wrong, are followed on the score panel, the track marker and the percentage bar.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_answers.sh"

# wait_question LEVEL RIGHT WRONG: waits until the panel shows the counts of the
# answers so far and row 20 a question, and prints the state asked about.
wait_question() {
    local expected row deadline=$((SECONDS + VT_TIMEOUT))
    expected=$(panel "$1" "$2" "$3")
    while :; do
        row=$(vt_row 20)
        if [ "$(vt_row 16)" = "$expected" ] && [ "${row#"$question_lead"}" != "$row" ] &&
            [ "${row: -1}" = "?" ]; then
            row=${row#"$question_lead"}
            echo "${row%\?}"
            return 0
        fi
        [ $SECONDS -ge $deadline ] && vt_fail "no question with the panel at \"$expected\""
        if vt_in_pause "$pid"; then vt_move_on "$pid"; else sleep 0.05; fi
    done
}

# The bar on row 10 with RED red cells, and the number on row 12.
expect_bar() {
    local red=$1 number=$2 fg bg
    fg=$(printf '%*s' "$red" '' | tr ' ' 4)$(printf '%*s' $((51 - red)) '' | tr ' ' F)
    bg=$(printf '%*s' 51 '' | tr ' ' 0)
    vt_expect_row 10 "             $(printf '█%.0s' $(seq 51))"
    vt_expect_colours 10 14 "$fg" "$bg"
    vt_expect_row 12 "$(printf '%32s>>>%5s%%  <<<' '' "$number")"
}

# The marker at column 14 + LEVEL on row 24.
expect_marker() { vt_expect_row 24 "$(printf '%*s☻' $((13 + $1)) '')"; }

# The clock stands still: each verdict stays until the test moves the clock on.
vt_start_held
vt_enter_menu "Ann Lee"
pid=$(vt_game_pid)
vt_type "2"

# The fresh board: the name on row 15, level 0, no answers, the marker at the start.
state=$(wait_question 0 0 0)
vt_expect_row 1 "           Veltrano"
vt_expect_row 15 "Ann Lee"
vt_expect_colours 15 1 "DDDDDDD" "0000000"
vt_expect_row 22 "$(printf '%12sStart%44sGoal' '' '')"
expect_marker 0
expect_bar 1 0
row18=$(vt_row 18)
[ "${row18% sees you !!}" != "$row18" ] || vt_fail "row 18 is \"$row18\""
vt_expect_colours 18 14 "4" "0"
vt_expect_row 19 "             I will let you pass if you tell me..."
vt_expect_colours 20 14 "55555555555555555555555" "00000000000000000000000"
vt_expect_colours 20 37 "$(printf '%*s' ${#state} '' | tr ' ' E)5" \
    "$(printf '%*s' $((${#state} + 1)) '' | tr ' ' 0)"
[ "$(vt_cursor)" = "$((39 + ${#state})) 20" ] || vt_fail "cursor at $(vt_cursor)"

# The first answers, right, wrong, right, right: the answer echoes in white after "? ",
# the verdict stands on row 20, then panel, marker and bar follow.
plan=(R W R R)
bars=("51 100" "26 50" "34 67" "38 75")
level=0 right=0 wrong=0
for i in "${!plan[@]}"; do
    [ "$i" -gt 0 ] && state=$(wait_question $level $right $wrong)
    capital=${capitals[$state]:-}
    [ -n "$capital" ] || vt_fail "no capital known for \"$state\""
    if [ "${plan[$i]}" = R ]; then
        answer=$capital verdict="You may pass !!"
        right=$((right + 1)) level=$((level + 1))
    else
        answer="Atlantis" verdict="You are not going anywhere !!"
        wrong=$((wrong + 1))
        [ $level -gt 0 ] && level=$((level - 1))
    fi
    vt_type "$answer"
    vt_wait_row 20 "$question_lead$state? $answer"
    vt_expect_colours 20 $((39 + ${#state})) "$(printf '%*s' ${#answer} '' | tr ' ' F)" \
        "$(printf '%*s' ${#answer} '' | tr ' ' 0)"
    vt_key Enter
    vt_wait_row 20 "             $verdict"
    wait_question $level $right $wrong >/dev/null
    expect_marker $level
    read -r red number <<<"${bars[$i]}"
    expect_bar "$red" "$number"
done

# Right answers up to the goal: level 50, no marker, THUNDERGRUMBLES announced; after a
# key the contest begins (its own test plays it), and Ctrl-C ends the program there.
while [ $level -lt 50 ]; do
    state=$(wait_question $level $right $wrong)
    vt_type "${capitals[$state]}"
    vt_key Enter
    right=$((right + 1)) level=$((level + 1))
done
vt_wait_moving "$pid" "the goal was not announced" eval '[ "$(vt_row 20)" = "$goal_announcement" ]'
vt_expect_row 16 "$(panel 50 $right $wrong)"
vt_expect_row 18 ""
vt_expect_row 19 ""
vt_expect_row 24 ""
vt_expect_colours 20 14 "$goal_announcement_fg" "$(printf '0%.0s' $(seq 61))"
vt_type " "
vt_wait_moving "$pid" "the contest did not begin" eval '[ "$(vt_row 14)" = "             Capital 1 of 50" ]'
vt_expect_row 1 "                         T H U N D E R G R U M B L E S"
vt_key C-c
vt_expect_exit 255
vt_check_stty

echo "PASS"

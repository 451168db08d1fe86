#!/usr/bin/env bash
# The real binary in a terminal: menu key 1 paints the instructions over the menu and
# counts down, key 3 the same for the State Capitals; keys typed during a countdown
# wait for the menu, which acts on them as soon as the countdown is over. The game's
# clock stands still (a file libfaketime reads at every look) and the test moves it on
# one 3333 ms step at a time, so that every value of the counter is seen.
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

repeat() { printf "$1%.0s" $(seq "$2"); }
line() { repeat '─' "$1"; }
same() { printf '%*s' "$2" '' | tr ' ' "$1"; }

# expect_screen SCREEN ROW:TEXT...: the captured SCREEN has TEXT on each ROW given.
expect_screen() {
    local screen=$1 entry row text actual
    shift
    for entry in "$@"; do
        row=${entry%%:*} text=${entry#*:}
        text=$(printf '%s' "$text" | sed 's/ *$//')
        actual=$(printf '%s\n' "$screen" | sed -n "${row}p")
        [ "$actual" = "$text" ] || vt_fail "row $row is \"$actual\", not \"$text\""
    done
}

# expect_colours GRID ROW FROM FG BG: in the colour GRID (vt_colour_grid, captured
# once), the cells of ROW from column FROM on have the foreground digits FG and the
# background digits BG.
expect_colours() { vt_expect_colours_in "$@"; }

# The counter standing on ROW of SCREEN, e.g. "17" for "[17]".
counter_in() {
    printf '%s\n' "$1" | sed -n "${2}p" | grep -o '\[[0-9][0-9]\]' | tr -d '[]'
}

counter_is() { [ "$(counter_in "$(vt_screen)" "$1")" = "$2" ]; }

step_ms=3333
clock=$VT_DIR/clock
clock_ms=0
vt_set_clock "$clock" 0

# step: the clock moves on one step (and a millisecond, which the time libfaketime reads
# from the file may lose), and the game, woken (a resize that is none), looks.
step() {
    clock_ms=$((clock_ms + step_ms))
    vt_set_clock "$clock" $((clock_ms + 1))
    kill -s WINCH "$pid"
}

# follow_countdown ROW [TEXT TO TYPE]: from "[20]" on ROW, the clock moves on a step at
# a time and the counter must show each value in turn, 19 down to 01, with the screen
# held at each (TEXT, typed at 15, must not cut the countdown short); one more step
# ends it.
follow_countdown() {
    local row=$1 keys=${2:-} value
    for ((value = 19; value >= 1; value--)); do
        step
        vt_wait_until "the counter on row $row did not come to [$(printf '%02d' $value)]" \
            counter_is "$row" "$(printf '%02d' $value)"
        [ -n "$keys" ] && [ $value = 15 ] && vt_type "$keys"
    done
    step
}

vt_start_game --clock="$clock"
vt_enter_menu "Ann Lee"
pid=$(vt_game_pid)
notice=$(vt_row 2)

# ---- Instructions -------------------------------------------------------------------

vt_type "1"
vt_wait_for "Review the State Capitals first"
vt_wait_for "[20]"
screen=$(vt_screen)
grid=$(vt_colour_grid)
count=$(counter_in "$screen" 14)
[ -n "$count" ] || vt_fail "no counter on row 14"
[ "$count" = 20 ] || vt_fail "the countdown began at $count"
box() { printf '%13s│%-50s│' '' "$1"; }
expect_screen "$screen" \
    "1:           Veltrano" "2:$notice" "3:" "4:$(printf '%33sInstructions' '')" "5:" \
    "6:$(printf '%13s┌%s┐' '' "$(line 50)")" \
    "7:$(box "    Review the State Capitals first if you like")" \
    "8:$(box "because spelling and puctuation must be entered")" \
    "9:$(box "exactly as shown. Then play the game and try to")" \
    "10:$(box "reach the goal. When you reach the goal, Level 50,")" \
    "11:$(box "you will be strong enough to face THUNDERGRUMBLES")" \
    "12:$(box "in a head-to-head battle. THUNDERGRUMBLES will")" \
    "13:$(box "expect you to know every state capital. One")" \
    "14:$(box "mistake and he will send you back to start.  [$count]")" \
    "15:$(printf '%13s└%s┘' '' "$(line 50)")" \
    16: 17: 18: 19: 20: 21: 22: 23: 24: 25:
[ "$(vt_cursor)" = "64 14" ] || vt_fail "cursor at $(vt_cursor), not 64 14"
# The title still light cyan above a white heading; the box light cyan, its text white,
# all on black; the counter white.
expect_colours "$grid" 1 12 "BBBBBBBB" "00000000"
expect_colours "$grid" 4 1 "$(same F 45)" "$(same 0 45)"
expect_colours "$grid" 6 1 "$(same F 13)$(same B 52)" "$(same 0 65)"
expect_colours "$grid" 7 1 "$(same B 18)$(same F 46)B" "$(same 0 65)"
for row in 8 9 10 11 12 13 14; do
    expect_colours "$grid" $row 1 "$(same B 14)$(same F 50)B" "$(same 0 65)"
done
expect_colours "$grid" 15 1 "$(same B 65)" "$(same 0 65)"

# "3" typed during the countdown waits: the capitals follow once it is over.
follow_countdown 14 3

# ---- State Capitals -----------------------------------------------------------------

vt_wait_for "U.S. State Capitals"
vt_wait_for "[20]"
screen=$(vt_screen)
grid=$(vt_colour_grid)
count=$(counter_in "$screen" 21)
[ -n "$count" ] || vt_fail "no counter on row 21"
[ "$count" = 20 ] || vt_fail "the countdown began at $count"
pairs() { printf '%-13s%-11s│%-14s%-13s│%-14s%s' "$@"; }
expect_screen "$screen" \
    "1:$(printf '%29sU.S. State Capitals' '')" "2:$notice" \
    "3:Capital      State       Capital       State         Capital       State" \
    "4:$(line 24)┬$(line 27)┬$(line 26)" \
    "5:$(pairs Montgomery Alabama "Baton Rouge" Louisiana Columbus Ohio)" \
    "6:$(pairs Juneau Alaska Augusta Maine "Oklahoma City" Oklahoma)" \
    "7:$(pairs Phoenix Arizona Annapolis Maryland Salem Oregon)" \
    "8:$(pairs "Little Rock" Arkansas Boston Massachusetts Harrisburg Pennsylvania)" \
    "9:$(pairs Sacramento California Lansing Michigan Providence "Rhode Island")" \
    "10:$(pairs Denver Colorado "St. Paul" Minnesota Columbia "S. Carolina")" \
    "11:$(pairs Hartford Connecticut Jackson Mississippi Pierre "S. Dakota")" \
    "12:$(pairs Dover Delaware "Jefferson City" Missouri Nashville Tennessee)" \
    "13:$(pairs Tallahassee Florida Helena Montana Austin Texas)" \
    "14:$(pairs Atlanta Georgia Lincoln Nebraska "Salt Lake City" Utah)" \
    "15:$(pairs Honolulu Hawaii "Carson City" Nevada Montpelier Vermont)" \
    "16:$(pairs Boise Idaho Concord "New Hampshire" Richmond Virgina)" \
    "17:$(pairs Springfield Illinois Trenton "New Jersey" Olympia Washington)" \
    "18:$(pairs Indianapolis Indiana "Santa Fe" "New Mexico" Charleston "W. Virginia")" \
    "19:$(pairs "Des Moines" Iowa Albany "New York" Madison Wisconsin)" \
    "20:$(pairs Topeka Kansas Raleigh "N. Carolina" Cheyenne Wyoming)" \
    "21:$(printf '%-13s%-11s│%-14s%-13s│%21s[%s]' Frankfort Kentucky Bismarck "N. Dakota" '' "$count")" \
    "22:$(line 24)┴$(line 27)┴$(line 26)" \
    23: 24: 25:
[ "$(vt_cursor)" = "79 21" ] || vt_fail "cursor at $(vt_cursor), not 79 21"
# White on red across the title bar; grey headings and rules; white capitals, yellow
# states and grey separators on black; the counter white.
expect_colours "$grid" 1 1 "$(same F 79)" "$(same 4 79)"
expect_colours "$grid" 3 1 "$(same 7 72)" "$(same 0 72)"
expect_colours "$grid" 4 1 "$(same 7 79)" "$(same 0 79)"
expect_colours "$grid" 5 1 "$(same F 13)$(same E 11)7$(same F 14)$(same E 13)7$(same F 14)EEEE" \
    "$(same 0 71)"
expect_colours "$grid" 21 1 "$(same F 13)$(same E 11)7$(same F 14)$(same E 13)7" "$(same 0 53)"
expect_colours "$grid" 21 75 "FFFF" "0000"
expect_colours "$grid" 22 1 "$(same 7 79)" "$(same 0 79)"

# "5" typed during the countdown quits as soon as it is over, not before.
follow_countdown 21 5
vt_expect_exit 0
vt_check_stty

echo "PASS"

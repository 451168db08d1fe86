#!/usr/bin/env bash
# Resizing the terminal under a game: too small or of no size, a notice stands in for
# the screen; 80 x 25 again, the screen comes back cell for cell, colours and cursor
# included, as it does after Ctrl-L when something else wrote on it.
# Fifty resizes in two seconds, at a question and across a verdict's pause, leave
# the game running, its screen right and its CPU idle.
. "$(dirname "$0")/lib.sh"
vt_need python3 python3

# The window's whole picture: text, colours and cursor.
picture() {
    vt_screen
    vt_colour_grid
    vt_cursor
}

# expect_notice LINE...: the window shows these lines from the top, and nothing else.
expect_notice() {
    [ "$(vt_screen)" = "$(printf '%s\n' "$@")" ] ||
        vt_fail "the notice is not: $(printf '\n  %s' "$@")"
}

# wait_picture EXPECTED WHAT: until the window shows EXPECTED again.
wait_picture() {
    local deadline=$((SECONDS + VT_TIMEOUT))
    until [ "$(picture)" = "$1" ]; do
        if [ $SECONDS -ge $deadline ]; then
            diff <(printf '%s\n' "$1") <(picture) >&2
            vt_fail "the screen did not come back after $2"
        fi
        sleep 0.1
    done
}

# fifty_resizes: fifty sizes in two seconds, smaller and larger, the last 80 x 25.
fifty_resizes() {
    local sizes=("60 20" "100 30" "79 25" "80 24" "120 40" "40 10" "81 26" "80 25")
    local i
    for i in $(seq 0 48); do
        vt_resize ${sizes[$((i % ${#sizes[@]}))]}
        sleep 0.03
    done
    vt_resize 80 25
}

alive() { [ -e "/proc/$pid" ] || vt_fail "the game ended during the resizes"; }

# The game has read all that was typed and waits for more (ppoll): nothing is left in the
# tty's input queue.
keys_taken() {
    local call
    read -r call _ <"/proc/$pid/syscall" && [ "$call" = 271 ] &&
        [ "$(python3 -c 'import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
print(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, bytes(4)))[0])' "$tty")" = 0 ]
}

vt_start_game
vt_enter_menu "Al"
vt_type "2"
vt_wait_for "What is the capital of"
vt_type "Spr"
vt_wait_for "? Spr"
pid=$(vt_game_pid)
tty=$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_tty}')
before=$(picture)

# ---- Too small, then large enough again -----------------------------------------------

vt_resize 60 20
vt_wait_for "This one is 60 x 20."
expect_notice "Veltrano needs a terminal" "of at least 80 columns" "and 25 rows." "" \
    "This one is 60 x 20." "Make the window larger:" "the game goes on once it is."
# Keys typed while it shows were typed blind: none acts, Enter included.
vt_type "ingfield"
vt_key Enter
vt_wait_until "the game did not take the keys in" keys_taken
# Then no size at all (0 x 0, set on the tty behind tmux's back): the notice says how to
# set one, and nothing of the one before is left in it.
stty -F "$tty" rows 0 cols 0
vt_wait_for "This terminal reports no size."
expect_notice "This terminal reports no size." "Set it, for example with" "stty rows 25 cols 80" \
    "" "The game goes on once it is set."
vt_resize 80 25
wait_picture "$before" "60 x 20 and no size"
# The notice hid the cursor; the screen shows it again where the answer is typed.
[ "$(vt_tmux display-message -p -t "$VT_SESSION" '#{cursor_flag}')" = 1 ] ||
    vt_fail "the cursor stays hidden after the notice"

# ---- Written over, then Ctrl-L ----------------------------------------------------------

# Another program writes on the game's terminal, as wall and the ssh client do: the
# writing stays until Ctrl-L paints the whole screen again, and the key types nothing.
printf '\r\n\nBroadcast message from root@school (pts/0):\r\n\nThe lesson ends at ten\r\n' >"$tty"
vt_wait_for "Broadcast message from root@school"
vt_key C-l
wait_picture "$before" "Ctrl-L"

# ---- Fifty resizes at a question ------------------------------------------------------

fifty_resizes
alive
wait_picture "$before" "fifty resizes"
# Idle again: the signals' wake-ups are all taken, so the wait does not spin.
cpu_before=$(awk '{ print int($1 / 1000000) }' "/proc/$pid/schedstat")
sleep 2
cpu_idle=$(($(awk '{ print int($1 / 1000000) }' "/proc/$pid/schedstat") - cpu_before))
echo "CPU over two idle seconds after the resizes: $cpu_idle ms"
[ "$cpu_idle" -lt 200 ] || vt_fail "the game used $cpu_idle ms of CPU idling after the resizes"
# Still reading the answer, where it was.
vt_type "x"
vt_wait_for "? Sprx"

# ---- Fifty resizes across a verdict's pause --------------------------------------------

vt_key Enter
vt_wait_for "You are not going anywhere !!"
fifty_resizes
alive
vt_wait_row 16 "$(printf '%-24s%-24s%s' "Level: 0" "Right: 0" "Wrong: 1")"
vt_wait_for "What is the capital of"
# The board around the game's own rows is as it was before the answer.
after=$(vt_screen)
for row in 1 2 3 4 5 6 7 8 9 11 13 14 15 17 19 21 22 23 24 25; do
    [ "$(printf '%s\n' "$after" | sed -n "${row}p")" = "$(printf '%s\n' "$before" | sed -n "${row}p")" ] ||
        vt_fail "row $row changed across the resizes"
done
grid_before=$(printf '%s\n' "$before" | sed -n '26,50p')
grid_after=$(vt_colour_grid)
for row in 1 2 4 6 9 14 16 22; do
    [ "$(printf '%s\n' "$grid_after" | sed -n "${row}p")" = "$(printf '%s\n' "$grid_before" | sed -n "${row}p")" ] ||
        vt_fail "the colours of row $row changed across the resizes"
done
vt_type "Abc"
vt_wait_for "? Abc"

vt_key C-c
vt_expect_exit 255
vt_check_stty

echo "PASS"

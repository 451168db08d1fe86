#!/usr/bin/env bash
# The terminal stops reading in the middle of a full redraw: tmux is stopped with the
# tty's output queue all but full, so that the game's redraw goes out in part, waits,
# and goes on once tmux reads again. The screen must then be what it was, cell for cell.
. "$(dirname "$0")/lib.sh"
vt_need dd coreutils

picture() {
    vt_screen
    vt_colour_grid
    vt_cursor
}

# fill TTY BLOCK [BYTES]: writes NULs (which a terminal ignores) to TTY in BLOCK-sized
# writes, up to BYTES or until it takes no more, and prints how many it took.
fill() {
    dd if=/dev/zero of="$1" bs="$2" count="${3:-1000000}" iflag=count_bytes oflag=nonblock 2>&1 |
        sed -n 's/^\([0-9]*\) bytes.*/\1/p'
}

# A question, after the State Capitals redrawn whole (a resize that is none): the
# question's redraw is shorter, so that what lies past its end in the game's output
# buffer is not blank.
vt_start_game --faketime=20
vt_enter_menu "Al"
vt_type "3"
vt_wait_for "[20]"
kill -s WINCH "$(vt_game_pid)"
vt_wait_row 13 "                        5...Quit"
vt_type "2"
vt_wait_for "What is the capital of"
vt_type "Spr"
vt_wait_for "? Spr"
pid=$(vt_game_pid)
tty=$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_tty}')
before=$(picture)
server=$(vt_tmux display-message -p '#{pid}')

# How much of the queue small writes fill once large ones take no more (tmux stopped).
kill -s STOP "$server"
fill "$tty" 4096 >/dev/null
small=$(fill "$tty" 256)
kill -s CONT "$server"
[ "${small:-0}" -gt 256 ] || vt_fail "the tty's queue took $small bytes in small writes"

# What the game has written: to the terminal, and a byte to wake itself at each signal.
written() { sed -n 's/^wchar: //p' "/proc/$pid/io"; }
in_call() { read -r call _ <"/proc/$pid/syscall" && [ "$call" = "$1" ]; }

# stall: the queue filled but for a little room, then a full redraw (a resize that is
# none), with tmux stopped; true once the game has written part of the redraw and waits
# for room to write the rest (poll, not the wait for keys' ppoll), false when the redraw
# went out whole or not at all (the kernel moves the queue on in its own time, and may
# have made more room than the fill left, or tmux had not yet read the last one's NULs).
stall() {
    local before deadline=$((SECONDS + VT_TIMEOUT))
    kill -s STOP "$server"
    fill "$tty" 4096 >/dev/null
    fill "$tty" 256 $((small - 256)) >/dev/null
    before=$(written)
    kill -s WINCH "$pid"
    for (( ; ; )); do
        [ $SECONDS -ge $deadline ] && { kill -s CONT "$server"; vt_fail "the game did not wait for room"; }
        if in_call 7; then
            [ "$(written)" -gt $((before + 1)) ] && return 0
            break
        fi
        in_call 271 && [ "$(written)" -gt $((before + 1)) ] && break
        sleep 0.01
    done
    kill -s CONT "$server"
    # Back at rest: waiting for a key, tmux having read all (the NULs change nothing).
    vt_wait_until "the game did not finish its redraw" in_call 271
    return 1
}

for ((tries = 0; tries < 20; tries++)); do
    stall && break
done
[ $tries -lt 20 ] || vt_fail "the game's redraw never stalled part way"
kill -s CONT "$server"

# A key typed and taken back: its echo comes after the redraw, so once it shows, so has
# all of the redraw.
vt_type "x"
vt_wait_for "? Sprx"
vt_key BSpace
vt_wait_row 20 "$(printf '%s\n' "$before" | sed -n 20p)"
after=$(picture)
[ "$after" = "$before" ] || {
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2
    vt_fail "the screen is not as it was after the stalled redraw"
}
vt_key C-c
vt_expect_exit 255
vt_check_stty
echo "PASS"

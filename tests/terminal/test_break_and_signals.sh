#!/usr/bin/env bash
# Every way out that the player or the system can force, wherever the game stands:
# Ctrl-C at the name prompt, at the menu, in a countdown, at a question and in a
# verdict's pause ends it with status 255; SIGTERM, SIGHUP and SIGQUIT end it at once
# with 128 + the signal. Each leaves the tty's modes as they were.
. "$(dirname "$0")/lib.sh"

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

# reach PLACE: a fresh game, brought to PLACE and waiting there.
reach() {
    vt_start_game
    vt_wait_row 12 "What is your name? "
    [ "$1" = name ] && { vt_type "Half a na"; vt_wait_row 13 "Half a na"; return; }
    vt_type "Al"
    vt_key Enter
    vt_wait_row 12 "Al? "
    vt_type "y"
    vt_wait_row 13 "                        5...Quit"
    case "$1" in
    menu) ;;
    countdown)
        vt_type "1"
        vt_wait_for "[20]"
        ;;
    question | verdict)
        vt_type "2"
        vt_wait_for "What is the capital of"
        [ "$1" = question ] && { vt_type "Springf"; vt_wait_for "? Springf"; return; }
        vt_type "Nowhere"
        vt_key Enter
        # The verdict stands for three seconds: the signal comes well inside them.
        vt_wait_for "You are not going anywhere !!"
        ;;
    *) vt_fail "no such place: $1" ;;
    esac
}

# ---- Ctrl-C ------------------------------------------------------------------------------

for place in name menu countdown question verdict; do
    reach $place
    vt_key C-c
    vt_expect_exit 255
    vt_screen_all | grep -q '^\^C' || vt_fail "no ^C after the break at the $place"
    vt_check_stty
done

# ---- Signals ------------------------------------------------------------------------------

# The time from the signal to the process's end is shown; a game still there at the
# deadline has missed the signal (the figures under load are the benchmark's).
for place in name verdict countdown; do
    for signal in TERM:143 HUP:129 QUIT:131; do
        reach $place
        pid=$(vt_game_pid)
        sent=$(now_ms)
        kill -s "${signal%%:*}" "$pid"
        while [ -e "/proc/$pid" ] && [ $(($(now_ms) - sent)) -lt $((VT_TIMEOUT * 1000)) ]; do
            sleep 0.005
        done
        took=$(($(now_ms) - sent))
        [ -e "/proc/$pid" ] && vt_fail "SIG${signal%%:*} at the $place: still running after $took ms"
        echo "SIG${signal%%:*} at the $place: ended after $took ms"
        vt_expect_exit "${signal#*:}"
        vt_check_stty
    done
done

echo "PASS"

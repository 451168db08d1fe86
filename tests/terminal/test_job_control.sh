#!/usr/bin/env bash
# Job control under an interactive shell: SIGTSTP hands the terminal back and stops;
# SIGCONT from the shell's fg, however the stop came (SIGSTOP gives no warning), brings
# the game's modes back, measures the size again and repaints all, the too-small notice
# included, also when the window was resized while the shell had it.
. "$(dirname "$0")/lib.sh"

stopped() { case "$(ps -o stat= -p "$1")" in T*) return 0 ;; *) return 1 ;; esac; }
wait_stopped() {
    local deadline=$((SECONDS + VT_TIMEOUT))
    until stopped "$1"; do
        [ $SECONDS -ge $deadline ] && vt_fail "the game did not stop"
        sleep 0.02
    done
}
# expect_modes WORD...: stty -a of the game's tty shows each WORD (e.g. -icanon).
expect_modes() {
    local modes word
    modes=$(stty -F "$tty" -a)
    for word in "$@"; do
        [[ " $modes " =~ [[:space:]]$word[[:space:]] ]] || vt_fail "the tty is not $word: $modes"
    done
}
pane_flag() { vt_tmux display-message -p -t "$VT_SESSION" "#{$1}"; }

# from_shell: a fresh window with an interactive shell whose prompt records the last
# status and the tty's modes; the game runs there as a job. Waits for the name prompt
# and types "Al". $job is the game's process group, which signals go to as a shell
# sends them.
from_shell() {
    VT_RUNS=$((VT_RUNS + 1))
    VT_RUN="$VT_DIR/run$VT_RUNS"
    mkdir -p "$VT_RUN"
    [ -n "$VT_SESSION" ] && vt_tmux kill-session -t "$VT_SESSION" >/dev/null 2>&1
    VT_SESSION=vt$VT_RUNS
    # The modes first: once a status is there, the modes after it are whole.
    printf '%s\n' "PS1='$ '" \
        "PROMPT_COMMAND='status=\$?; stty -g >$VT_RUN/stty.now; echo \$status >>$VT_RUN/statuses'" \
        >"$VT_RUN/shellrc"
    vt_tmux new-session -d -s "$VT_SESSION" -x 80 -y 25 \
        "env HISTFILE=/dev/null bash --rcfile $VT_RUN/shellrc -i" ||
        vt_fail "tmux could not start a session"
    vt_wait_for "$"
    cp "$VT_RUN/stty.now" "$VT_RUN/stty.before"
    vt_type "env LANG=C.UTF-8 $(printf '%q' "$VELTRANO_BIN") 2>$VT_RUN/stderr"
    vt_key Enter
    vt_wait_row 12 "What is your name? "
    vt_type "Al"
    vt_wait_row 13 "Al"
    # The shell's child, not the newest process of that name: other tests run the same binary.
    pid=$(vt_game_pid)
    [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$VELTRANO_BIN")" ] ||
        vt_fail "the game's process was not found"
    tty=$(readlink "/proc/$pid/fd/0")
    job=-$(ps -o pgid= -p "$pid" | tr -d ' ')
}

# ends_with_break: Ctrl-C, status 255, the tty's modes as before the game.
ends_with_break() {
    vt_key C-c
    local deadline=$((SECONDS + VT_TIMEOUT))
    until [ "$(tail -n 1 "$VT_RUN/statuses")" = 255 ] && [ ! -e "/proc/$pid" ]; do
        [ $SECONDS -ge $deadline ] && vt_fail "the game did not end with status 255"
        sleep 0.05
    done
    cp "$VT_RUN/stty.now" "$VT_RUN/stty.after"
    vt_check_stty
}

# ---- SIGSTOP, then fg -----------------------------------------------------------------------

# The shell takes the terminal back in its own modes and writes on it; after fg the
# game's raw modes are back and its screen is whole.
from_shell
kill -s STOP -- "$job"
wait_stopped "$pid"
vt_wait_for "Stopped"
vt_type "fg"
vt_key Enter
vt_wait_row 13 "Al"
vt_expect_row 12 "What is your name? "
expect_modes -icanon -echo -isig
vt_type "x"
vt_wait_row 13 "Alx"
ends_with_break

# ---- SIGTSTP: the terminal as it was found while stopped ------------------------------------

from_shell
kill -s TSTP -- "$job"
wait_stopped "$pid"
vt_wait_for "Stopped"
[ "$(pane_flag alternate_on)" = 0 ] || vt_fail "stopped by SIGTSTP, still on the alternate screen"
[ "$(pane_flag cursor_flag)" = 1 ] || vt_fail "stopped by SIGTSTP, the cursor is hidden"
vt_type "fg"
vt_key Enter
vt_wait_row 13 "Al"
[ "$(pane_flag alternate_on)" = 1 ] || vt_fail "after fg, not on the alternate screen"
expect_modes -icanon -echo
vt_type "y"
vt_wait_row 13 "Aly"
ends_with_break

# ---- Resized while the shell had the terminal ------------------------------------------------

# sized "ROWS COLS": the terminal has that size.
sized() { [ "$(stty -F "$tty" size 2>/dev/null)" = "$1" ]; }

# The SIGWINCH goes to the shell, in the foreground then: only SIGCONT can tell the
# game to look at the size again.
from_shell
kill -s STOP -- "$job"
wait_stopped "$pid"
vt_wait_for "Stopped"
vt_resize 60 20
vt_wait_until "the terminal did not take its new size" sized "20 60"
vt_type "fg"
vt_key Enter
vt_wait_for "This one is 60 x 20."
kill -s STOP -- "$job"
wait_stopped "$pid"
vt_wait_for "Stopped"
vt_resize 80 25
vt_wait_until "the terminal did not take its new size" sized "25 80"
vt_type "fg"
vt_key Enter
vt_wait_row 13 "Al"
vt_expect_row 12 "What is your name? "
[ "$(vt_cursor)" = "3 13" ] || vt_fail "cursor at $(vt_cursor), not 3 13"
ends_with_break

echo "PASS"

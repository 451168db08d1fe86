#!/usr/bin/env bash
# Every signal that ends a process by default ends the game with the terminal handed
# back (modes as found, alternate screen left): the status is 128 + the
# signal, and a crash's signal still ends it as that signal. The break's "^C" is written
# once on every kind of terminal, and a break still ends a game whose terminal has
# stopped reading, a second one at once.
. "$(dirname "$0")/lib.sh"

pane_flag() { vt_tmux display-message -p -t "$VT_SESSION" "#{$1}"; }

# A wrapper in place of the binary, for what has to be set in the game's own shell.
game=$VELTRANO_BIN
wrap() {
    printf '#!/usr/bin/env bash\n%s\nexec %q "$@"\n' "$1" "$game" >"$VT_DIR/wrapped.sh"
    chmod +x "$VT_DIR/wrapped.sh"
    VELTRANO_BIN=$VT_DIR/wrapped.sh
}

to_name_prompt() {
    vt_start_game "$@"
    vt_wait_row 12 "What is your name? "
    vt_type "Al"
    vt_wait_row 13 "Al"
}

handed_back() {
    vt_check_stty
    [ "$(pane_flag alternate_on)" = 0 ] || vt_fail "$1: the alternate screen was not left"
}

# ---- Signals that end a process ----------------------------------------------------------

for signal in USR1 USR2 ALRM PIPE VTALRM PROF XCPU XFSZ PWR; do
    to_name_prompt
    kill -s "$signal" "$(vt_game_pid)"
    vt_expect_exit $((128 + $(kill -l "$signal"))) 3
    handed_back "SIG$signal"
done

# Crashes: no core files left about.
wrap "ulimit -c 0"
for signal in SEGV BUS FPE ILL ABRT; do
    to_name_prompt
    kill -s "$signal" "$(vt_game_pid)"
    vt_expect_exit $((128 + $(kill -l "$signal"))) 3
    handed_back "SIG$signal"
done
VELTRANO_BIN=$game

# ---- One "^C" on every kind of terminal, and nothing of the game's screen ---------------------

# Those without an alternate screen (the Linux console among them) are left cleared, in their
# own colours: no board under the shell's prompt, nothing blinking, only the "^C" on the top
# row (where tmux's "Pane is dead" line may have scrolled it away).
for term in tmux-256color vt100 linux ansi; do
    to_name_prompt "TERM=$term"
    vt_key C-c
    vt_expect_exit 255
    count=$(vt_screen_all | grep -o '\^C' | wc -l)
    [ "$count" = 1 ] || vt_fail "TERM=$term: \"^C\" written $count times"
    left=$(vt_screen | grep -v '^Pane is dead' | grep -v '^$')
    [ -z "$left" ] || [ "$left" = "^C" ] || vt_fail "TERM=$term: the game's screen is left: $left"
    ! vt_screen_escapes | grep -v '^Pane is dead' | grep -q $'\e\\[' ||
        vt_fail "TERM=$term: the screen left has attributes or colours"
    vt_check_stty
done

# ---- A terminal that stops reading --------------------------------------------------------

# tmux is stopped, and the game's full repaints (one a SIGWINCH) fill what the terminal
# can hold; then SIGINT, or SIGINT twice.
blocked_break() {
    to_name_prompt
    local pid server sent took
    pid=$(vt_game_pid)
    server=$(vt_tmux display-message -p '#{pid}')
    kill -s STOP "$server"
    for _ in $(seq 1 100); do
        kill -s WINCH "$pid"
        sleep 0.005
    done
    sleep 0.3
    sent=$SECONDS
    kill -s INT "$pid"
    [ "$1" = twice ] && { sleep 0.1; kill -s INT "$pid"; }
    while [ ! -s "$VT_RUN/status" ] && [ $((SECONDS - sent)) -lt $VT_TIMEOUT ]; do sleep 0.05; done
    kill -s CONT "$server"
    [ -s "$VT_RUN/status" ] || { kill -s KILL "$pid"; vt_fail "SIGINT did not end a game whose output is blocked"; }
}

blocked_break once
vt_expect_exit 255
vt_check_stty
blocked_break twice
vt_expect_exit 130
vt_check_stty

echo "PASS"

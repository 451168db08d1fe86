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
    vt_expect_exit $((128 + $(kill -l "$signal")))
    handed_back "SIG$signal"
done

# Crashes: no core files left about.
wrap "ulimit -c 0"
for signal in SEGV BUS FPE ILL ABRT; do
    to_name_prompt
    kill -s "$signal" "$(vt_game_pid)"
    vt_expect_exit $((128 + $(kill -l "$signal")))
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

# The game's clock stands still (a file libfaketime reads), so that the second of grace it
# gives a terminal that does not read runs out only when the test moves the clock on.
clock=$VT_DIR/clock
server=""
vt_set_clock "$clock" 0

# poll_timeout: the timeout of the poll the game stands in (-1 for none), or nothing when
# it is not in poll, e.g. not waiting for room to write.
poll_timeout() {
    local call timeout
    read -r call _ _ timeout _ <"/proc/$pid/syscall" && [ "$call" = 7 ] || return 0
    timeout=$((timeout))
    echo $((timeout > 2147483647 ? -1 : timeout))
}
waits_for_room() { [ "$(poll_timeout)" = "$1" ]; }
# pending SIGNAL: SIGNAL has been sent to the game and not yet taken.
pending() {
    local mask
    mask=$(sed -n 's/^ShdPnd:\t*//p' "/proc/$pid/status")
    (((0x$mask >> ($(kill -l "$1") - 1)) & 1))
}

# stopped_until WHAT COMMAND...: vt_wait_until while tmux is stopped, letting it go on
# before a failure shows its screen.
stopped_until() {
    local what=$1 deadline=$((SECONDS + VT_TIMEOUT))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && { kill -s CONT "$server"; vt_fail "$what"; }
        sleep 0.02
    done
}
not_pending() { ! pending "$1"; }

# tmux is stopped, and the game repaints in full (one a SIGWINCH) until what the terminal
# can hold is filled and it waits for room; then SIGINT, or SIGINT twice.
blocked_break() {
    local deadline=$((SECONDS + VT_TIMEOUT))
    vt_set_clock "$clock" 0
    to_name_prompt --clock="$clock"
    pid=$(vt_game_pid)
    server=$(vt_tmux display-message -p '#{pid}')
    kill -s STOP "$server"
    until waits_for_room -1; do
        [ $SECONDS -ge $deadline ] && { kill -s CONT "$server"; vt_fail "the game never waited for room"; }
        kill -s WINCH "$pid"
        sleep 0.005
    done
    kill -s INT "$pid"
    if [ "$1" = twice ]; then
        # The second comes once the first is taken (two before that would be one).
        stopped_until "the game did not take SIGINT" not_pending INT
        kill -s INT "$pid"
    else
        # The grace runs out once the game counts it from its start.
        stopped_until "the game did not give the terminal a grace" waits_for_room 1000
        vt_set_clock "$clock" 1001
    fi
    stopped_until "SIGINT did not end a game whose output is blocked" test -s "$VT_RUN/status"
    kill -s CONT "$server"
}

blocked_break once
vt_expect_exit 255
vt_check_stty
blocked_break twice
vt_expect_exit 130
vt_check_stty

echo "PASS"

#!/usr/bin/env bash
# Starting in a hostile environment: a damaged terminfo entry, an unknown terminal type
# (and one longer than any name), a terminal that reports no size and too little memory
# each get one line on stderr and status 1 before the terminal is touched; output post-processing (stty olcuc) set on
# the terminal does not reach the game's sequences, and is there again afterwards.
. "$(dirname "$0")/lib.sh"

command -v tic >/dev/null 2>&1 || vt_skip "tic (ncurses-bin) is not installed"
command -v script >/dev/null 2>&1 || vt_skip "script (util-linux) is not installed"

game=$VELTRANO_BIN
# A wrapper in place of the binary, for what has to be set in the game's own shell.
wrap() {
    printf '#!/usr/bin/env bash\n%s\n' "$1" >"$VT_DIR/wrapped.sh"
    chmod +x "$VT_DIR/wrapped.sh"
    VELTRANO_BIN=$VT_DIR/wrapped.sh
}

# refused WHAT PATTERN: the game ended with status 1 and one line on stderr matching
# PATTERN, nothing drawn, the tty's modes untouched.
refused() {
    vt_expect_exit 1
    [ "$(wc -l <"$VT_RUN/stderr")" = 1 ] && grep -q -- "$2" "$VT_RUN/stderr" ||
        vt_fail "$1: stderr is: $(cat "$VT_RUN/stderr")"
    echo "$1: $(cat "$VT_RUN/stderr")"
    [ -z "$(vt_screen_all | grep -v '^Pane is dead' | tr -d ' \n')" ] || vt_fail "$1: something was drawn"
    vt_check_stty
}

# ---- A damaged terminal description --------------------------------------------------------

# short FILE OFFSET: the little-endian 16-bit number there.
short() { od -An -t d2 -j "$2" -N 2 "$1" | tr -d ' '; }

# tmux-256color compiled afresh, then the offsets of its extended capabilities' names
# pointed far past their table: setupterm takes it, and a look-up of a name it does not
# have reads through the wild pointers.
infocmp -x tmux-256color >"$VT_DIR/tmux.src"
tic -x -o "$VT_DIR/damaged" "$VT_DIR/tmux.src" || vt_fail "tic could not compile tmux-256color"
entry=$(find "$VT_DIR/damaged" -type f -name tmux-256color)
magic=$(short "$entry" 0)
number_size=2
[ "$magic" = 542 ] && number_size=4 # the format with 32-bit numbers
at=$((12 + $(short "$entry" 2) + $(short "$entry" 4)))
at=$(((at + 1) / 2 * 2 + $(short "$entry" 6) * number_size + $(short "$entry" 8) * 2 + $(short "$entry" 10)))
at=$(((at + 1) / 2 * 2))
booleans=$(short "$entry" $at)
numbers=$(short "$entry" $((at + 2)))
strings=$(short "$entry" $((at + 4)))
[ "$booleans$numbers$strings" != 000 ] || vt_fail "tmux-256color has no extended capabilities to damage"
names=$(((at + 10 + booleans + 1) / 2 * 2 + numbers * number_size + strings * 2))
for ((i = 0; i < booleans + numbers + strings; i++)); do
    printf '\xf0\x7f' | dd of="$entry" bs=1 seek=$((names + 2 * i)) conv=notrunc status=none
done
vt_start_game "TERMINFO=$VT_DIR/damaged"
refused "damaged entry" "damaged"

# ---- A terminal type that is not known -----------------------------------------------------------

vt_start_game TERM=nonesuch
refused "unknown type" \
    "^veltrano: this terminal type is not known (check TERM; Debian's package ncurses-term has more types)$"
# Longer than any name ncurses takes, which it blames on the database.
vt_start_game "TERM=$(printf '%05000d' 0)"
refused "a type of 5,000 characters" "^veltrano: this terminal type is not known"

# ---- A terminal that reports no size ------------------------------------------------------------

# No size at all, or no width or no height of one.
for size in "rows 0 cols 0" "rows 25 cols 0" "rows 0 cols 80"; do
    wrap "stty $size; exec $(printf '%q' "$game")"
    vt_start_game
    refused "$size" "stty rows"
done
VELTRANO_BIN=$game

# ---- Too little memory -----------------------------------------------------------------------------

# From a limit too low to load the program's libraries up: every start either fails to
# load, says that memory ran out, or runs. Never a wrong reason, never a crash.
out_of_memory=0
for ((limit = 2000; limit <= 8000; limit += 20)); do
    TERM=tmux-256color LANG=C.UTF-8 LC_ALL= script -q -e -c \
        "stty rows 25 cols 80; exec timeout -s KILL 3 bash -c 'ulimit -c 0; ulimit -v $limit; exec $(printf '%q' "$game") 2>$VT_DIR/oom.err'" \
        "$VT_DIR/oom.out" </dev/null >/dev/null 2>&1
    status=$?
    if [ $status = 127 ]; then
        continue # the dynamic loader could not set the program up
    elif [ $status = 1 ] && grep -qx "veltrano: not enough memory to start" "$VT_DIR/oom.err"; then
        out_of_memory=$((out_of_memory + 1))
    elif [ $status = 137 ] && grep -q "What is your name?" "$VT_DIR/oom.out"; then
        echo "runs from a limit of $limit KiB; out of memory at $out_of_memory limits below"
        break
    else
        vt_fail "ulimit -v $limit: status $status, stderr: $(cat "$VT_DIR/oom.err")"
    fi
done
[ "$out_of_memory" -gt 0 ] || vt_fail "no limit gave the out-of-memory message"

# ---- Output post-processing on the terminal -------------------------------------------------------

# With olcuc every lower-case letter would go out upper-cased, escape sequences too.
wrap "stty olcuc; stty -g >$VT_DIR/olcuc.before
$(printf '%q' "$game"); status=\$?
stty -g >$VT_DIR/olcuc.after; stty -olcuc; exit \$status"
vt_start_game
vt_wait_row 12 "What is your name? "
vt_expect_row 1 "           Veltrano"
[ "$(vt_tmux display-message -p -t "$VT_SESSION" '#{alternate_on}')" = 1 ] ||
    vt_fail "with olcuc, the alternate screen was not entered"
vt_type "Al"
vt_key Enter
vt_wait_row 12 "Al? "
vt_key C-c
vt_expect_exit 255
cmp -s "$VT_DIR/olcuc.before" "$VT_DIR/olcuc.after" ||
    vt_fail "tty modes changed: $(cat "$VT_DIR/olcuc.before") -> $(cat "$VT_DIR/olcuc.after")"
vt_check_stty
VELTRANO_BIN=$game

echo "PASS"

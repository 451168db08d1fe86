#!/usr/bin/env bash
# Standard input or standard output not a terminal, the other one a real terminal:
# one clear line on stderr and status 1 at once (the deadline only catches a game that
# waits), nothing drawn, nothing sent to the output, the terminal's modes untouched.
. "$(dirname "$0")/lib.sh"

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

printf 'Al\r5' >"$VT_DIR/keys"
for case in "stdin=/dev/null" "stdin=$VT_DIR/keys" "stdout=$VT_DIR/out"; do
    : >"$VT_DIR/out"
    started=$(now_ms)
    vt_start_game "--$case"
    vt_expect_exit 1
    took=$(($(now_ms) - started))
    echo "--$case: status 1 after $took ms"
    [ "$(wc -l <"$VT_RUN/stderr")" = 1 ] && grep -q "terminal" "$VT_RUN/stderr" ||
        vt_fail "--$case: stderr is: $(cat "$VT_RUN/stderr")"
    echo "  stderr: $(cat "$VT_RUN/stderr")"
    [ ! -s "$VT_DIR/out" ] || vt_fail "--$case: something went to the output"
    # Nothing but the wrapper's end: no screen drawn, the tty's modes as they were.
    [ -z "$(vt_screen_all | grep -v '^Pane is dead' | tr -d ' \n')" ] ||
        vt_fail "--$case: something was drawn"
    vt_check_stty
done

echo "PASS"

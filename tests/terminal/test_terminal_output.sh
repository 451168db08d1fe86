#!/usr/bin/env bash
# What the game sends to a terminal, byte for byte, under script(1): a typed key's
# echo costs a few bytes, not a repaint; code page 437 glyphs go out as UTF-8; and
# a lone Esc is taken after a short delay, not ncurses' second.
. "$(dirname "$0")/lib.sh"

vt_need script util-linux

# session NAME INPUT...: runs the game on a fresh 80 x 25 pty, feeding it the
# INPUT steps ("sleep:SECONDS", or bytes as printf takes them), and keeps its output
# in $VT_DIR/NAME.out with script's timing in $VT_DIR/NAME.timing.
session() {
    local name=$1 step ended="$VT_DIR/$1.status"
    shift
    {
        for step in "$@"; do
            case "$step" in
            sleep:*) sleep "${step#sleep:}" ;;
            *) printf "$step" ;;
            esac
        done
        # The input stays open until the game has ended: its end would hang it up.
        local deadline=$((SECONDS + VT_TIMEOUT))
        until [ -s "$ended" ] || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
    } | TERM=xterm-256color LANG=C.UTF-8 LC_ALL='' script -q -e -T "$VT_DIR/$name.timing" \
        -O "$VT_DIR/$name.out" \
        -c "stty rows 25 cols 80; $(printf '%q' "$VELTRANO_BIN"); echo \$? >$(printf '%q' "$ended")" \
        >/dev/null 2>&1
    [ -s "$VT_DIR/$name.timing" ] || vt_fail "script recorded nothing for $name"
    [ -s "$ended" ] || vt_fail "the game did not end in $name"
    cat "$ended"
}

bytes_of() { awk '{ total += $2 } END { print total }' "$VT_DIR/$1.timing"; }

# ---- A one-cell change is a few bytes ------------------------------------------------

[ "$(session one sleep:1 'x' sleep:0.3 '\003')" = 255 ] || vt_fail "the break did not end the game"
ten=(sleep:1 'x')
for _ in 1 2 3 4 5 6 7 8 9 10; do ten+=(sleep:0.1 'y'); done
[ "$(session eleven "${ten[@]}" sleep:0.3 '\003')" = 255 ] || vt_fail "the break did not end the game"
per_key=$((($(bytes_of eleven) - $(bytes_of one)) / 10))
echo "bytes per echoed key: $per_key (whole start-up screen: $(bytes_of one))"
[ "$per_key" -gt 0 ] && [ "$per_key" -le 80 ] || vt_fail "an echoed key cost $per_key bytes"

# ---- Glyphs as UTF-8 ----------------------------------------------------------------------

session glyphs sleep:1 'é█' sleep:0.3 '\003' >/dev/null
for glyph in é █; do
    grep -qa "$glyph" "$VT_DIR/glyphs.out" || vt_fail "$glyph did not go out as UTF-8"
done
! grep -qa $'\x0e' "$VT_DIR/glyphs.out" || vt_fail "the alternate character set was used in UTF-8"

# ---- The escape delay ---------------------------------------------------------------------

# The name is confirmed by the key sent 0.5 s after it; the menu follows that key by
# about the escape delay when it is a lone Esc.
menu_gap() {
    session "$1" sleep:1 'A\r' sleep:0.5 "$2" sleep:0.5 '5' >/dev/null
    awk '$1 > 0.3 { n++; if (n == 2) print $1 }' "$VT_DIR/$1.timing"
}
plain=$(menu_gap plain 'y')
escape=$(menu_gap escape '\033')
delay_ms=$(awk -v a="$escape" -v b="$plain" 'BEGIN { printf "%d", (a - b) * 1000 }')
echo "escape delay: about $delay_ms ms"
# Well under ncurses' own second, with room for a busy machine.
[ "$delay_ms" -lt 500 ] || vt_fail "a lone Esc took $delay_ms ms more than another key"

echo "PASS"

#!/usr/bin/env bash
# The same screens on every kind of terminal: under tmux-256color and under screen
# (eight colours, bright foregrounds as bold), each in a UTF-8 and in the C locale,
# the menu, the State Capitals picture and the game's board read back with their
# PC colours and glyphs (line drawing and ASCII where the locale has no Unicode),
# and the break in the picture's countdown giving the terminal back. Debian's xterm, which
# says TERM=xterm (8 colours), gets its 256 colours where it tells what it is (XTERM_VERSION).
. "$(dirname "$0")/lib.sh"

same() { printf '%*s' "$2" '' | tr ' ' "$1"; }
rule() { printf '─%.0s' $(seq "$1"); }

# expect_glyph_row N TEXT: row N shows TEXT, line drawing as the glyphs it stands for.
expect_glyph_row() {
    local actual
    actual=$(vt_screen_glyphs | sed -n "${1}p")
    [ "$actual" = "$2" ] || vt_fail "row $1 shows \"$actual\", not \"$2\""
}

for term in tmux-256color screen; do
    for locale in C.UTF-8 C; do
        echo "== TERM=$term LANG=$locale"
        vt_start_game "TERM=$term" "LANG=$locale"
        vt_wait_row 12 "What is your name? "
        vt_type "Al"
        vt_key Enter
        vt_wait_row 12 "Al? "
        vt_type "y"

        # ---- The menu: light cyan title, dark grey notice, yellow digits, grey labels
        vt_wait_row 13 "                        5...Quit"
        vt_expect_row 1 "           Veltrano"
        grid=$(vt_colour_grid)
        vt_expect_colours_in "$grid" 1 12 "$(same B 8)" "$(same 0 8)"
        notice=$(vt_row 2)
        vt_expect_colours_in "$grid" 2 11 "$(same 8 $((${#notice} - 10)))" "$(same 0 $((${#notice} - 10)))"
        row=9
        for label in "...Instructions" "...Play Game" "...State Capitals" "...High Scores" \
            "...Quit"; do
            vt_expect_row $row "$(printf '%24s%d%s' '' $((row - 8)) "$label")"
            vt_expect_colours_in "$grid" $row 25 "E$(same 7 ${#label})" "0$(same 0 ${#label})"
            row=$((row + 1))
        done

        # ---- The State Capitals picture over it
        vt_type "3"
        vt_wait_for "[20]"
        grid=$(vt_colour_grid)
        expect_glyph_row 1 "$(printf '%29sU.S. State Capitals' '')"
        expect_glyph_row 4 "$(rule 24)┬$(rule 27)┬$(rule 26)"
        expect_glyph_row 5 "Montgomery   Alabama    │Baton Rouge   Louisiana    │Columbus      Ohio"
        expect_glyph_row 21 "Frankfort    Kentucky   │Bismarck      N. Dakota    │$(same ' ' 21)[20]"
        expect_glyph_row 22 "$(rule 24)┴$(rule 27)┴$(rule 26)"
        vt_expect_colours_in "$grid" 1 1 "$(same F 79)" "$(same 4 79)"
        vt_expect_colours_in "$grid" 4 1 "$(same 7 79)" "$(same 0 79)"
        vt_expect_colours_in "$grid" 5 1 "$(same F 13)$(same E 11)7$(same F 14)$(same E 13)7$(same F 14)EEEE" \
            "$(same 0 71)"
        vt_expect_colours_in "$grid" 21 75 "FFFF" "0000"

        # UTF-8: the true glyphs, never the alternate set. C: nothing but ASCII and the
        # line drawing of the alternate set. Neither shows a replacement character.
        raw=$(vt_screen_escapes)
        if [ "$locale" = C ]; then
            printf '%s' "$raw" | LC_ALL=C grep -q $'\x0e[qwxv]' ||
                vt_fail "no line drawing through the alternate set"
            ! printf '%s' "$raw" | LC_ALL=C grep -q $'[^\x0e\x0f\x1b -~]' ||
                vt_fail "a byte outside ASCII reached the screen"
        else
            ! printf '%s' "$raw" | LC_ALL=C grep -q $'\x0e' ||
                vt_fail "the alternate character set was used in UTF-8"
        fi
        ! printf '%s' "$raw" | grep -q '�' || vt_fail "a replacement character reached the screen"

        # ---- The break in the countdown: out at once, the terminal as it was
        vt_key C-c
        vt_expect_exit 255
        vt_screen_all | grep -q '^\^C' || vt_fail "no ^C after the break"
        vt_check_stty

        # ---- The game's board: its bands, the bar of blocks, the marker
        vt_start_game "TERM=$term" "LANG=$locale"
        vt_enter_menu "Al"
        vt_type "2"
        vt_wait_for "What is the capital of"
        grid=$(vt_colour_grid)
        vt_expect_colours_in "$grid" 1 1 "$(same F 79)" "$(same 5 79)"
        vt_expect_colours_in "$grid" 4 15 "E" "A"
        vt_expect_colours_in "$grid" 10 14 "4$(same F 50)" "$(same 0 51)"
        vt_expect_colours_in "$grid" 22 1 "$(same C 12)$(same F 67)" "$(same 6 79)"
        vt_expect_colours_in "$grid" 24 14 "A" "0"
        expect_glyph_row 10 "$(same ' ' 13)$(printf '█%.0s' $(seq 51))"
        marker=$(vt_screen_glyphs | sed -n 24p)
        marker=${marker:13}
        if [ "$locale" = C ]; then
            [ "$marker" = "@" ] || vt_fail "the marker shows as \"$marker\", not its stand-in @"
            ! vt_screen_escapes | LC_ALL=C grep -q $'[^\x0e\x0f\x1b -~]' ||
                vt_fail "a byte outside ASCII reached the board"
        else
            [ "$marker" = "☻" ] || vt_fail "the marker shows as \"$marker\", not ☻"
        fi
        vt_key C-c
        vt_expect_exit 255
        vt_check_stty
    done
done

# ---- TERM=xterm: 256 colours where XTERM_VERSION says it is xterm, 8 where not --------------

for version in "XTerm(379)" ""; do
    vt_start_game "TERM=xterm" "XTERM_VERSION=$version"
    vt_enter_menu "Al"
    vt_type "2"
    vt_wait_for "What is the capital of"
    track=$(vt_screen_escapes | sed -n 22p)
    if [ -n "$version" ]; then
        [[ $track == *"48;5;130m"* ]] || vt_fail "xterm: the brown band is not in 256 colours: $track"
    else
        [[ $track == *"43m"* && $track != *"48;5;"* ]] ||
            vt_fail "TERM=xterm alone: the brown band is not in 8 colours: $track"
    fi
    vt_key C-c
    vt_expect_exit 255
done

echo "PASS"

#!/usr/bin/env bash
# Characters beyond ASCII typed into the name: in UTF-8, code page 437's glyphs
# (⌂ among them) arrive as their bytes; in an ISO-8859-1 locale the terminal's
# single bytes arrive through the table the game builds from the locale.
. "$(dirname "$0")/lib.sh"

# UTF-8: each glyph echoes as typed.
typed="A£½°⌂éü▒B"
vt_start_game
vt_wait_row 12 "What is your name? "
vt_type "$typed"
vt_wait_row 13 "$typed"
vt_key Enter
vt_wait_row 12 "$typed? "
vt_key C-c
vt_expect_exit 255

# ISO-8859-1, from a locale made for the test. The terminal here shows UTF-8, so
# what the game echoes in Latin-1 cannot be read back; instead every character is
# followed by a Backspace, which takes back that character if it was typed and the
# letter before it if it was not. é £ ½ ÿ are in code page 437, ¤ ¾ and © are not.
command -v localedef >/dev/null 2>&1 || vt_skip "localedef is not installed"
localedef -i en_US -f ISO-8859-1 "$VT_DIR/en_US.ISO-8859-1" >/dev/null 2>&1 ||
    vt_skip "no ISO-8859-1 locale can be made (Debian's locales package)"
vt_start_game LOCPATH="$VT_DIR" LANG=en_US.ISO-8859-1
vt_wait_row 12 "What is your name? "
vt_tmux send-keys -t "$VT_SESSION" -H 41 e9 7f 42 a3 7f 43 bd 7f 44 ff 7f 45 58 a4 7f 59 be 7f
vt_key Enter
vt_wait_row 12 "ABCDE? "
# At the menu © (no glyph in code page 437) is no key at all: the 5 behind it quits at once.
vt_type "y"
vt_wait_row 13 "                        5...Quit"
vt_send_hex a9 35
vt_expect_exit 0
vt_check_stty
echo "PASS"

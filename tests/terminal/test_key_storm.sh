#!/usr/bin/env bash
# Whatever the player types, the game goes on: 2,000 random keys into a game
# (escape sequences whole and cut off, UTF-8 characters and fragments, overlong
# forms, control bytes, the odd Enter), a bracketed paste and a 5,000-character
# paste. Afterwards the game still answers, no byte of an escape sequence was
# echoed, nothing outside the game's rows and fields changed, and an answer's echo
# never went past its 126 characters. The clock runs at its own pace: a fast fake
# clock would shrink the escape wait too, and a sequence that reaches the game in
# two pieces under load would be taken as Esc and letters.
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

seed=${VT_STORM_SEED:-20261222}
RANDOM=$seed
echo "storm seed $seed (VT_STORM_SEED repeats a run)"

# ---- The keys ---------------------------------------------------------------------------

# Text is typed from lower-case letters and blanks only, so that any other ASCII
# character in an answer's echo can only have come out of an escape sequence.
letters=(61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 71 72 73 74 75 76 77 78 79 7a 20)
sequences=(
    "1b 5b 41" "1b 5b 42" "1b 5b 43" "1b 5b 44"                   # cursor keys
    "1b 4f 50" "1b 4f 53" "1b 4f 48"                              # F1, F4, Home in SS3 form
    "1b 5b 31 3b 35 43" "1b 5b 31 35 7e" "1b 5b 32 34 7e"         # Ctrl-Right, F5, F12
    "1b 5b 33 7e" "1b 5b 32 24" "1b 5b 5a" "1b 5b 5b 41"          # Delete, rxvt, Shift-Tab, Linux F1
    "1b 5b 32 30 30 7e" "1b 5b 32 30 31 7e"                       # paste markers
    "1b 5b 3c 30 3b 31 30 3b 35 4d" "1b 5b 3c 30 3b 31 30 3b 35 6d" # SGR mouse
    "1b 5b 4d 20 21 21"                                           # X10 mouse, three raw bytes
    "1b 5b 49" "1b 5b 4f"                                         # focus in and out
    "1b 5b 3f 31 3b 32 63" "1b 5b 32 35 3b 38 30 52"              # terminal replies
    "1b 5b 31 3b 32 3b 33 3b 34 3b 35 3b 36 3b 37 3b 38 3b 39 3b 31 30 48" # too many parameters
    "1b 78" "1b 51" "1b 31" "1b 2e"                               # Alt+key
)
utf8=("c3 a9" "c3 bc" "e2 96 88" "c3 9f" "e2 95 91")
fragments=(
    "c3" "e2 96" "f0 9f 98" "80" "bf" "9b" "c0" "c1" "f5" "fe" "ff" # cut and invalid bytes
    "c0 9b" "c1 9b" "e0 81 9b" "e0 80 bb" "f0 80 81 bb" "f0 80 80 b0" # overlong "[", ";", "0"
    "ed a0 80" "f4 90 80 80" "c2 9b" "c2 85"                      # surrogate, too high, C1 controls
)
# Every control byte but Ctrl-C (the break) and the two Enters, and DEL.
controls=(00 01 02 04 05 06 07 08 09 0b 0c 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 7f)

# pick LIST: one of the list's entries, into $key.
pick() {
    local -n list=$1
    key=${list[$((RANDOM % ${#list[@]}))]}
}

# random_key: one random key, as hex bytes, into $key (no subshells: 2,000 of them).
random_key() {
    local roll=$((RANDOM % 100)) bytes
    if [ $roll -lt 45 ]; then pick letters
    elif [ $roll -lt 65 ]; then pick sequences
    elif [ $roll -lt 75 ]; then # a sequence cut off after one or more of its bytes
        pick sequences
        read -r -a bytes <<<"$key"
        # Not after ESC O, which the next letter would make a key of the keypad ("o" /).
        [ "${bytes[1]}" = 4f ] && bytes=(1b 4f)
        key="${bytes[*]:0:$((1 + RANDOM % (${#bytes[@]} - 1)))}"
    elif [ $roll -lt 80 ]; then pick utf8
    elif [ $roll -lt 89 ]; then pick fragments
    elif [ $roll -lt 99 ]; then pick controls
    else key=0d
    fi
}

# send_hex_list HEX...: the bytes in as few tmux calls as the command line allows.
send_hex_list() {
    while [ $# -gt 0 ]; do
        vt_tmux send-keys -t "$VT_SESSION" -H "${@:1:2000}"
        shift $(($# < 2000 ? $# : 2000))
    done
}

# ---- The screen ---------------------------------------------------------------------------

# Row N of the screen padded to 80 cells.
padded_row() { printf '%-80s' "$(printf '%s\n' "$1" | sed -n "${2}p")"; }
grid_row() { printf '%s\n' "$1" | sed -n "${2}p"; }

# settle: waits until the game has taken in every key and sits at a question: it waits
# for a key with nothing typed left to read, the screen unchanged for four seconds
# (longer than a verdict's three-second pause).
settle() {
    local last="" now since=$SECONDS deadline=$((SECONDS + 300))
    while [ $((SECONDS - since)) -lt 4 ] || ! vt_at_rest "$pid" || ! vt_input_read; do
        [ -e "/proc/$pid" ] || vt_fail "the game ended"
        [ $SECONDS -ge $deadline ] && vt_fail "the game did not settle at a question"
        now=$(vt_screen)
        if [ "$now" != "$last" ] || ! printf '%s\n' "$now" | sed -n 20p | grep -q "What is the capital of"; then
            since=$SECONDS
        fi
        last=$now
        sleep 0.1
    done
}

# check_screen WHEN: nothing outside the game's rows and fields differs from the fresh
# board, the opponent and prompt rows are whole, and every cell that an answer's echo
# may have written holds a typed character or what the board had there.
check_screen() {
    local when=$1 screen grid row cells reference echo state rest i c
    screen=$(vt_screen)
    grid=$(vt_colour_grid)
    for row in 1 2 3 4 5 6 7 8 9 11 13 14 15 17 23 25; do
        [ "$(padded_row "$screen" $row)" = "$(padded_row "$board" $row)" ] ||
            vt_fail "$when: row $row changed"
        [ "$(grid_row "$grid" $row)" = "$(grid_row "$board_grid" $row)" ] ||
            vt_fail "$when: the colours of row $row changed"
    done
    [ "$(padded_row "$screen" 10)" = "$(padded_row "$board" 10)" ] || vt_fail "$when: the bar is broken"
    grid_row "$grid" 10 | grep -Eq '^.{13}4+F*\?*' || vt_fail "$when: the bar's colours are wrong"
    cells=$(padded_row "$screen" 12)
    reference=$(padded_row "$board" 12)
    [ "${cells:0:37}${cells:40}" = "${reference:0:37}${reference:40}" ] &&
        [[ "${cells:37:3}" =~ ^\ *[0-9]+$ ]] || vt_fail "$when: row 12 is \"$cells\""
    printf '%s\n' "$screen" | sed -n 16p |
        grep -Eq '^Level: [0-9]+ +Right: [0-9]+ +Wrong: [0-9]+$' || vt_fail "$when: the score panel is broken"
    printf '%s\n' "$screen" | sed -n 18p | grep -Eq '^ {13}[A-Z][A-Za-z ]+ sees you !!$' ||
        vt_fail "$when: the opponent row is broken"
    [ "$(printf '%s\n' "$screen" | sed -n 19p)" = "             I will let you pass if you tell me..." ] ||
        vt_fail "$when: the prompt row is broken"
    printf '%s\n' "$screen" | sed -n 24p | grep -Eq '^ {13,62}☻?$' || vt_fail "$when: the track is broken"
    cells=$(padded_row "$screen" 22)
    reference=$(padded_row "$board" 22)
    [ "${cells:18}" = "${reference:18}" ] &&
        [ "$(grid_row "$grid" 22 | cut -c19-80)" = "$(grid_row "$board_grid" 22 | cut -c19-80)" ] ||
        vt_fail "$when: an answer's echo went past column 18 of row 22:" \
            "$(grid_row "$grid" 22) against $(grid_row "$board_grid" 22)"

    # The echo: row 20 after the question, row 21, row 22 up to column 18.
    row=$(printf '%s\n' "$screen" | sed -n 20p)
    [[ "$row" =~ ^\ {13}What\ is\ the\ capital\ of\ [A-Z][A-Za-z\ ]+\?(\ |$) ]] ||
        vt_fail "$when: row 20 is \"$row\""
    echo=${row#*\?}$(padded_row "$screen" 21)
    for ((i = 0; i < 18; i++)); do
        c=${cells:$i:1}
        [ "$c" = "${reference:$i:1}" ] || echo+=$c
    done
    rest=${echo//[a-z ]/}
    ! printf '%s' "$rest" | LC_ALL=C grep -q '[!-~]' ||
        vt_fail "$when: an escape sequence's bytes were echoed: \"$rest\""
}

# ---- The game ----------------------------------------------------------------------------

vt_start_game
vt_enter_menu "Storm"
vt_type "2"
vt_wait_for "What is the capital of"
pid=$(vt_game_pid)
settle
board=$(vt_screen)
board_grid=$(vt_colour_grid)

# 2,000 keys in bursts of 1 to 400 keys; a short silence after each lets a sequence
# cut off at a burst's end time out.
keys=0
while [ $keys -lt 2000 ]; do
    burst=$((1 + RANDOM % 400))
    [ $((keys + burst)) -gt 2000 ] && burst=$((2000 - keys))
    hex=()
    for ((k = 0; k < burst; k++)); do
        random_key
        read -r -a bytes <<<"$key"
        hex+=("${bytes[@]}")
    done
    send_hex_list "${hex[@]}"
    keys=$((keys + burst))
    sleep 0.05
done
settle
check_screen "after 2,000 random keys"

# A bracketed paste of text, then 5,000 letters pasted at once.
paste=(1b 5b 32 30 30 7e)
for ((k = 0; k < 300; k++)); do
    pick letters
    paste+=("$key")
done
paste+=(1b 5b 32 30 31 7e)
send_hex_list "${paste[@]}"
settle
check_screen "after a bracketed paste"
# Esc empties the answer once the escape wait has passed in silence: only then the
# letters, which would otherwise make it Alt and a letter.
vt_key Escape
deadline=$((SECONDS + VT_TIMEOUT))
until [ -z "$(vt_row 21)" ] && vt_row 20 | grep -q '? *$'; do
    [ $SECONDS -ge $deadline ] && vt_fail "Esc did not empty the answer"
    sleep 0.05
done
long=$(tr -dc 'a-z' </dev/urandom | head -c 5000)
vt_type "$long"
settle
check_screen "after 5,000 letters"
# The answer holds exactly its first 126 letters: from after the question on row 20,
# all of row 21, and row 22 up to column 4 + the state's length.
row=$(vt_row 20)
state=${row#*capital of }
state=${state%%\?*}
echoed=$(printf '%s%s%s' "${row#*\? }" "$(padded_row "$(vt_screen)" 21)" \
    "$(padded_row "$(vt_screen)" 22 | cut -c1-$((4 + ${#state})))")
[ "$echoed" = "${long:0:126}" ] || vt_fail "the long answer's echo is \"$echoed\""

# ---- Still playing ------------------------------------------------------------------------

vt_key Enter
vt_wait_for "You are not going anywhere !!"
settle
check_screen "after the long answer"
vt_type "abc"
vt_wait_for "? abc"
vt_key C-c
vt_expect_exit 255
vt_check_stty

echo "PASS"

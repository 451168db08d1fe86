# Shared harness for the terminal tests of the real binary. Each test script gets
# a private tmux server with one 80 x 25 window; the game runs there from a small
# wrapper that records its exit status and the tty's modes before and after.
#
#   . "$(dirname "$0")/lib.sh"
#   vt_start_game                    # or: vt_start_game --faketime TERM=xterm ...
#   vt_wait_for "What is your name?"
#   vt_type "Ann"; vt_key Enter
#   vt_wait_row 12 "Ann? "
#   status=$(vt_wait_exit); vt_check_stty
#
# Failures print the screen and end the script with status 1; a missing tool is named
# and ends it with 77 (skipped), or with 1 under CI (CI=true) and in ./test
# (VELTRANO_REQUIRE_TOOLS=1), which install every tool first. VT_TERM picks the
# terminal type tmux offers (tmux-256color).

set -u

vt_skip() {
    if [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ]; then
        echo "FAIL: $* (a missing tool fails the run under CI and in ./test)" >&2
        exit 1
    fi
    echo "SKIP: $*"
    exit 77
}

vt_fail() {
    echo "FAIL: $*" >&2
    vt_show_screen >&2
    exit 1
}

# vt_need COMMAND PACKAGE: skips (or fails, as above) naming both when COMMAND is missing.
vt_need() { command -v "$1" >/dev/null 2>&1 || vt_skip "$1 is not installed (Debian package $2)"; }
vt_need tmux tmux
vt_need pgrep procps
vt_need ps procps
[ -n "${VELTRANO_BIN:-}" ] || { echo "FAIL: VELTRANO_BIN is not set" >&2; exit 1; }
[ -x "$VELTRANO_BIN" ] || { echo "FAIL: $VELTRANO_BIN is not executable" >&2; exit 1; }
VELTRANO_BIN=$(cd "$(dirname "$VELTRANO_BIN")" && pwd)/$(basename "$VELTRANO_BIN")

VT_DIR=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-tmux.XXXXXX")
VT_SOCKET="veltrano-$$"
VT_TERM=${VT_TERM:-tmux-256color}
VT_SESSION=""  # one session a game: vt1, vt2, ...
VT_RUN=""   # the current game's directory: status, stderr, stty.before, stty.after
VT_RUNS=0
# A last guard, never a measure: a test waits for the state it needs, and only a game
# that never gets there meets this, however loaded the machine is.
VT_TIMEOUT=${VT_TIMEOUT:-90}

unset TMUX TMUX_PANE

cat >"$VT_DIR/tmux.conf" <<CONF
set -g escape-time 0
set -g exit-empty off
set -g default-terminal "$VT_TERM"
set -g remain-on-exit on
set -g status off
CONF

vt_tmux() { tmux -u -L "$VT_SOCKET" -f "$VT_DIR/tmux.conf" "$@"; }

# libfaketime keeps a semaphore and a shared memory segment named after the process
# id, and leaves them behind when the process ends without its destructors (a signal,
# _exit); the next process with that id then fails to start ("shm_open failed: File
# exists"). vt_forget_faketime DIR: removes those of the faked game whose id DIR/game.pid
# holds, once it has ended.
vt_forget_faketime() {
    local pid
    pid=$(cat "$1/game.pid" 2>/dev/null) && [ -n "$pid" ] && [ ! -e "/proc/$pid" ] &&
        rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"
}

vt_cleanup() {
    local run pid tries
    vt_tmux kill-server >/dev/null 2>&1
    for run in "$VT_DIR"/run*; do
        # A game that the server's end hung up may take a moment to go.
        pid=$(cat "$run/game.pid" 2>/dev/null) || continue
        for ((tries = 0; tries < 40; tries++)); do
            [ -e "/proc/$pid" ] || break
            sleep 0.05
        done
        vt_forget_faketime "$run"
    done
    # VT_KEEP=1 keeps the folder (each run's stderr, status and modes) to look at afterwards.
    [ -n "${VT_KEEP:-}" ] || rm -rf "$VT_DIR"
}
trap vt_cleanup EXIT

# ---- Starting the game ------------------------------------------------------------

# An ELF file's class and machine, as hex bytes.
vt_elf_kind() { od -An -tx1 -j4 -N1 "$1" && od -An -tx1 -j18 -N2 "$1"; }

# The libfaketime library, for games whose clock should run fast: the one built for the
# game's architecture (a multiarch machine may have others, which the loader refuses).
vt_faketime_library() {
    local lib game
    game=$VELTRANO_BIN
    [ "$(od -An -c -j1 -N3 "$game" | tr -d ' ')" = ELF ] || game=$BASH # a wrapper script
    game=$(vt_elf_kind "$game") || return 1
    for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
        [ -e "$lib" ] && [ "$(vt_elf_kind "$lib")" = "$game" ] && { echo "$lib"; return 0; }
    done
    return 1
}

# vt_start_game [--faketime[=RATE]] [--clock=FILE] [--own-session] [--outlive-hangup]
#               [--stdin=FILE] [--stdout=FILE] [--arg=WORD ...] [NAME=VALUE ...]
# Starts the game in a fresh 80 x 25 window (ending any game before it). --faketime
# makes the game's clocks run RATE times fast (20 unless given); --clock stops them at
# the time FILE holds ("YYYY-MM-DD hh:mm:ss.mmm"), read afresh at every look, so that
# the test sets the time (vt_set_clock); --own-session runs
# it in a session of its own, so that the window is not its controlling terminal
# and closing it sends no SIGHUP; --outlive-hangup keeps the wrapper alive when the
# window goes, so that it still records the status and the CPU time; --stdin and
# --stdout take the game's input from, or send its output to, FILE instead of the
# window; each --arg=WORD is one word of the game's command line; NAME=VALUE pairs go
# into the game's environment only (LANG is C.UTF-8 unless one of them sets it).
# vt_game_cpu_ms tells the CPU time the game used.
vt_start_game() {
    local preload=() launcher=() words=() redirect="" hangup="" arg lib rate
    while [ $# -gt 0 ]; do
        case "$1" in
        --arg=*)
            words+=("${1#--arg=}")
            shift
            ;;
        --own-session)
            launcher=(setsid -w)
            shift
            ;;
        --outlive-hangup)
            hangup="trap '' HUP"
            shift
            ;;
        --stdin=* | --stdout=*)
            arg=${1#--std}
            redirect+=$([ "${arg%%=*}" = in ] && echo "<" || echo ">")$(printf '%q ' "${arg#*=}")
            shift
            ;;
        --faketime | --faketime=*)
            rate=20
            [ "$1" != "--faketime" ] && rate=${1#--faketime=}
            lib=$(vt_faketime_library) || vt_skip "libfaketime is not installed (Debian package libfaketime)"
            preload=("LD_PRELOAD=$lib" "FAKETIME=+0 x$rate")
            shift
            ;;
        --clock=*)
            lib=$(vt_faketime_library) || vt_skip "libfaketime is not installed (Debian package libfaketime)"
            preload=("LD_PRELOAD=$lib" "FAKETIME_TIMESTAMP_FILE=${1#--clock=}" "FAKETIME_NO_CACHE=1")
            shift
            ;;
        *) break ;;
        esac
    done
    VT_RUNS=$((VT_RUNS + 1))
    VT_RUN="$VT_DIR/run$VT_RUNS"
    mkdir -p "$VT_RUN"
    {
        echo "$hangup"
        echo 'stty -g >"$1/stty.before"'
        echo 'times >"$1/times.before"' # the children's CPU time so far: stty's
        for arg in "${launcher[@]}"; do printf '%q ' "$arg"; done
        # A faked game's process id, from a shell that becomes the game (env, then the game).
        [ ${#preload[@]} -gt 0 ] && printf '%s ' "sh -c 'echo \$\$ >\"\$0/game.pid\"; exec \"\$@\"' \"\$1\""
        printf 'env LANG=C.UTF-8 LC_ALL= '
        for arg in "${preload[@]}" "$@"; do printf '%q ' "$arg"; done
        printf '%q ' "$VELTRANO_BIN"
        for arg in "${words[@]}"; do printf '%q ' "$arg"; done
        printf '%s2>"$1/stderr"\n' "$redirect"
        echo 'status=$?'
        [ ${#preload[@]} -gt 0 ] && declare -f vt_forget_faketime && echo 'vt_forget_faketime "$1"'
        echo 'stty -g >"$1/stty.after" 2>/dev/null'
        echo 'times >"$1/times"' # the second line: the game's user and system time
        echo 'echo "$status" >"$1/status"'
        echo 'exit "$status"'
    } >"$VT_RUN/run.sh"
    [ -n "$VT_SESSION" ] && vt_tmux kill-session -t "$VT_SESSION" >/dev/null 2>&1
    VT_SESSION=vt$VT_RUNS
    vt_tmux new-session -d -s "$VT_SESSION" -x 80 -y 25 "bash $VT_RUN/run.sh $VT_RUN" ||
        vt_fail "tmux could not start a session"
}

# ---- Typing -------------------------------------------------------------------------

# Types text as it stands.
vt_type() { vt_tmux send-keys -t "$VT_SESSION" -l -- "$1"; }
# Presses named keys: Enter, Escape, C-c, Up, F1, BSpace, ...
vt_key() { vt_tmux send-keys -t "$VT_SESSION" "$@"; }
# Sends raw bytes, given as hex pairs ("1b 5b 41"), as the terminal would: in one
# write, so that a sequence never reaches the game in pieces.
vt_send_hex() { vt_tmux send-keys -t "$VT_SESSION" -H "$@"; }
vt_resize() { vt_tmux resize-window -t "$VT_SESSION" -x "$1" -y "$2"; }
# vt_set_clock FILE MS: a game started with --clock=FILE now reads the time as MS
# milliseconds after 2026-01-01 00:00:00 (within a day). The file is replaced whole, so
# that the game never reads it half written.
vt_set_clock() {
    printf '2026-01-01 %02d:%02d:%02d.%03d\n' $(($2 / 3600000)) $(($2 / 60000 % 60)) \
        $(($2 / 1000 % 60)) $(($2 % 1000)) >"$1.new" && mv -f "$1.new" "$1"
}

# ---- Looking ------------------------------------------------------------------------

# The window's text, one line a row (trailing blanks dropped).
vt_screen() { vt_tmux capture-pane -p -t "$VT_SESSION"; }
# The same with the colours and attributes as escape sequences.
vt_screen_escapes() { vt_tmux capture-pane -p -e -t "$VT_SESSION"; }
# The window's text with what has scrolled off above it: once the game has ended,
# tmux's "Pane is dead" line scrolls the top row away.
vt_screen_all() { vt_tmux capture-pane -p -S - -t "$VT_SESSION"; }
# The window's text as the terminal shows it: like vt_screen, but with the cells drawn
# through the alternate character set (line drawing where the locale has no Unicode)
# as the glyphs they stand for, instead of the set's letters that tmux stores.
vt_screen_glyphs() {
    vt_tmux capture-pane -p -e -t "$VT_SESSION" | LC_ALL=C.UTF-8 awk '
        BEGIN {
            n = split("j ┘ k ┐ l ┌ m └ n ┼ q ─ t ├ u ┤ v ┴ w ┬ x │ a ▒ 0 █ ~ · ` ◆", pairs, " ")
            for (i = 1; i < n; i += 2) acs[pairs[i]] = pairs[i + 1]
        }
        {
            line = $0; out = ""; alternate = 0
            while (line != "") {
                c = substr(line, 1, 1)
                if (c == "\033") { if (!sub(/^\033\[[0-9;]*m/, "", line)) line = substr(line, 2); continue }
                line = substr(line, 2)
                if (c == "\016") alternate = 1
                else if (c == "\017") alternate = 0
                else out = out ((alternate && c in acs) ? acs[c] : c)
            }
            sub(/ +$/, "", out)
            print out
        }'
}
# Row n (1-based) of the window's text.
vt_row() { vt_screen | sed -n "${1}p"; }
# The cursor as "x y", 1-based.
vt_cursor() { vt_tmux display-message -p -t "$VT_SESSION" '#{e|+:#{cursor_x},1} #{e|+:#{cursor_y},1}'; }

# ---- Colours ---------------------------------------------------------------------------

# tmux's colour numbers back to PC colours: the xterm-256 colours the game uses for
# the VGA palette, and the ANSI colours in their own order.
VT_PC_OF_256=([16]=0 [19]=1 [34]=2 [37]=3 [124]=4 [127]=5 [130]=6 [248]=7
    [240]=8 [63]=9 [83]=10 [87]=11 [203]=12 [207]=13 [227]=14 [231]=15)
VT_PC_OF_ANSI=(0 4 2 6 1 5 3 7)
VT_HEX=(0 1 2 3 4 5 6 7 8 9 A B C D E F)
VT_BLINKING=(A B C D E F G H)

# vt_colour_grid: one line a row, "FG|BG": FG the foreground of each of the 80 cells
# as a hex digit, BG its background 0-7, or A-H when the cell blinks; "?" where the
# cell has the terminal's default colour or one outside the palette, or was only
# erased (tmux does not show erased cells at a row's end at all). What does not show
# is not told: a blank's foreground is ".", and its background never blinks; a full
# block's background is "." (or "*" when it blinks). On 8-colour terminals bold counts
# as bright and dim light grey as dark grey.
vt_colour_grid() {
    local LC_ALL=C.UTF-8 line params code fg=-1 bg=-1 bold=0 dim=0 blink=0 f b
    local -a codes
    vt_tmux capture-pane -p -e -N -t "$VT_SESSION" | while IFS= read -r line; do
        local fgs="" bgs=""
        while [ -n "$line" ]; do
            if [ "${line:0:2}" = $'\e[' ]; then
                params=${line:2}
                params=${params%%m*}
                line=${line#*m}
                IFS=';' read -r -a codes <<<"${params:-0}"
                while [ ${#codes[@]} -gt 0 ]; do
                    code=${codes[0]}
                    codes=("${codes[@]:1}")
                    case "$code" in
                    0 | "") fg=-1 bg=-1 bold=0 dim=0 blink=0 ;;
                    1) bold=1 ;;
                    2) dim=1 ;;
                    5) blink=1 ;;
                    22) bold=0 dim=0 ;;
                    25) blink=0 ;;
                    3[0-7]) fg=${VT_PC_OF_ANSI[${code:1}]} ;;
                    9[0-7]) fg=$((VT_PC_OF_ANSI[${code:1}] + 8)) ;;
                    39) fg=-1 ;;
                    4[0-7]) bg=${VT_PC_OF_ANSI[${code:1}]} ;;
                    49) bg=-1 ;;
                    38 | 48)
                        if [ "${codes[0]:-}" = 5 ]; then
                            local pc=${VT_PC_OF_256[${codes[1]:-0}]:--1}
                            if [ "$code" = 38 ]; then fg=$pc; else bg=$pc; fi
                        fi
                        codes=("${codes[@]:2}")
                        ;;
                    esac
                done
            elif [ "${line:0:1}" = $'\x0e' ] || [ "${line:0:1}" = $'\x0f' ]; then
                line=${line:1} # the alternate character set in and out: no cell
            else
                c=${line:0:1}
                line=${line:1}
                f=$fg
                if [ "$f" -ge 0 ] && [ "$f" -lt 8 ]; then
                    [ $bold = 1 ] && f=$((f + 8))
                    [ $dim = 1 ] && [ "$f" = 7 ] && f=8
                fi
                if [ "$c" = " " ]; then fgs+="."
                elif [ "$f" -ge 0 ] && [ "$f" -lt 16 ]; then fgs+=${VT_HEX[$f]}
                else fgs+="?"; fi
                if [ "$bg" -lt 0 ] || [ "$bg" -gt 7 ]; then b="?"
                elif [ "$c" = "█" ]; then b=$([ $blink = 1 ] && echo "*" || echo ".")
                elif [ $blink = 1 ] && [ "$c" != " " ]; then b=${VT_BLINKING[$bg]}
                else b=$bg; fi
                bgs+=$b
            fi
        done
        # Cells the terminal only erased are not in the capture.
        while [ ${#fgs} -lt 80 ]; do fgs+="?" bgs+="?"; done
        echo "$fgs|$bgs"
    done
}

# vt_expect_colours ROW FROM FG BG: the cells of ROW from column FROM on have the
# foreground digits FG and the background digits BG (strings of equal length).
vt_expect_colours() { vt_expect_colours_in "$(vt_colour_grid)" "$@"; }

# vt_expect_colours_in GRID ROW FROM FG BG: the same in a grid captured before, for
# several checks of one screen.
vt_expect_colours_in() {
    local row=$2 from=$3 fg=$4 bg=$5 grid actual_fg actual_bg
    grid=$(printf '%s\n' "$1" | sed -n "${row}p")
    actual_fg=${grid%%|*}
    actual_bg=${grid#*|}
    actual_fg=${actual_fg:$((from - 1)):${#fg}}
    actual_bg=${actual_bg:$((from - 1)):${#bg}}
    vt_same_look "$fg|$bg" "$actual_fg|$actual_bg" ||
        vt_fail "row $row from column $from: expected colours $fg|$bg, got $actual_fg|$actual_bg"
}

# vt_same_look EXPECTED ACTUAL: two stretches of a colour grid ("FG|BG", as
# vt_colour_grid gives) look the same: what the actual cells do not show (".", "*")
# is not compared.
vt_same_look() {
    local efg=${1%%|*} ebg=${1#*|} afg=${2%%|*} abg=${2#*|} i e a
    [ ${#efg} = ${#afg} ] && [ ${#ebg} = ${#abg} ] || return 1
    for ((i = 0; i < ${#afg}; i++)); do
        a=${afg:i:1} e=${efg:i:1}
        [ "$a" = . ] || [ "$a" = "$e" ] || return 1
    done
    for ((i = 0; i < ${#abg}; i++)); do
        a=${abg:i:1} e=${ebg:i:1}
        # A blank's background, blinking or not.
        if [ "${afg:i:1}" = . ] && [[ $e == [A-H] ]]; then
            e=$(($(printf '%d' "'$e") - 65))
        fi
        case "$a" in
        .) [[ $e == [0-7?.] ]] || return 1 ;;
        '*') [[ $e == [A-H*] ]] || return 1 ;;
        *) [ "$a" = "$e" ] || return 1 ;;
        esac
    done
}

vt_show_screen() {
    echo "---- screen (row: text) ----"
    vt_screen 2>/dev/null | awk '{ printf "%2d|%s\n", NR, $0 }'
    echo "---- cursor $(vt_cursor 2>/dev/null) ----"
    if [ -n "$VT_RUN" ] && [ -s "$VT_RUN/stderr" ]; then
        echo "---- stderr ----"
        cat "$VT_RUN/stderr"
    fi
}

# vt_wait_for TEXT [SECONDS]: until the window shows TEXT somewhere (its trailing
# blanks aside, which no capture shows).
vt_wait_for() {
    local text deadline=$((SECONDS + ${2:-$VT_TIMEOUT}))
    text=$(printf '%s' "$1" | sed 's/ *$//')
    until vt_screen | grep -qF -- "$text"; do
        [ $SECONDS -ge $deadline ] && vt_fail "\"$text\" did not appear"
        sleep 0.05
    done
}

# vt_wait_until WHAT COMMAND...: until COMMAND succeeds; past the deadline the test
# fails with WHAT, the thing that did not happen.
vt_wait_until() {
    local what=$1 deadline=$((SECONDS + VT_TIMEOUT))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && vt_fail "$what"
        sleep 0.05
    done
}

# vt_wait_row N TEXT [SECONDS]: until row N reads exactly TEXT (trailing blanks aside).
vt_wait_row() {
    local row=$1 text=$2 deadline=$((SECONDS + ${3:-$VT_TIMEOUT}))
    text=$(printf '%s' "$text" | sed 's/ *$//')
    until [ "$(vt_row "$row")" = "$text" ]; do
        [ $SECONDS -ge $deadline ] &&
            vt_fail "row $row is \"$(vt_row "$row")\", not \"$text\""
        sleep 0.05
    done
}

# vt_enter_menu NAME: from the start-up screen, types NAME, accepts it and waits for
# the whole menu.
vt_enter_menu() {
    vt_wait_row 12 "What is your name? "
    vt_type "$1"
    vt_key Enter
    vt_wait_row 12 "$1? "
    vt_type "y"
    vt_wait_row 13 "                        5...Quit"
}

# vt_expect_row N TEXT: row N reads TEXT now.
vt_expect_row() {
    [ "$(vt_row "$1")" = "$(printf '%s' "$2" | sed 's/ *$//')" ] ||
        vt_fail "row $1 is \"$(vt_row "$1")\", not \"$2\""
}

# ---- The end of the game ---------------------------------------------------------------

vt_pane_dead() { [ "$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_dead}')" = 1 ]; }

# ---- Holding the game --------------------------------------------------------------------

# vt_input_queued: how many bytes typed in the window the game has not read yet (FIONREAD
# on the tty, 0x541B on Linux). Perl, as Debian always has it.
vt_input_queued() {
    perl -MFcntl -e 'sysopen(my $t, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or die "$ARGV[0]: $!\n";
        my $n = pack("L", 0); ioctl($t, 0x541B, $n) or die "FIONREAD: $!\n";
        print unpack("L", $n), "\n"' "$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_tty}')"
}
# vt_input_read: the game has read all that was typed.
vt_input_read() { [ "$(vt_input_queued)" = 0 ]; }

# A game on a clock that stands still (started with --clock=VT_CLOCK, vt_start_held) has
# its pauses end only when the test moves the clock on: what a pause shows stays until
# then, however loaded the machine is.
VT_CLOCK=""
# vt_start_held [ARG...]: vt_start_game on a clock of its own that stands at 0.
vt_start_held() {
    VT_CLOCK=$VT_DIR/clock
    vt_set_clock "$VT_CLOCK" 0
    echo 0 >"$VT_CLOCK.ms" # where it stands, kept in a file for the test's subshells too
    vt_start_game --clock="$VT_CLOCK" "$@"
}
# vt_ppoll_timeout PID: the timeout argument of the ppoll the game waits in ("0x0" for
# none: a wait for a key), or nothing when it is elsewhere.
vt_ppoll_timeout() {
    local call timeout
    read -r call _ _ timeout _ <"/proc/$1/syscall" 2>/dev/null || return 1
    case "$call" in
    271 | 414) echo "$timeout" ;; # ppoll (x86-64), ppoll_time64 (i386): the timeout's address
    # poll (i386, where the game waits in milliseconds): -1 waits for a key and nothing else.
    168) case "$timeout" in 0xffffffff) echo 0x0 ;; 0x0) echo 0x1 ;; *) echo "$timeout" ;; esac ;;
    *) return 1 ;;
    esac
}
# vt_in_pause PID: the game waits for its clock (a pause), keys or not.
vt_in_pause() { local t; t=$(vt_ppoll_timeout "$1") && [ -n "$t" ] && [ "$t" != 0x0 ]; }
# vt_at_rest PID: the game waits for a key and nothing else.
vt_at_rest() { [ "$(vt_ppoll_timeout "$1")" = 0x0 ]; }
vt_written() { sed -n 's/^wchar: //p' "/proc/$1/io"; }
# vt_move_on PID [MS]: the clock moves on MS (10 s unless given, past any pause), and
# the game, woken by a resize that is none, looks at it: back once it has redrawn.
vt_move_on() {
    local before ms
    ms=$(($(cat "$VT_CLOCK.ms") + ${2:-10000}))
    echo "$ms" >"$VT_CLOCK.ms"
    vt_set_clock "$VT_CLOCK" "$ms"
    before=$(vt_written "$1")
    kill -s WINCH "$1"
    # More than the byte the signal's handler writes to wake the game.
    vt_wait_until "the game did not wake on its clock" vt_wrote_more "$1" $((before + 1))
}
vt_wrote_more() { [ -e "/proc/$1" ] && [ "$(vt_written "$1")" -gt "$2" ] || [ ! -e "/proc/$1" ]; }
# vt_wait_moving PID WHAT COMMAND...: until COMMAND succeeds, moving the clock on through
# every pause the game comes to; past the deadline the test fails with WHAT.
vt_wait_moving() {
    local pid=$1 what=$2 deadline=$((SECONDS + VT_TIMEOUT))
    shift 2
    until "$@"; do
        [ $SECONDS -ge $deadline ] && vt_fail "$what"
        if vt_in_pause "$pid"; then vt_move_on "$pid"; else sleep 0.02; fi
    done
}

# vt_at_clock PID: the game stands at a look at a clock that is a named pipe with no
# writer (a game started with --clock=FIFO), and stays there until the test writes.
vt_at_clock() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = wait_for_partner ]; }

# vt_wait_exit [SECONDS]: waits for the game to end and prints its exit status.
# The status comes from the wrapper (tmux is sometimes slow to collect it); the
# pane's end means tmux has also taken in the last of the game's output.
vt_wait_exit() {
    local deadline=$((SECONDS + ${1:-$VT_TIMEOUT}))
    until [ -s "$VT_RUN/status" ] && vt_pane_dead; do
        [ $SECONDS -ge $deadline ] && vt_fail "the game did not end"
        sleep 0.05
    done
    cat "$VT_RUN/status"
}

# vt_expect_exit STATUS [SECONDS]
vt_expect_exit() {
    local status
    status=$(vt_wait_exit "${2:-$VT_TIMEOUT}") || exit 1
    [ "$status" = "$1" ] || vt_fail "exit status $status, not $1"
}

# The game gave the tty back with the modes it found.
vt_check_stty() {
    [ -s "$VT_RUN/stty.before" ] && [ -s "$VT_RUN/stty.after" ] ||
        vt_fail "the tty's modes were not recorded"
    cmp -s "$VT_RUN/stty.before" "$VT_RUN/stty.after" ||
        vt_fail "tty modes changed: $(cat "$VT_RUN/stty.before") -> $(cat "$VT_RUN/stty.after")"
}

# The user and system CPU time the last game used, in whole milliseconds, once it has
# ended: what the wrapper's children used in all, less what stty used before the game.
vt_game_cpu_ms() {
    [ -s "$VT_RUN/times" ] || vt_fail "the game's CPU time was not recorded"
    cat "$VT_RUN/times.before" "$VT_RUN/times" | tr 'ms' '  ' |
        awk '{ ms[NR] = (($1 + $3) * 60 + $2 + $4) * 1000 } END { printf "%d\n", ms[4] - ms[2] + 0.5 }'
}

# The game's process id while it runs.
vt_game_pid() {
    local pid child
    pid=$(vt_tmux display-message -p -t "$VT_SESSION" '#{pane_pid}')
    while child=$(pgrep -P "$pid" | head -n 1) && [ -n "$child" ]; do pid=$child; done
    echo "$pid"
}

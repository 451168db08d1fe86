#!/usr/bin/env bash
# The terminal dies under a running game: its pane is killed while the game waits
# for an answer, in a verdict's pause or in a countdown, with the hang-up signal
# that comes with it or (in a session of its own) without, or while it is stopped.
# The game must be gone at once (the deadline only catches a game that stays), having
# used no more than a few milliseconds of CPU on the way: no spinning on a terminal
# that is not there.
. "$(dirname "$0")/lib.sh"

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
# The CPU time a process has used so far, in microseconds.
cpu_us() { awk '{ printf "%d\n", $1 / 1000 }' "/proc/$1/schedstat"; }

max_cpu_ms=6

# reach PLACE [START OPTIONS]: a fresh game waiting at PLACE.
reach() {
    local place=$1
    shift
    vt_start_game --outlive-hangup "$@"
    vt_enter_menu "Al"
    if [ "$place" = countdown ]; then
        vt_type "3"
        vt_wait_for "[20]"
        return
    fi
    vt_type "2"
    vt_wait_for "What is the capital of"
    if [ "$place" = verdict ]; then
        vt_type "Nowhere"
        vt_key Enter
        vt_wait_for "You are not going anywhere !!"
    fi
}

for session in shared own; do
    for place in question verdict countdown; do
        options=()
        [ $session = own ] && options=(--own-session)
        reach $place "${options[@]}"
        pid=$(vt_game_pid)
        before=$(cpu_us "$pid")
        killed=$(now_ms)
        vt_tmux kill-pane -t "$VT_SESSION"
        while [ -e "/proc/$pid" ] && [ $(($(now_ms) - killed)) -lt $((VT_TIMEOUT * 1000)) ]; do
            sleep 0.005
        done
        took=$(($(now_ms) - killed))
        if [ -e "/proc/$pid" ]; then
            kill -s KILL "$pid"
            vt_fail "the game outlived its terminal ($session session, $place)"
        fi
        # The wrapper outlives the pane and writes the game's total CPU time.
        deadline=$((SECONDS + VT_TIMEOUT))
        until [ -s "$VT_RUN/status" ]; do
            [ $SECONDS -ge $deadline ] && vt_fail "the wrapper recorded no end"
            sleep 0.02
        done
        after_ms=$(vt_game_cpu_ms) || exit 1
        spent=$((after_ms - before / 1000))
        echo "pane killed ($session session, $place): gone after $took ms," \
            "status $(cat "$VT_RUN/status"), about $spent ms of CPU on the way out"
        [ "$spent" -le $max_cpu_ms ] || vt_fail "the game used $spent ms of CPU after its terminal died"
    done
done

# The terminal dies while the game is stopped (SIGSTOP, no warning), in a session of its
# own: the SIGCONT that follows finds no terminal to set the modes of, and ends the game.
vt_start_game --outlive-hangup --own-session
vt_wait_row 12 "What is your name? "
pid=$(vt_game_pid)
kill -s STOP "$pid"
vt_tmux kill-pane -t "$VT_SESSION"
kill -s CONT "$pid"
deadline=$((SECONDS + VT_TIMEOUT))
while [ -e "/proc/$pid" ] && [ $SECONDS -lt $deadline ]; do sleep 0.02; done
if [ -e "/proc/$pid" ]; then
    kill -s KILL "$pid"
    vt_fail "the game outlived its terminal after SIGCONT"
fi
echo "continued after its terminal died: status $(cat "$VT_RUN/status" 2>/dev/null)"

echo "PASS"

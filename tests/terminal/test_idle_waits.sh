#!/usr/bin/env bash
# The game waits for its deadlines without spinning: through a countdown, whose steps
# are about three seconds apart, it uses next to no CPU. (A wait that lost its fraction
# of a second, as the C library's ppoll does in a fortified 32-bit build with 64-bit
# time, would spin through the rest of every step.) The game's clock is the real one.
. "$(dirname "$0")/lib.sh"

vt_start_game
vt_enter_menu "Ann"
vt_type "1"
vt_wait_for "Review the State Capitals first"
vt_wait_for "["
pid=$(vt_game_pid)
cpu_ms() { awk '{ print int($1 / 1000000) }' "/proc/$pid/schedstat"; }
before=$(cpu_ms)
sleep 4
spent=$(($(cpu_ms) - before))
echo "CPU over four seconds of the countdown: $spent ms"
# A spinning game uses a second or more of the four even on a busy machine; an idle one
# a few milliseconds for its repaints.
[ "$spent" -lt 100 ] || vt_fail "the game used $spent ms of CPU waiting through a countdown"
vt_key C-c
vt_expect_exit 255
vt_check_stty
echo "PASS"

#!/usr/bin/env bash
# The real binary with --class against a stand-in for the class server (a seqpacket
# receiver that keeps and acks): a game's messages arrive as it is played, the break
# included; a server absent at the start, or gone for a while, gets everything once it
# is there; and the game plays as ever without a server, and opens no socket without --class.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/game_answers.sh"
vt_need python3 python3

RECEIVER_PIDS=()
trap 'for pid in "${RECEIVER_PIDS[@]}"; do kill "$pid" 2>/dev/null; done; vt_cleanup' EXIT

# start_receiver SOCKET LOG: the stand-in listening on SOCKET, keeping to LOG.
start_receiver() {
    rm -f "$2.ready"
    python3 "$(dirname "$0")/class_receiver.py" "$1" "$2" 2>>"$VT_DIR/receiver.stderr" &
    RECEIVER_PIDS+=($!)
    RECEIVER=$!
    vt_wait_until "the receiver listens on $1" test -e "$2.ready"
}

stop_receiver() {
    kill "$RECEIVER"
    wait "$RECEIVER" 2>/dev/null
}

lines_of() { [ -e "$1" ] && wc -l <"$1" || echo 0; }
has_lines() { [ "$(lines_of "$1")" -ge "$2" ]; }

# answer LEVEL RIGHT WRONG right|wrong: once the panel shows those counts and a question
# stands, answers it; prints what was typed.
answer() {
    local expected row typed
    expected=$(panel "$1" "$2" "$3")
    vt_wait_until "a question with the panel at \"$expected\"" question_at "$expected"
    row=$(vt_row 20)
    row=${row#"$question_lead"}
    typed=${capitals[${row%\?}]}
    [ "$4" = wrong ] && typed="Pierr"
    vt_type "$typed"
    vt_key Enter
}
question_at() {
    local row
    row=$(vt_row 20)
    [ "$(vt_row 16)" = "$1" ] && [ "${row#"$question_lead"}" != "$row" ] && [ "${row: -1}" = "?" ]
}

# sockets_of_game: how many sockets the running game holds open.
sockets_of_game() {
    local pid
    pid=$(cat "$VT_RUN/game.pid")
    find "/proc/$pid/fd" -lname 'socket:*' 2>/dev/null | wc -l
}

# check_log LOG NAME FROM SHAPE: the log holds one game's messages, seq 1 on, each once,
# of SHAPE (s start, A/a a right or wrong answer, B the end by a break), with the levels
# that follow from the answers and the right verdicts.
check_log() {
    python3 - "$@" <<'PY' || vt_fail "the record in $1 is not as expected: $(cat "$1")"
import json, sys
log, name, origin, shape = sys.argv[1:]
capitals = {}
messages = [json.loads(line) for line in open(log)]
got = ""
level = 0
for i, m in enumerate(messages):
    assert m["v"] == 1 and m["seq"] == i + 1, m
    assert m["game"] == messages[0]["game"] and len(m["game"]) == 32, m
    assert m["at"] > 1_700_000_000_000, m
    if m["type"] == "start":
        assert m["name"] == name and m["from"] == origin, m
        got += "s"
    elif m["type"] == "answer":
        level = level + 1 if m["right"] else max(level - 1, 0)
        assert m["level"] == level and m["contest"] is False and m["ms"] >= 0, m
        assert m["right"] == (m["answer"] != "Pierr"), m
        got += "A" if m["right"] else "a"
    elif m["type"] == "end":
        got += "B" if m["how"] == "break" else "E"
assert got == shape, got
PY
}

# ---- A game with the server there, to its break ------------------------------------------

sock="$VT_DIR/a.sock"
log="$VT_DIR/a.log"
name="Robert'); DROP TABLE games;--"
start_receiver "$sock" "$log"
vt_start_game --faketime=10 --arg=--class --arg="$sock" SSH_CONNECTION="192.0.2.7 50522 192.0.2.1 22"
vt_enter_menu "$name"
vt_type 2
answer 0 0 0 right
answer 1 1 0 wrong
answer 0 1 1 right
vt_wait_until "the start and three answers in the record" has_lines "$log" 4
check_log "$log" "$name" 192.0.2.7 sAaA
[ "$(sockets_of_game)" -ge 1 ] || vt_fail "the game holds no socket to the server"
vt_wait_until "the fourth question" question_at "$(panel 1 2 1)"
vt_key C-c
vt_expect_exit 255
vt_wait_until "the break in the record" has_lines "$log" 5
check_log "$log" "$name" 192.0.2.7 sAaAB

# ---- The server absent at the start, then there, then gone a while ------------------------

sock="$VT_DIR/b.sock"
log="$VT_DIR/b.log"
vt_start_game --faketime=10 --arg=--class="$sock"
vt_enter_menu "Ann Lee"
vt_type 2
# The game plays as ever: each verdict, its counts and the next question come.
answer 0 0 0 right
answer 1 1 0 right
answer 2 2 0 wrong
vt_wait_until "the fourth question" question_at "$(panel 1 2 1)"
[ "$(lines_of "$log")" = 0 ] || vt_fail "a record without a server"
start_receiver "$sock" "$log"
# The game tries again about once a second of its clock while it waits for the answer.
vt_wait_until "what was played before the server came" has_lines "$log" 4
check_log "$log" "Ann Lee" "" sAAa
stop_receiver
answer 1 2 1 right
vt_wait_until "the fifth question" question_at "$(panel 2 3 1)"
start_receiver "$sock" "$log"
vt_wait_until "the answer given while the server was gone" has_lines "$log" 5
answer 2 3 1 wrong
vt_wait_until "the answer given with the server back" has_lines "$log" 6
check_log "$log" "Ann Lee" "" sAAaAa
vt_key C-c
vt_expect_exit 255
vt_wait_until "the break in the record" has_lines "$log" 7
check_log "$log" "Ann Lee" "" sAAaAaB

# ---- Without --class: no socket at all ------------------------------------------------------

vt_start_game --faketime=10
vt_enter_menu "Ann Lee"
vt_type 2
answer 0 0 0 right
vt_wait_until "the second question" question_at "$(panel 1 1 0)"
[ "$(sockets_of_game)" = 0 ] || vt_fail "the game opened a socket without --class"
vt_key C-c
vt_expect_exit 255
[ ! -s "$VT_DIR/receiver.stderr" ] || vt_fail "the receiver refused: $(cat "$VT_DIR/receiver.stderr")"
echo "PASS"

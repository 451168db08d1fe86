#!/usr/bin/env bash
# The class server with the real game in tmux: three pupils, one of whom breaks off with
# Ctrl-C; hostile names and answers stored exactly; a game killed with kill -9 is a break
# with every answer up to its last verdict; the server killed mid-class and started again
# loses nothing. Prints the class's report and its export of answers.
. "$(dirname "$0")/../terminal/lib.sh"
. "$(dirname "$0")/../terminal/game_answers.sh"
vt_need python3 python3
CLASS_BIN=${VELTRANO_CLASS_BIN:-$(dirname "$VELTRANO_BIN")/veltrano-class}
[ -x "$CLASS_BIN" ] || vt_fail "no veltrano-class at $CLASS_BIN"

store="$VT_DIR/store/class.db"
sock="$VT_DIR/class.sock"
SERVER=""
trap '[ -n "$SERVER" ] && kill -9 "$SERVER" 2>/dev/null; vt_cleanup' EXIT

answering() {
    python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET).connect(sys.argv[1])' \
        "$sock" 2>/dev/null
}
start_server() {
    "$CLASS_BIN" serve --store "$store" --socket "$sock" --listen 127.0.0.1:0 2>>"$VT_DIR/serve.log" &
    SERVER=$!
    vt_wait_until "the class server answers" answering
}

# rows answers|games: the export as CSV.
rows() { "$CLASS_BIN" export "$1" --store "$store"; }
# field answers|games PUPIL COLUMN: that column of each of the pupil's rows, one a line.
field() {
    rows "$1" | python3 -c '
import csv, sys
for row in csv.DictReader(sys.stdin):
    if row["pupil"] == sys.argv[1]:
        print(row[sys.argv[2]])' "$2" "$3"
}
answers_of() { field answers "$1" answer | wc -l; }
has_answers() { [ "$(answers_of "$1")" -ge "$2" ]; }
ended_as() { [ "$(field games "$1" end)" = "$2" ]; }
# stored_answers PUPIL: the answers exactly as the store holds them, one a line, in order.
stored_answers() {
    python3 - "$store" "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for (answer,) in db.execute("SELECT answer FROM answers JOIN games ON games.id = answers.game"
                            " WHERE pupil = ? ORDER BY seq", (sys.argv[2],)):
    print(repr(answer))
PY
}

# answer LEVEL RIGHT WRONG [TEXT]: once the panel shows those counts and a question stands,
# types TEXT (the capital when none is given) and Enter.
answer() {
    local expected row typed
    expected=$(panel "$1" "$2" "$3")
    vt_wait_until "a question with the panel at \"$expected\"" question_at "$expected"
    row=$(vt_row 20)
    row=${row#"$question_lead"}
    typed=${4:-${capitals[${row%\?}]}}
    vt_type "$typed"
    vt_key Enter
}
question_at() {
    local row
    row=$(vt_row 20)
    [ "$(vt_row 16)" = "$1" ] && [ "${row#"$question_lead"}" != "$row" ] && [ "${row: -1}" = "?" ]
}
# new_game NAME: a game of its own window, the previous one left playing.
new_game() {
    VT_SESSION=""
    vt_start_game --faketime=10 --arg=--class --arg="$sock" SSH_CONNECTION="192.0.2.9 50522 192.0.2.1 22"
    vt_enter_menu "$1"
    vt_type 2
}
# to_game SESSION RUN: back to a game left playing.
to_game() { VT_SESSION=$1 VT_RUN=$2; }

start_server

# ---- A pupil who breaks off with Ctrl-C -------------------------------------------------
new_game "Ann Lee"
answer 0 0 0
answer 1 1 0 "Pier"
answer 0 1 1
vt_wait_until "Ann's three answers stored" has_answers "Ann Lee" 3
vt_wait_until "the fourth question" question_at "$(panel 1 2 1)"
vt_key C-c
vt_expect_exit 255
vt_wait_until "Ann's game shown as a break" ended_as "Ann Lee" break

# ---- Hostile names and answers, through the game ------------------------------------------
hostile="Robert'); DROP TABLE games;--"
new_game "$hostile"
bobby=("$VT_SESSION" "$VT_RUN")
formula='=HYPERLINK("http://x","y")'
glyphs="Pi£rre▒⌂é"
answer 0 0 0
answer 1 1 0 "$formula"
answer 0 1 1 "$glyphs"
answer 0 1 2 "@SUM(A1)"
vt_wait_until "the hostile answers stored" has_answers "$hostile" 4
[ "$(field games "$hostile" pupil)" = "$hostile" ] || vt_fail "the name came out changed"
expected=$(printf '%s\n' "$(python3 -c 'import sys; print(repr(sys.argv[1]))' "$formula")" \
    "$(python3 -c 'import sys; print(repr(sys.argv[1]))' "$glyphs")" "'@SUM(A1)'")
stored=$(stored_answers "$hostile" | sed -n 2,4p)
[ "$stored" = "$expected" ] || vt_fail "stored as $stored, typed $expected"
# Out of the export, the formulas stay text.
field answers "$hostile" answer | grep -q '^[=@+-]' && vt_fail "a formula left as a formula"
"$CLASS_BIN" report --store "$store" --pupil "$hostile" | grep -qF "$hostile" ||
    vt_fail "report --pupil does not show the name"

# ---- A pupil's game killed with kill -9 after its verdicts ----------------------------------
new_game "Zoë ⌂"
answer 0 0 0
answer 1 1 0
answer 2 2 0 "Nowhere"
vt_wait_until "the third verdict" question_at "$(panel 1 2 1)"
kill -9 "$(cat "$VT_RUN/game.pid")"
vt_wait_until "the killed game shown as a break" ended_as "Zoë ⌂" break
[ "$(answers_of "Zoë ⌂")" = 3 ] || vt_fail "the killed game has $(answers_of "Zoë ⌂") answers, not 3"

# ---- The server killed mid-class, the game played on, the server back -------------------------
to_game "${bobby[@]}"
answer 0 1 3
vt_wait_until "Robert's fifth answer stored" has_answers "$hostile" 5
kill -9 "$SERVER"
wait "$SERVER" 2>/dev/null
answer 1 2 3
answer 2 3 3
vt_wait_until "the question after the server went" question_at "$(panel 3 4 3)"
[ "$(answers_of "$hostile")" = 5 ] || vt_fail "answers stored with the server gone"
start_server
vt_wait_until "the answers given while the server was gone" has_answers "$hostile" 7
answer 3 4 3
vt_wait_until "the answer after the restart" has_answers "$hostile" 8
ended_as "$hostile" playing || vt_fail "Robert's game is not playing: $(field games "$hostile" end)"
python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute("PRAGMA integrity_check").fetchall(); sys.exit(r != [("ok",)])' \
    "$store" || vt_fail "integrity_check"

echo "---- veltrano-class report"
"$CLASS_BIN" report --store "$store"
echo "---- veltrano-class export answers"
rows answers
echo "---- the server's log"
cat "$VT_DIR/serve.log"
grep -q rejected "$VT_DIR/serve.log" && vt_fail "the server rejected a real game's message"
echo "PASS"

#!/usr/bin/env bash
# The teacher's views on a sample class: report, export and forget give exactly the text
# expected, hostile names come out harmless, mistakes exit 2, and the PostgreSQL store
# gives the same output as the SQLite one.
set -euo pipefail
bin=${VELTRANO_CLASS_BIN:?}
fill=${VELTRANO_CLASS_FILL:?}
dir=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-views.XXXXXX")
trap 'rm -rf "$dir"' EXIT
export TZ=UTC LC_ALL=C.UTF-8
db=$dir/class.db
"$fill" "$db" class

fail() { echo "FAIL: $*" >&2; exit 1; }
# same NAME EXPECTED ACTUAL: the two files are equal, or the difference is shown.
same() { diff -u "$2" "$3" >&2 || fail "$1 differs from what is expected"; }

"$bin" report --store "$db" >"$dir/report"
cat >"$dir/expected" <<'EOF'
Pupil                          Games  Best level  Right  Wrong  Percent  Contests won
\x1b[31mEve\x07                    1           2      2      1      66%             0
Ann                                1           2      3      1      75%             0
Robert'); DROP TABLE games;--      1           0      0      3       0%             0
山田 ☺                             1           1      1      0     100%             0

Capitals the class missed most
  "Pierre" (South Dakota), missed 4 times: "Pier" 3 times, "Pierr" once
  "Columbus" (Ohio), missed once: "=HYPERLINK("http://x","y")" once
EOF
same report "$dir/expected" "$dir/report"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$dir/report"; then fail "report wrote a control character"; fi

"$bin" report --store "$db" --pupil Ann >"$dir/ann"
cat >"$dir/expected" <<'EOF'
Ann: 1 game, best level 2, 3 right, 1 wrong (75%), 0 contests won

Started              Ended                End    Best level  Right  Wrong  Percent  Contests lost
2026-12-26 09:10:00  2026-12-26 09:15:00  break           2      3      1      75%              0

Capitals missed most
  "Pierre" (South Dakota), missed once: "Pier" once
EOF
same "report --pupil" "$dir/expected" "$dir/ann"

"$bin" report --store "$db" --since 2026-12-27 --until 2026-12-27 >"$dir/day"
head -n 2 "$dir/day" | tail -n 1 | grep -q '^山田 ☺ ' || fail "--since and --until chose other games: $(cat "$dir/day")"
[ "$(wc -l <"$dir/day")" = 5 ] || fail "--since and --until: $(cat "$dir/day")"

"$bin" export games --store "$db" >"$dir/games.csv"
printf '%s\r\n' \
    'game,pupil,user,from,started,ended,end,right,wrong,percent,contests_lost,contests_won,best_level' \
    '0000000000000000000000009f000001,Ann,quiz,192.0.2.7,2026-12-26 09:10:00,2026-12-26 09:15:00,break,3,1,75,0,0,2' \
    "0000000000000000000000009f000002,Robert'); DROP TABLE games;--,quiz,,2026-12-26 09:20:00,2026-12-26 09:25:00,break,0,3,0,0,0,0" \
    $'0000000000000000000000009f000003,\e[31mEve\a,quiz,198.51.100.2,2026-12-26 09:30:00,,playing,2,1,66,0,0,2' \
    '0000000000000000000000009f000004,山田 ☺,quiz,,2026-12-27 09:00:00,,playing,1,0,100,0,0,1' \
    >"$dir/expected"
same "export games" "$dir/expected" "$dir/games.csv"

"$bin" export answers --store "$db" --pupil "Robert'); DROP TABLE games;--" >"$dir/answers.csv"
printf '%s\r\n' \
    'game,pupil,started,state,capital,answer,right,seconds,level,contest,opponent' \
    "0000000000000000000000009f000002,Robert'); DROP TABLE games;--,2026-12-26 09:20:00,South Dakota,Pierre,Pier,0,2.250,0,0,Yipping Yoda" \
    "0000000000000000000000009f000002,Robert'); DROP TABLE games;--,2026-12-26 09:20:00,South Dakota,Pierre,Pierr,0,3.250,0,0,Yipping Yoda" \
    "0000000000000000000000009f000002,Robert'); DROP TABLE games;--,2026-12-26 09:20:00,Ohio,Columbus,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",0,4.250,0,0,Yipping Yoda" \
    >"$dir/expected"
same "export answers" "$dir/expected" "$dir/answers.csv"
[ "$("$bin" export answers --store "$db" | wc -l)" = 12 ] || fail "export answers does not hold all 11 answers"

# Mistakes: exit 2, a message and the hint on standard error, nothing on standard output.
while IFS='|' read -r words message; do
    read -ra argv <<<"$words"
    status=0
    "$bin" "${argv[@]}" >"$dir/out" 2>"$dir/err" || status=$?
    [ "$status" = 2 ] || fail "'$words' exited $status, not 2"
    [ ! -s "$dir/out" ] || fail "'$words' wrote on standard output"
    grep -qF -- "$message" "$dir/err" || fail "'$words' said: $(cat "$dir/err")"
    grep -q "^Try 'veltrano-class.* --help' for more information.$" "$dir/err" ||
        fail "'$words' gave no hint: $(cat "$dir/err")"
done <<'EOF'
|say which command
frob|veltrano-class: unknown command 'frob'
--frob|veltrano-class: unrecognized option '--frob'
report --bogus|veltrano-class report: unrecognized option '--bogus'
report --store|veltrano-class report: option '--store' requires an argument
report --system=yes|veltrano-class report: option '--system' doesn't allow an argument
report extra|veltrano-class report: unexpected argument 'extra'
report --since 2026-13-01|--since takes a date as YYYY-MM-DD, not '2026-13-01'
report --since +026-01-01|--since takes a date as YYYY-MM-DD, not '+026-01-01'
report --until 2026-02-30|--until takes a date as YYYY-MM-DD, not '2026-02-30'
export|say what to export: games or answers
export grades|cannot export 'grades': games or answers
watch now|veltrano-class watch: unexpected argument 'now'
forget|say which games: --pupil NAME or --before DATE
forget --before yesterday|--before takes a date as YYYY-MM-DD
EOF

for command in report export watch forget; do
    "$bin" $command --help | grep -q "^Usage: veltrano-class $command" || fail "$command --help"
done
"$bin" --help | grep -q '^  report ' || fail "--help does not list report"
[ "$("$bin" --version)" = "veltrano-class ${VELTRANO_VERSION:?}" ] || fail "--version"
status=0
"$bin" report --store "$dir/none.db" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && grep -q "no class record at $dir/none.db" "$dir/err" || fail "a missing store: $status"
[ ! -e "$dir/none.db" ] || fail "report made a store where there was none"
# Output that cannot be written is a failure, not a success.
for view in "report" "export answers"; do
    status=0
    "$bin" $view --store "$db" >/dev/full 2>"$dir/err" || status=$?
    [ "$status" = 1 ] && grep -q "cannot write" "$dir/err" || fail "$view into a full disk: $status"
done
echo "not a database" >"$dir/junk.db"
status=0
"$bin" export games --store "$dir/junk.db" >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && [ ! -s "$dir/out" ] &&
    grep -qx "veltrano-class export: the store $dir/junk.db: file is not a database" "$dir/err" ||
    fail "a file that is not a store: $status, $(cat "$dir/err")"

# forget: counts first, deletes only with --yes.
[ "$("$bin" forget --store "$db" --before 2026-12-27)" = \
  "Would delete 3 games; run again with --yes to delete them." ] || fail "forget --before"
[ "$("$bin" forget --store "$db" --pupil Ann)" = \
  "Would delete 1 game; run again with --yes to delete them." ] || fail "forget --pupil"
[ "$("$bin" export games --store "$db" | wc -l)" = 5 ] || fail "forget without --yes deleted"
[ "$("$bin" forget --store "$db" --pupil Ann --yes)" = "Deleted 1 game." ] || fail "forget --yes"
"$bin" report --store "$db" | grep -q '^Ann ' && fail "Ann is still in the report"
[ "$("$bin" export answers --store "$db" | grep -c ',Ann,')" = 0 ] || fail "Ann's answers are left"
LC_ALL=C grep -c 'Ann' "$db" "$db-wal" 2>/dev/null | grep -qv ':0$' && fail "Ann's name is still in the file"

# The same class on PostgreSQL gives the same views.
url=$(cat "${VELTRANO_PG_URL_FILE:-/nonexistent}" 2>/dev/null || true)
if [ -z "$url" ]; then
    if [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ]; then fail "no PostgreSQL test cluster"; fi
    echo "SKIP: the PostgreSQL half (no test cluster)"
    exit 77
fi
name=views_$$
psql -q "$url" -c "CREATE DATABASE $name" >/dev/null
pg=${url/\/postgres\?//$name?}
"$fill" "$pg" class
"$fill" "$dir/again.db" class
for view in "report" "report --pupil Ann" "export games" "export answers"; do
    "$bin" $view --store "$dir/again.db" >"$dir/sqlite.out"
    "$bin" $view --store "$pg" >"$dir/pg.out"
    same "$view on PostgreSQL" "$dir/sqlite.out" "$dir/pg.out"
done
[ "$("$bin" forget --store "$pg" --before 2026-12-27 --yes)" = "Deleted 3 games." ] || fail "forget on PostgreSQL"
echo "PASS"

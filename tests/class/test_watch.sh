#!/usr/bin/env bash
# veltrano-class watch in tmux, on an SQLite store and on a PostgreSQL one: the table follows
# the answers as a test appends them (woken by the store, not by a timer), shows a hostile
# name escaped, and q or Ctrl-C end it with the terminal's modes as they were.
set -u
fill=${VELTRANO_CLASS_FILL:?}
class_bin=${VELTRANO_CLASS_BIN:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-watch.XXXXXX")
# The harness starts one program in its window: here, watch on the store that $work/store
# names.
cat >"$work/watch" <<EOF
#!/bin/sh
exec "$class_bin" watch --store "\$(cat "$work/store")"
EOF
chmod +x "$work/watch"
VELTRANO_BIN=$work/watch
. "$(dirname "$0")/../terminal/lib.sh"
trap 'vt_cleanup; rm -rf "$work"' EXIT

# row NAME LEVEL RIGHT WRONG PERCENT: the table's row for a pupil, on 80 columns.
row() {
    local width=37 bar
    bar=$(printf '%*s' $(($2 * width / 50)) '' | tr ' ' '#')$(printf '%*s' $((width - $2 * width / 50)) '' | tr ' ' '.')
    printf '%-16s %s%4d%6d%6d%6s' "$1" "$bar" "$2" "$3" "$4" "$5"
}

# watch_class STORE: one lesson watched.
watch_class() {
    local store=$1 ann=000000000000000000000000000000a1 eve=000000000000000000000000000000e5
    "$fill" "$store" start $ann Ann || vt_fail "cannot fill $store"
    "$fill" "$store" start $eve $'\e[31mEve' || vt_fail "cannot fill $store"
    echo "$store" >"$work/store"
    vt_start_game
    vt_wait_for "2 playing"
    vt_wait_row 4 "$(row Ann 0 0 0 -)"
    vt_wait_row 5 "$(row '\x1b[31mEve' 0 0 0 -)"
    "$fill" "$store" answer $ann 2 Ohio Columbus Columbus 1
    vt_wait_row 4 "$(row Ann 1 1 0 100%)"
    "$fill" "$store" answer $ann 3 Iowa 'Des Moines' 'Des Moines' 2
    "$fill" "$store" answer $ann 4 Utah 'Salt Lake City' 'Salt Lake' 1
    vt_wait_row 4 "$(row Ann 1 2 1 66%)"
    "$fill" "$store" break $ann
    vt_wait_for "1 playing"
    vt_wait_row 4 "$(row '\x1b[31mEve' 0 0 0 -)"
    vt_type q
    vt_expect_exit 0
    vt_check_stty

    vt_start_game
    vt_wait_for "1 playing"
    vt_key C-c
    vt_expect_exit 0
    vt_check_stty
}

watch_class "$work/class.db"

url=$(cat "${VELTRANO_PG_URL_FILE:-/nonexistent}" 2>/dev/null)
[ -n "$url" ] || vt_skip "no PostgreSQL test cluster (tests/class/pg_cluster.sh)"
vt_need psql postgresql-client
name=watch_$$
psql -q "$url" -c "CREATE DATABASE $name" >/dev/null || vt_fail "cannot make a database"
watch_class "${url/\/postgres\?//$name?}"
echo PASS

#!/usr/bin/env bash
# A private PostgreSQL cluster for the class tests and benchmarks: in DIR, on a Unix socket
# in DIR, no TCP. `start DIR` makes and starts it and prints its connection string (also
# kept in DIR/url); `stop DIR` stops it and removes DIR. As root the cluster runs as the
# postgres user, since initdb refuses root. A test cluster does not fsync; `start DIR
# durable` does, for the benchmarks.
set -euo pipefail

bin=${VELTRANO_PG_BIN:-/usr/lib/postgresql/15/bin}
command=${1:-}
dir=${2:-}
durable=${3:-}
[ -n "$command" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

as_owner() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case $command in
start)
    if [ ! -x "$bin/initdb" ]; then
        echo "pg_cluster: no PostgreSQL server in $bin (Debian package postgresql)" >&2
        # Under CI and in ./test, which install it, a missing server fails the run.
        [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ] && exit 1
        exit 77
    fi
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # What an interrupted run left behind goes first.
    if [ -d "$dir/data" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
        rm -rf "$dir/data" "$dir"/.s.PGSQL.* "$dir/url"
    fi
    if [ "$(id -u)" = 0 ]; then
        chown postgres: "$dir"
        runuser -u postgres -- test -w "$dir" ||
            { echo "pg_cluster: the postgres user cannot reach $dir" >&2; exit 1; }
    fi
    as_owner "$bin/initdb" -D "$dir/data" -A trust -U postgres --no-sync -E UTF8 \
        --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    fsync=off
    [ "$durable" = durable ] && fsync=on
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -c fsync=$fsync -c max_connections=200" start \
        >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    url="postgresql:///postgres?host=$dir&user=postgres"
    echo "$url" >"$dir/url"
    echo "$url"
    ;;
stop)
    [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

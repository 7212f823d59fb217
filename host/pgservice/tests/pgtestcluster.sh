#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests of the PostgreSQL business service.
#   pgtestcluster.sh start STATEFILE   initdb into a new temporary folder, start the server on a
#                                      Unix socket in that folder only (no TCP), write the
#                                      connection string to STATEFILE
#   pgtestcluster.sh stop STATEFILE    stop the server and remove the folder and STATEFILE
#   pgtestcluster.sh crash STATEFILE   stop the server at once (-m immediate), keeping its files
#   pgtestcluster.sh restart STATEFILE start the crashed server again (it recovers from its log)
#   pgtestcluster.sh pair STATEFILE    a primary and a synchronous streaming standby made from it
#                                      with pg_basebackup, each on a Unix socket of its own (a/ and
#                                      b/ of a new temporary folder); waits until the standby
#                                      confirms commits; the connection string names both hosts
#                                      and takes the one that accepts writes
#   pgtestcluster.sh crash-primary STATEFILE   stop the pair's primary at once (-m immediate)
#   pgtestcluster.sh promote STATEFILE the pair's standby becomes the primary (waits until done)
# Run as root, the server runs as an unprivileged user ("nobody"). Without the server package
# nothing starts, no STATEFILE is written and the tests that need a server skip.
# The folder is made in $TMPDIR when the server's user can use it and the socket's path fits,
# else in /tmp. A cluster started with TMPDIR set to another cluster's folder is stopped and
# removed with that one. TAVREL_PG_BINDIR names the server's programs' folder instead of the
# installed server (a folder without them: no server, as on a machine without the package).
set -euo pipefail

cmd=${1:?start or stop}
state=${2:?state file}

bindir=""
if [ -n "${TAVREL_PG_BINDIR+set}" ]; then
    [ -x "$TAVREL_PG_BINDIR/initdb" ] && [ -x "$TAVREL_PG_BINDIR/pg_ctl" ] && bindir=$TAVREL_PG_BINDIR
else
    for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
        if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
            bindir=$d
            break
        fi
    done
    if [ -z "$bindir" ] && command -v initdb >/dev/null && command -v pg_ctl >/dev/null; then
        bindir=$(dirname "$(command -v initdb)")
    fi
fi

as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

# Durable commits (the fault tests stop the server at once); no fsync, for speed: only an
# operating-system crash could lose what a throwaway cluster holds. TAVREL_PG_FSYNC=on starts it
# with fsync and full-page writes, as a production server runs (for the benchmarks).
start_server() {
    local sync=off
    [ "${TAVREL_PG_FSYNC:-off}" = on ] && sync=on
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -p 5432 -c max_connections=300 -c fsync=$sync \
            -c full_page_writes=$sync -c shared_buffers=64MB" start >/dev/null
}

# A new folder for a cluster that the server's user may write in, with room for the socket's
# path (at most 107 bytes).
new_folder() {
    local parent d
    for parent in "${TMPDIR:-/tmp}" /tmp; do
        [ -d "$parent" ] || continue
        d=$(mktemp -d "$parent/tavrel-pg.XXXXXX") || continue
        chmod 755 "$d"
        if [ "$(id -u)" -eq 0 ]; then
            chown nobody "$d"
        fi
        if [ ${#d} -le 90 ] && as_server test -w "$d" -a -x "$d"; then
            echo "$d"
            return 0
        fi
        rm -rf -- "$d"
    done
    echo "pgtestcluster: no folder the server's user can write in" >&2
    return 1
}

stop_folder() {
    local dir=$1 nested data
    [ -n "$dir" ] && [ -d "$dir" ] || return 0
    for nested in "$dir"/tavrel-pg.*/; do
        [ -d "$nested" ] && stop_folder "${nested%/}"
    done
    for data in "$dir/data" "$dir/a/data" "$dir/b/data"; do
        if [ -d "$data" ] && [ -n "$bindir" ]; then
            as_server "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
        fi
    done
    rm -rf -- "$dir"
}

# The pair's servers: each node has its data in NODE/data and its socket in NODE. The primary
# waits for the standby named "standby" to apply every commit before it answers; the standby
# asks for nothing, so that once promoted it takes commits alone. Both get the same limits (a
# standby refuses to start with fewer connections than its primary).
pair_options() {
    local node=$1
    echo "-c listen_addresses='' -k $node -p 5432 -c max_connections=100 -c fsync=off \
        -c shared_buffers=32MB -c max_wal_senders=4 -c wal_level=replica"
}

start_node() {
    local node=$1 extra=$2
    as_server "$bindir/pg_ctl" -D "$node/data" -l "$node/server.log" -w -t 60 \
        -o "$(pair_options "$node") $extra" start >/dev/null
}

start_pair() {
    local a=$dir/a b=$dir/b waited
    as_server mkdir -m 755 "$a" "$b"
    as_server "$bindir/initdb" -D "$a/data" -U postgres --auth=trust --no-locale -E UTF8 \
        --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
    start_node "$a" "-c synchronous_standby_names=standby -c synchronous_commit=remote_apply" \
        || { cat "$a/server.log" >&2; return 1; }
    as_server "$bindir/pg_basebackup" -h "$a" -p 5432 -U postgres -D "$b/data" -X stream \
        --checkpoint=fast --no-sync >"$dir/basebackup.log" 2>&1 \
        || { cat "$dir/basebackup.log" >&2; return 1; }
    as_server touch "$b/data/standby.signal"
    printf "primary_conninfo = 'host=%s port=5432 user=postgres application_name=standby'\n" \
        "$a" | as_server tee -a "$b/data/postgresql.auto.conf" >/dev/null
    start_node "$b" "" || { cat "$b/server.log" >&2; return 1; }
    # Ready when the primary counts the standby as synchronous.
    for waited in $(seq 1 600); do
        [ "$("$bindir/psql" -h "$a" -p 5432 -U postgres -d postgres -XAtc \
            "SELECT count(*) FROM pg_stat_replication WHERE application_name = 'standby' \
             AND state = 'streaming' AND sync_state = 'sync'" 2>/dev/null)" = 1 ] && return 0
        sleep 0.1
    done
    echo "pgtestcluster: the standby did not become synchronous" >&2
    cat "$b/server.log" >&2 || true
    return 1
}

stop() {
    [ -f "$state" ] || return 0
    # The programs that started it, also when they cannot be found any more.
    local started
    started=$(sed -n 's/^bindir=//p' "$state")
    [ -n "$started" ] && [ -x "$started/pg_ctl" ] && bindir=$started
    stop_folder "$(sed -n 's/^dir=//p' "$state")"
    rm -f -- "$state"
}

case "$cmd" in
start)
    stop
    if [ -z "$bindir" ]; then
        echo "pgtestcluster: no PostgreSQL server installed; the PostgreSQL tests skip"
        exit 0
    fi
    dir=$(new_folder)
    # Written first, so that a failure below still lets stop remove the folder.
    printf 'dir=%s\n' "$dir" >"$state"
    if ! as_server "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust --no-locale \
        -E UTF8 >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2 || true
        stop
        exit 1
    fi
    if ! start_server; then
        cat "$dir/server.log" >&2 || true
        stop
        exit 1
    fi
    printf 'dir=%s\nbindir=%s\nconninfo=host=%s port=5432 user=postgres dbname=postgres\n' \
        "$dir" "$bindir" "$dir" >"$state"
    echo "pgtestcluster: server in $dir"
    ;;
pair)
    stop
    if [ -z "$bindir" ] || [ ! -x "$bindir/pg_basebackup" ] || [ ! -x "$bindir/psql" ]; then
        echo "pgtestcluster: no PostgreSQL server installed; the failover tests skip"
        exit 0
    fi
    dir=$(new_folder)
    printf 'dir=%s\n' "$dir" >"$state"
    if ! start_pair; then
        stop
        exit 1
    fi
    printf 'dir=%s\nbindir=%s\nprimary=%s\nstandby=%s\n' "$dir" "$bindir" "$dir/a" "$dir/b" \
        >"$state"
    printf 'conninfo=host=%s,%s port=5432 user=postgres dbname=postgres target_session_attrs=read-write\n' \
        "$dir/a" "$dir/b" >>"$state"
    echo "pgtestcluster: primary and synchronous standby in $dir"
    ;;
crash-primary | promote)
    dir=$(sed -n 's/^dir=//p' "$state")
    [ -n "$dir" ] && [ -d "$dir/b/data" ] || { echo "pgtestcluster: no pair in $state" >&2; exit 1; }
    if [ "$cmd" = crash-primary ]; then
        as_server "$bindir/pg_ctl" -D "$dir/a/data" -m immediate -w stop >/dev/null
    else
        as_server "$bindir/pg_ctl" -D "$dir/b/data" -w -t 60 promote >/dev/null
    fi
    ;;
stop)
    stop
    ;;
crash | restart)
    dir=$(sed -n 's/^dir=//p' "$state")
    [ -n "$dir" ] && [ -d "$dir/data" ] || { echo "pgtestcluster: no server in $state" >&2; exit 1; }
    if [ "$cmd" = crash ]; then
        as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
    else
        start_server
    fi
    ;;
*)
    echo "usage: $0 start|stop|crash|restart|pair|crash-primary|promote STATEFILE" >&2
    exit 2
    ;;
esac

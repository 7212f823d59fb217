#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests of the PostgreSQL business service.
#   pgtestcluster.sh start STATEFILE   initdb into a new temporary folder, start the server on a
#                                      Unix socket in that folder only (no TCP), write the
#                                      connection string to STATEFILE
#   pgtestcluster.sh stop STATEFILE    stop the server and remove the folder and STATEFILE
#   pgtestcluster.sh crash STATEFILE   stop the server at once (-m immediate), keeping its files
#   pgtestcluster.sh restart STATEFILE start the crashed server again (it recovers from its log)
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
# operating-system crash could lose what a throwaway cluster holds.
start_server() {
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -p 5432 -c max_connections=300 -c fsync=off \
            -c full_page_writes=off -c shared_buffers=64MB" start >/dev/null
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
    local dir=$1 nested
    [ -n "$dir" ] && [ -d "$dir" ] || return 0
    for nested in "$dir"/tavrel-pg.*/; do
        [ -d "$nested" ] && stop_folder "${nested%/}"
    done
    if [ -d "$dir/data" ] && [ -n "$bindir" ]; then
        as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf -- "$dir"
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
    echo "usage: $0 start|stop|crash|restart STATEFILE" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# with-test-postgres.sh COMMAND [ARGS...]
# Runs COMMAND beside a throwaway PostgreSQL cluster: a fresh cluster in a
# temporary folder, owned by an unprivileged user (the system user
# vaultwing-pg when this runs as root, since the server refuses to run as
# root; the caller otherwise), listening on a free loopback port only, with
# one database. COMMAND sees
#   VW_TEST_POSTGRES  postgresql://vaultwing-pg@127.0.0.1:PORT/vaultwing_test
#   PGPASSFILE        the cluster's random password, for libpq (never in the URL)
# The cluster is stopped and its folder removed when COMMAND ends, however it
# ends. Exits with COMMAND's status, or 1 (saying why) when the cluster cannot
# be started: the PostgreSQL tests then fail rather than skip.
# VW_PG_DURABLE=0 (scripts/test-env.sh sets it for the tests): the cluster
# never waits for the disk (fsync, synchronous_commit and full_page_writes
# off, and initdb leaves its files unflushed). A commit is still atomic and
# seen by every other session at once; only a crash of the machine could
# lose it, and the cluster is thrown away with the run. The storage tests
# build their schemas a statement at a time, each its own commit: on a
# shared disk they spent two thirds of their time waiting for it. The
# benchmarks keep the default, a cluster as durable as a real one.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

fail() { echo "with-test-postgres: $*" >&2; exit 1; }

bindir=${VW_PG_BINDIR:-}
if [ -z "$bindir" ]; then
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && bindir=$d; done
fi
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] && [ -x "$bindir/pg_ctl" ] \
  || fail "PostgreSQL's initdb and pg_ctl are not installed (scripts/install-deps.sh test installs them)"

owner=$(id -un)
as_owner=()
if [ "$(id -u)" = 0 ]; then
  owner=vaultwing-pg
  if ! id -u "$owner" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$owner" \
      || fail "cannot create the system user $owner to own the test cluster"
  fi
  as_owner=(runuser -u "$owner" --)
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vw-pg.XXXXXX")
chmod 0755 "$dir"  # the owner must reach its data folder below
data=$dir/data
log=$dir/postgres.log
pwfile=$dir/initdb.pw
export PGPASSFILE=$dir/pgpass

stop() {
  if [ -f "$data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM

password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
install -m 0600 /dev/null "$pwfile"
printf '%s\n' "$password" > "$pwfile"
[ -n "${as_owner[*]}" ] && chown "$owner" "$dir" "$pwfile"

settings= no_sync=()
if [ "${VW_PG_DURABLE:-1}" = 0 ]; then
  settings=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off" no_sync=(--no-sync)
fi
"${as_owner[@]}" "$bindir/initdb" -D "$data" -U "$owner" --pwfile="$pwfile" "${no_sync[@]}" \
  --auth-host=scram-sha-256 --auth-local=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; fail "initdb failed"; }
rm -f "$pwfile"

# A free loopback port: try a few at random (other runs may hold some).
port=
for _ in $(seq 1 20); do
  p=$(( 20000 + RANDOM % 40000 ))
  if "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 60 \
       -o "-c listen_addresses=127.0.0.1 -p $p -k $dir -c max_connections=300$settings" start >/dev/null 2>&1; then
    port=$p
    break
  fi
done
[ -n "$port" ] || { tail -n 20 "$log" >&2 || true; fail "the test cluster did not start"; }

install -m 0600 /dev/null "$PGPASSFILE"
printf '127.0.0.1:%s:*:%s:%s\n' "$port" "$owner" "$password" > "$PGPASSFILE"
"$bindir/psql" -X -q -h 127.0.0.1 -p "$port" -U "$owner" -d postgres \
  -c "CREATE DATABASE vaultwing_test" >"$dir/createdb.log" 2>&1 \
  || { cat "$dir/createdb.log" >&2; fail "the test database could not be created"; }
export VW_TEST_POSTGRES="postgresql://$owner@127.0.0.1:$port/vaultwing_test"
echo "with-test-postgres: PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') on 127.0.0.1:$port, owned by $owner"

set +e
"$@"
status=$?
set -e
exit $status

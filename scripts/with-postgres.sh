#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL 15 cluster of its own:
#   scripts/with-postgres.sh COMMAND [ARGS...]
# initdb into a fresh temporary folder (as the postgres user when run as
# root, as CI does), listen only on a Unix socket in that folder, export
# TAMVEX_TEST_PG_URI for the command, then stop the cluster and remove the
# folder. Exits with the command's status; fails (never skips) when
# PostgreSQL is missing or does not start.
set -euo pipefail
pgbin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)"
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "with-postgres: PostgreSQL is not installed (package postgresql)" >&2
  exit 1
fi
dir="$(mktemp -d /tmp/tamvex-pg.XXXXXX)"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_pg=(runuser -u postgres --)
fi
chmod 700 "$dir"
stop() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
"${as_pg[@]}" "$pgbin/initdb" -D "$dir/data" -U tamvex --auth=trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
port=$(( 30000 + RANDOM % 20000 ))
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
  -o "-c listen_addresses='' -k $dir -p $port -c fsync=${TAMVEX_PG_FSYNC:-off} -c max_connections=${TAMVEX_PG_MAX_CONNECTIONS:-100}" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }
"${as_pg[@]}" "$pgbin/createdb" -h "$dir" -p "$port" -U tamvex tamvex_test
export TAMVEX_TEST_PG_URI="postgresql:///tamvex_test?host=$dir&port=$port&user=tamvex"
set +e
"$@"
status=$?
set -e
exit $status

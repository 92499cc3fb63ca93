#!/usr/bin/env bash
# kill -9 during a bounded submission load, many rounds, on SQLite and on
# PostgreSQL (a throwaway cluster with fsync on): every acknowledged score
# must be there after the restart.   scripts/kill-nine.sh [rounds, default 50]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tests="$root/build/tests/tests_net"
export TAMVEX_KILL_ROUNDS="${1:-50}"
"$tests" --gtest_filter='Sqlite/Service.KillNine*'
TAMVEX_PG_FSYNC=on "$root/scripts/with-postgres.sh" "$tests" --gtest_filter='Postgres/Service.KillNine*'

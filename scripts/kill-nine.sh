#!/usr/bin/env bash
# kill -9 during a bounded load, many rounds, on SQLite and on PostgreSQL (a
# throwaway cluster with fsync on): every acknowledged score must be there
# after the restart, and, during uploads and verification, no replay may be
# lost or settled twice.   scripts/kill-nine.sh [rounds, default 50]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tests="$root/build/tests/tests_server"
export TAMVEX_KILL_ROUNDS="${1:-50}" TAMVEX_VERIFY_KILL_ROUNDS="${1:-50}"
"$tests" --gtest_filter='Sqlite/Service.KillNine*:Sqlite/VerifiedBoard.KillNine*'
TAMVEX_PG_FSYNC=on "$root/scripts/with-postgres.sh" "$tests" \
  --gtest_filter='Postgres/Service.KillNine*:Postgres/VerifiedBoard.KillNine*'

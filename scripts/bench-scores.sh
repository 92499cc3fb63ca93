#!/usr/bin/env bash
# Scores server throughput with wrk (loopback, 64 connections, bounded
# runs), beside nginx serving a static file of the same size in the same run:
#   scripts/bench-scores.sh [seconds per run, default 10]
# Measures board reads (GET /api/scores), submissions (distinct, as the game
# sends them; on a full board most do not get in and commit nothing), new
# bests (distinct submissions that each get onto the board: every one a
# commit) and resends (the same submissions again: the game's board
# refresh, which changes nothing) on SQLite and on PostgreSQL (a throwaway
# cluster with fsync on, three server processes sharing it, the 64
# connections split among them). Prints the replies that were not 200 and
# whether PostgreSQL logged a deadlock. Needs a build with
# -DTAMVEX_BENCH=ON, wrk and nginx.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
secs="${1:-10}"
base=$(( 21450 + RANDOM % 40 ))
tmp="$(mktemp -d /tmp/tamvex-bench.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

"$build/bench/scores_targets" 400000 "$tmp/targets.txt"
"$build/bench/scores_targets" 400000 "$tmp/rising.txt" 517 rising
cat > "$tmp/submit.lua" <<'LUA'
local targets = {}
for line in io.lines(os.getenv("TARGETS")) do targets[#targets + 1] = line end
local counter = 0
local index = 0
-- WINDOW=N: cycle through the first N targets of each thread (resends).
-- STRIDE=N: take every Nth target (several wrk runs interleaved by START).
local window = tonumber(os.getenv("WINDOW") or "0")
local stride = tonumber(os.getenv("STRIDE") or "1")
function setup(thread)
  local step = 150000
  if stride > 1 then step = 1 end
  thread:set("first", tonumber(os.getenv("START") or "0") + counter * step)
  counter = counter + 1
end
function request()
  index = index + 1
  if window > 0 then index = index % window end
  return wrk.format("GET", targets[(first + index * stride) % #targets + 1])
end
LUA

# rps URL [script]: requests per second of one wrk run.
rps() {
  local extra=()
  [ -n "${2:-}" ] && extra=(-s "$2")
  TARGETS="${TARGETS_FILE:-$tmp/targets.txt}" WINDOW="${WINDOW:-0}" STRIDE="${STRIDE:-1}" wrk -t2 -c64 -d"${secs}s" --timeout 5s "${extra[@]}" "$1" |
    awk '/Requests\/sec/ {print int($2)} /Non-2xx/ {print "non-2xx " $4 > "/dev/stderr"}'
}

# The board as it was measured before verification: every score sent ranks
# (the submissions here have no replays), and no verifiers.
board="--board open --verifiers 0"
# One client address opens all 64 connections: no per-address cap here.
start_server() {  # db port
  "$build/tamvex-scores-server" --db "$1" --port "$2" --rate 0 --per-address-connections 0 $board >/dev/null &
  pids+=($!)
  for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:$2/healthz" >/dev/null && return 0; sleep 0.1; done
  echo "bench-scores: the server did not start on $1" >&2
  exit 1
}

# A full board first (100 entries in each of the three tables): two seconds
# of submissions from the list's far end.
fill() {  # port
  START=300000 TARGETS="$tmp/targets.txt" wrk -t1 -c4 -d2s -s "$tmp/submit.lua" "http://127.0.0.1:$1" >/dev/null
}

# nginx serving a static file the size of a board read.
start_server "sqlite:$tmp/bench.db" $((base + 1))
fill $((base + 1))
curl -s "http://127.0.0.1:$((base + 1))/api/scores?difficulty=1" > "$tmp/scores.json"
mkdir -p "$tmp/nginx"
cat > "$tmp/nginx.conf" <<CONF
worker_processes 2;
pid $tmp/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx; proxy_temp_path $tmp/nginx; fastcgi_temp_path $tmp/nginx;
  uwsgi_temp_path $tmp/nginx; scgi_temp_path $tmp/nginx;
  server { listen 127.0.0.1:$base; root $tmp; }
}
CONF
nginx -c "$tmp/nginx.conf" -g 'daemon off; user root;' &
pids+=($!)
sleep 0.5

echo "bytes per read: $(wc -c < "$tmp/scores.json")"
nginx_rps=$(rps "http://127.0.0.1:$base/scores.json")
echo "nginx static file:       $nginx_rps req/s"
sqlite_read=$(rps "http://127.0.0.1:$((base + 1))/api/scores?difficulty=1")
echo "sqlite board reads:      $sqlite_read req/s ($(( 100 * sqlite_read / nginx_rps )) % of nginx)"
sqlite_submit=$(rps "http://127.0.0.1:$((base + 1))" "$tmp/submit.lua")
echo "sqlite submissions:      $sqlite_submit req/s"

sqlite_resend=$(WINDOW=1000 rps "http://127.0.0.1:$((base + 1))" "$tmp/submit.lua")
echo "sqlite resends:          $sqlite_resend req/s"
sqlite_best=$(STRIDE=2 TARGETS_FILE="$tmp/rising.txt" rps "http://127.0.0.1:$((base + 1))" "$tmp/submit.lua")
echo "sqlite new bests:        $sqlite_best req/s"

# PostgreSQL: three servers, wrk's 64 connections split 22/21/21, the sum of
# their rates; the replies other than 200 counted.
cat > "$tmp/pg.sh" <<'PG'
set -euo pipefail
pgdir=$(printf '%s' "$TAMVEX_TEST_PG_URI" | sed 's/.*host=\([^&]*\).*/\1/')
ports=($((BASE + 2)) $((BASE + 3)) $((BASE + 4)))
conns=(22 21 21)
spids=()
trap 'for p in "${spids[@]}"; do kill "$p"; wait "$p" || true; done' EXIT
for port in "${ports[@]}"; do
  "$BUILD/tamvex-scores-server" --db "$TAMVEX_TEST_PG_URI" --port "$port" --rate 0 --per-address-connections 0 $BOARD >/dev/null &
  spids+=($!)
  for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
done
START=300000 TARGETS="$TMP/targets.txt" wrk -t1 -c4 -d2s -s "$TMP/submit.lua" "http://127.0.0.1:${ports[0]}" >/dev/null
# load PATH [script]: "<requests/s> <replies not 200>" over the three servers.
load() {
  local extra=() i wrks=()
  [ -n "${2:-}" ] && extra=(-s "$2")
  for i in 0 1 2; do
    if [ -n "${RISING:-}" ]; then
      # The three runs take every third line, so the scores rise together.
      start=$i stride=3 targets="$TMP/rising.txt"
    else
      start=$((i * 50000)) stride=1 targets="$TMP/targets.txt"
    fi
    START=$start STRIDE=$stride TARGETS="$targets" WINDOW="${WINDOW:-0}" wrk -t1 -c"${conns[$i]}" -d"${SECS}s" --timeout 5s "${extra[@]}" \
      "http://127.0.0.1:${ports[$i]}$1" > "$TMP/wrk$i.txt" &
    wrks+=($!)
  done
  wait "${wrks[@]}"
  cat "$TMP"/wrk[012].txt | awk '/Requests\/sec/ {r += $2} /Non-2xx/ {n += $4} /Socket errors/ {e += 1}
    END {printf "%d %d\n", r, n}'
}
read -r read_rps read_bad < <(load "/api/scores?difficulty=1")
echo "postgres board reads:    $read_rps req/s ($(( 100 * read_rps / NGINX_RPS )) % of nginx), not 200: $read_bad"
read -r submit_rps submit_bad < <(load "" "$TMP/submit.lua")
echo "postgres submissions:    $submit_rps req/s over 3 processes, not 200: $submit_bad"
read -r resend_rps resend_bad < <(WINDOW=1000 load "" "$TMP/submit.lua")
read -r best_rps best_bad < <(RISING=1 load "" "$TMP/submit.lua")
echo "postgres new bests:      $best_rps req/s over 3 processes, not 200: $best_bad"
echo "postgres resends:        $resend_rps req/s over 3 processes, not 200: $resend_bad"
echo "postgres deadlocks:      $(grep -c 'deadlock detected' "$pgdir/server.log" || true) logged"
PG
BASE=$base BUILD="$build" TMP="$tmp" SECS="$secs" NGINX_RPS="$nginx_rps" BOARD="$board" TAMVEX_PG_FSYNC=on \
  "$root/scripts/with-postgres.sh" bash "$tmp/pg.sh"

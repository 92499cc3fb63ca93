#!/usr/bin/env bash
# Scores server throughput with wrk (loopback, 64 connections, bounded
# runs), beside nginx serving a static file of the same size in the same run:
#   scripts/bench-scores.sh [seconds per run, default 10]
# Measures board reads (GET /api/scores) and submissions (distinct, as the
# game sends them) on SQLite and on PostgreSQL (a throwaway cluster with
# fsync on). Needs a build with -DTAMVEX_BENCH=ON, wrk and nginx.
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
cat > "$tmp/submit.lua" <<'LUA'
local targets = {}
for line in io.lines(os.getenv("TARGETS")) do targets[#targets + 1] = line end
local counter = 0
local index = 0
function setup(thread)
  thread:set("first", tonumber(os.getenv("START") or "0") + counter * 150000)
  counter = counter + 1
end
function request()
  index = index + 1
  return wrk.format("GET", targets[(first + index) % #targets + 1])
end
LUA

# rps URL [script]: requests per second of one wrk run.
rps() {
  local extra=()
  [ -n "${2:-}" ] && extra=(-s "$2")
  TARGETS="$tmp/targets.txt" wrk -t2 -c64 -d"${secs}s" --timeout 5s "${extra[@]}" "$1" |
    awk '/Requests\/sec/ {print int($2)} /Non-2xx/ {print "non-2xx " $4 > "/dev/stderr"}'
}

start_server() {  # db port
  "$build/tamvex-scores-server" --db "$1" --port "$2" --rate 0 >/dev/null &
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

TAMVEX_PG_FSYNC=on "$root/scripts/with-postgres.sh" bash -c '
  set -euo pipefail
  "'"$build"'/tamvex-scores-server" --db "$TAMVEX_TEST_PG_URI" --port '"$((base + 2))"' --rate 0 >/dev/null &
  pid=$!
  trap "kill $pid; wait $pid" EXIT
  for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:'"$((base + 2))"'/healthz" >/dev/null && break; sleep 0.1; done
  START=300000 TARGETS="'"$tmp"'/targets.txt" wrk -t1 -c4 -d2s -s "'"$tmp"'/submit.lua" "http://127.0.0.1:'"$((base + 2))"'" >/dev/null
  read_rps=$(TARGETS="'"$tmp"'/targets.txt" wrk -t2 -c64 -d'"$secs"'s --timeout 5s "http://127.0.0.1:'"$((base + 2))"'/api/scores?difficulty=1" | awk "/Requests\\/sec/ {print int(\$2)}")
  echo "postgres board reads:    $read_rps req/s ($(( 100 * read_rps / '"$nginx_rps"' )) % of nginx)"
  submit_rps=$(TARGETS="'"$tmp"'/targets.txt" wrk -t2 -c64 -d'"$secs"'s --timeout 5s -s "'"$tmp"'/submit.lua" "http://127.0.0.1:'"$((base + 2))"'" | awk "/Requests\\/sec/ {print int(\$2)}")
  echo "postgres submissions:    $submit_rps req/s"
'

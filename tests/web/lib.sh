# lib.sh - shared by tests/web/web_test.sh and bench/web.sh (sourced).

# web_driver BUILD_DIR: installs the browser driver (puppeteer-core, from the
# npm registry) into BUILD_DIR/webtest once; sets $driver to that folder.
web_driver() {
  driver="$1/webtest"
  mkdir -p "$driver"
  cp "$root/tests/web/package.json" "$root/tests/web/drive.mjs" "$driver/"
  [ -d "$driver/node_modules/puppeteer-core" ] ||
    (cd "$driver" && npm install --no-audit --no-fund --silent >/dev/null)
}

# web_serve BUILD_DIR SITE WORK [SERVER_ARGS...]: starts the scores server on
# a free port with SITE as its --web folder and a fresh database in WORK; sets
# $server_pid and $base (http://127.0.0.1:PORT). Returns 1 when it does not start.
web_serve() {
  "$1/tamvex-scores-server" --port 0 --db "sqlite:$3/scores.db" --web "$2" "${@:4}" >"$3/server.txt" 2>&1 &
  server_pid=$!
  local port=""
  for _ in $(seq 1 100); do
    port="$(sed -n 's/.*listening on [^:]*:\([0-9]*\).*/\1/p' "$3/server.txt")"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$3/server.txt" >&2; return 1; }
  base="http://127.0.0.1:$port"
}

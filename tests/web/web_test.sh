#!/usr/bin/env bash
# web_test.sh BUILD_DIR - the browser build, end to end, in headless Chromium:
#   1. builds it (scripts/build-web.sh) and serves it from the real scores
#      server (--web) on a free port;
#   2. the title matches the native game's title (640 x 480, taken here from
#      a running native game) within a small tolerance;
#   3. the keyboard starts a game, and play is on the screen;
#   4. each golden replay plays to its end at /play/?replay=... and the page
#      prints the same verdict line as `tamvex --verify-replay`;
#   5. a short game recorded in the browser verifies natively;
#   6. scores over fetch: given a record with a name and a score, the game
#      submits at start, the server's JSON has the entry and the online board
#      on the page shows it; the best replay goes to POST /api/replays (how the
#      game goes on depends on the server's answer, see below); a name changed
#      in the name entry is saved and kept across a reload (IndexedDB);
#   7. touch: taps on the menus start a game and a drag runs (the virtual pad);
#   8. a standard gamepad that appears after the title starts a game and runs;
#   9. a hidden tab runs no update, and showing it again resumes without a
#      catch-up run.
# Needs a display (DISPLAY) for the native title. A missing browser or
# Emscripten fails the test; nothing is skipped.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=lib.sh
. "$root/tests/web/lib.sh"
# The largest share of pixels that may differ from the native title (the
# title's stars twinkle at random), and the least that must change once
# play starts.
max_title_diff=0.05
min_play_change=0.30
# The least share of the picture a run of 0.8 s changes (standing still
# changes about 0.001 of it), and of the online board's rows that differ
# between a difficulty with a score on the server and one without.
min_run_change=0.10
min_board_change=0.02
# After its tab is shown again the game runs at its update rate, with at
# most the updates one pass may catch up (BB_MAX_CATCHUP) and one more for
# the clock's edges, never the time it spent hidden.
update_rate=60
max_catchup=5
# The record's player and Easy score (tamvex_seed_record), and the name after
# the name entry's one press of up on the first letter.
player="WEB PLAYER"
player_score=1234
renamed="XEB PLAYER"

fail() { echo "web_test: FAIL: $*" >&2; exit 1; }
# holds JSON EXPR: whether the JavaScript expression EXPR is true of j, the
# parsed JSON text.
holds() { node -e 'const j = JSON.parse(process.argv[1]); process.exit(eval(process.argv[2]) ? 0 : 1)' "$1" "$2"; }
command -v chromium >/dev/null 2>&1 || fail "chromium is missing (scripts/install-deps.sh --web)"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY for the native title"

"$root/scripts/build-web.sh" >/dev/null || fail "scripts/build-web.sh failed"
web="$root/build-web"
for f in index.html page.js tamvex.js tamvex.wasm tamvex.worker.js tamvex.data; do
  [ -s "$web/$f" ] || fail "build-web/$f is missing"
done

# The browser driver, from the npm registry into the build folder.
web_driver "$build" || fail "npm install puppeteer-core failed"

work="$(mktemp -d)"
server_pid="" game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The served folder: the build, and the golden replays published in replays/.
mkdir -p "$work/site/replays" "$work/home"
for f in "$web"/*; do if [ -f "$f" ]; then ln -s "$f" "$work/site/"; fi; done
cp "$root"/tests/game/replays/*.tvr "$work/site/replays/"
# A server that ranks only the scores their replays prove (--board verified,
# where the server has that setting) would keep the seeded score of step 6,
# which no replay proves, off the board: this one shows every score.
serve_args=()
if "$build/tamvex-scores-server" --help 2>&1 | grep -q -- '--board'; then serve_args=(--board open); fi
web_serve "$build" "$work/site" "$work" "${serve_args[@]}" || fail "the scores server did not start"
drive() { timeout 1200 node "$driver/drive.mjs" "$base" "$@"; }

# The isolation headers and the types the browser insists on.
headers="$(curl -sSI "$base/play/tamvex.wasm")"
grep -qi '^Cross-Origin-Opener-Policy: same-origin' <<<"$headers" || fail "no COOP header: $headers"
grep -qi '^Cross-Origin-Embedder-Policy: require-corp' <<<"$headers" || fail "no COEP header: $headers"
grep -qi '^Content-Type: application/wasm' <<<"$headers" || fail "wrong wasm type: $headers"
# Only the build's own files and published replays; anything else is not found.
status() { curl -s -o /dev/null -w '%{http_code}' "$base$1"; }
for path in /play/obj/CMakeCache.txt /play/CMakeCache.txt /play/replays/..%2Fscores.db /play/replays/x.txt /play/%2E%2E/scores.db; do
  [ "$(status "$path")" = 404 ] || fail "$path is served"
done
[ "$(status /play/replays/easy.tvr)" = 200 ] || fail "a published replay is not served"
[ "$(status /play)" = 302 ] || fail "/play does not lead to /play/"

# Native title, 640 x 480, from a running game.
(cd "$work/home" && HOME="$work/home" ALSOFT_DRIVERS=null exec "$build/tamvex" >"$work/native.txt" 2>&1) &
game_pid=$!
win="$(timeout 30 xdotool search --sync --onlyvisible --pid "$game_pid" --name '^Tam Vex$' | head -n 1)" || true
[ -n "$win" ] || { cat "$work/native.txt" >&2; fail "the native game's window did not appear"; }
xdotool windowsize --sync "$win" 640 480 || true
# Past loading (at most a minute on a busy machine), then the title's intro.
for _ in $(seq 1 60); do
  "$build/tamvex_xshot" "$win" "$work/native-title.png" >/dev/null || fail "native screenshot"
  drive shows-title "$work/native-title.png" && break
  sleep 1
done
drive shows-title "$work/native-title.png" || fail "the native game showed no title"
sleep 6
"$build/tamvex_xshot" "$win" "$work/native-title.png" >/dev/null || fail "native screenshot"
kill "$game_pid" 2>/dev/null || true
wait "$game_pid" 2>/dev/null || true
game_pid=""

# 2. The title.
drive title "$work/web-title.png" || fail "the page showed no title"
diff_share="$(drive compare "$work/web-title.png" "$work/native-title.png")" || fail "title comparison"
echo "web_test: title differs from the native title in $diff_share of its pixels"
awk -v d="$diff_share" -v m="$max_title_diff" 'BEGIN { exit !(d >= 0 && d <= m) }' ||
  { cp "$work"/*.png "$build/" 2>/dev/null || true; fail "title differs from native in $diff_share of pixels (most $max_title_diff; pictures in $build)"; }

# 3. A game started with the keyboard.
change="$(drive play "$work/web-play.png")" || fail "could not start a game"
echo "web_test: play changed $change of the title's pixels"
awk -v d="$change" -v m="$min_play_change" 'BEGIN { exit !(d >= m) }' || fail "no play on the screen ($change changed)"

# 4. The golden replays: the page's verdict line is the native one.
for replay in "$root"/tests/game/replays/*.tvr; do
  name="$(basename "$replay")"
  cp "$replay" "$work/$name"
  native="$(cd "$work" && "$build/tamvex" --verify-replay "$name" 2>&1)" || fail "native verify of $name: $native"
  page="$(drive replay "/play/replays/$name")" || fail "the page played no $name"
  page="${page/\/tmp\//}"  # the page plays its copy from /tmp
  echo "web_test: native: $native"
  echo "web_test: page:   $page"
  [ "$page" = "$native" ] || fail "$name: the page says '$page', native says '$native'"
done

# 5. A game recorded in the browser verifies natively.
drive record "$work/browser.tvr" >/dev/null || fail "the page recorded no game"
out="$(cd "$work" && "$build/tamvex" --verify-replay browser.tvr 2>&1)" || fail "the browser's replay: $out"
echo "web_test: browser replay: $out"

# 6. Scores and replays over fetch; the record kept across a reload.
"$build/tamvex_seed_record" "$work/record" "$player" "$player_score" || fail "tamvex_seed_record"
got="$(drive online "$work/web-online.png" "$work/record" "$work/browser.tvr")" || fail "the page did not submit"
echo "web_test: online: $got"
holds "$got" 'j.unnamed === 0' || fail "the game submitted before a name was chosen: $got"
holds "$got" 'j.requests.filter((r) => r.path === "/Scores.php").every((r) => r.status === 200)' ||
  fail "a submission was not answered 200: $got"
board="$(curl -s "$base/api/scores?difficulty=1")"
holds "$board" 'j.scores.some((e) => e.name === "'"$renamed"'" && e.score === '"$player_score"')' ||
  fail "the server's table has no $renamed with $player_score: $board"
holds "$got" 'j.boardsDiffer >= '"$min_board_change" ||
  { cp "$work/web-online.png" "$build/"; fail "the online board shows no score (picture in $build/web-online.png): $got"; }
holds "$got" 'j.entrySaved && j.keptAcrossReload' || fail "the name entry's record was not kept across a reload: $got"
grep -q ' POST ' "$work/server.txt" || fail "the replay upload did not reach the server"
# The upload's answer decides what follows: a server without the route (404)
# is sent nothing more; one that takes the replay (200, 202) holds it; any
# other answer ends the round and the next submission tries again.
first_post="$(node -e 'const j = JSON.parse(process.argv[1]); console.log(j.requests.find((r) => r.method === "POST").status)' "$got")"
case "$first_post" in
  404) holds "$got" 'j.secondRound === 0' || fail "uploads went on after a 404: $got" ;;
  200|202)
    id="$(sha256sum "$work/browser.tvr" | cut -d' ' -f1)"
    [ "$(status "/api/replays/$id")" = 200 ] || fail "the server does not hold the uploaded replay $id" ;;
  *) holds "$got" 'j.firstRound === 1 && j.secondRound === 1' || fail "after a $first_post the next submission did not upload again: $got" ;;
esac

# 7, 8. Touch and a standard gamepad do what the keys do.
for input in touch gamepad; do
  got="$(drive "$input")" || fail "$input: no game"
  echo "web_test: $input: $got"
  holds "$got" 'j.start >= '"$min_play_change" || fail "$input did not start a game: $got"
  holds "$got" 'j.run >= '"$min_run_change" || fail "$input did not run: $got"
done

# 9. A hidden tab.
got="$(drive hidden)" || fail "hidden tab"
echo "web_test: hidden: $got"
holds "$got" 'j.state === "hidden" && j.shown.updates > 0 && j.hidden.updates === 0' || fail "updates ran while hidden: $got"
holds "$got" 'j.again.updates > 0 && j.again.updates <= j.again.ms / 1000 * '"$update_rate + $max_catchup" ||
  fail "no steady resume: $got"
echo "web_test: ok"

#!/usr/bin/env bash
# install_test.sh BUILD_DIR - installs the build into a scratch prefix and
# checks what a player gets:
#   - the layout (launcher, game, data reached through lib/tamvex/data,
#     desktop entry, metainfo, every icon size, man pages, screenshots; the
#     scores page's files only where the server is);
#   - the command line: --help and --version make no folder, a bad command
#     line ends with status 2, no display is one line and status 1;
#   - desktop-file-validate and appstreamcli validate (offline) pass, and
#     both man pages render without warnings;
#   - the launcher, started from another folder under X, keeps the record in
#     $XDG_DATA_HOME/tamvex: leaving the options screen writes it there and
#     nothing lands in the folder it was started from;
#   - a record that fails its checks is copied to .velmorstate.rejected with
#     one line on standard error; a save that fails says so on standard error;
#   - without a sound device the game plays on, with one line that says so;
#   - the game without its data folder names the folder it looked in.
# The window checks need DISPLAY and xdotool (status 77 skips them).
set -euo pipefail
build="$(realpath "$1")"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install: FAIL: $*"; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
id="$(basename "$prefix"/share/applications/*.desktop .desktop)"

# --- layout ---
for f in games/tamvex lib/tamvex/tamvex bin/tamvex-scores-server; do
  [ -x "$prefix/$f" ] || fail "$f is missing or not executable"
done
for f in lib/tamvex/data/517/gfx.png lib/tamvex/data/common/KIVOLogo.png lib/tamvex/data/517/sfx/Broccoli.ogg \
         share/metainfo/$id.metainfo.xml share/man/man6/tamvex.6.gz share/man/man8/tamvex-scores-server.8.gz \
         share/doc/tamvex/copyright share/doc/tamvex/screenshots/play.png share/doc/tamvex/screenshots/title.png; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done
[ -L "$prefix/lib/tamvex/data" ] || fail "lib/tamvex/data is not a link to the shared data"
[ ! -e "$prefix/share/tamvex/data/contact-sheet.png" ] || fail "the contact sheet was installed"
[ ! -e "$prefix/share/tamvex/data/server" ] || fail "the scores page's files are in the game's data"
[ -s "$prefix/share/tamvex-scores/logo.png" ] || fail "the scores page's logo is missing"
for n in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${n}x${n}/apps/$id.png"
  [ -s "$icon" ] || fail "no ${n}px icon"
  file -b "$icon" | grep -q "PNG image data, $n x $n, 8-bit/color RGBA" || fail "${n}px icon: $(file -b "$icon")"
done

# --- validators ---
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli validate"; }
for page in man6/tamvex.6.gz man8/tamvex-scores-server.8.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# --- the command line needs no display, and --help and --version no folder ---
mkdir "$work/fresh"
[ "$(env -u DISPLAY HOME="$work/fresh" XDG_DATA_HOME= "$prefix/games/tamvex" --version)" = "$("$build/tamvex" --version)" ] ||
  fail "--version"
env -u DISPLAY HOME="$work/fresh" XDG_DATA_HOME= "$prefix/games/tamvex" --help | grep -x 'Exit status:' >/dev/null ||
  fail "--help lists no exit statuses"
[ -z "$(ls -A "$work/fresh")" ] || fail "--help or --version made files: $(cd "$work/fresh" && find .)"
status=0; env -u DISPLAY "$prefix/games/tamvex" --no-such-flag 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown flag ended with status $status, not 2"
status=0; out="$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/nodisplay" XDG_DATA_HOME= "$prefix/games/tamvex" 2>&1)" ||
  status=$?
[ "$status" -eq 1 ] && [ "$out" = "tamvex: no display; set DISPLAY to play" ] ||
  fail "without a display: status $status, output: $out"

# --- the game without its data folder ---
mkdir "$work/bare"
cp "$prefix/lib/tamvex/tamvex" "$work/bare/"
if [ -n "${DISPLAY:-}" ]; then
  (cd "$work" && ALSOFT_DRIVERS=null timeout 4 "$work/bare/tamvex" >/dev/null 2>"$work/bare.err") || true
  grep -q "^tamvex: no data folder at $work/bare/data" "$work/bare.err" || fail "no data folder: $(cat "$work/bare.err")"
fi

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null 2>&1; then
  echo "install: layout and validators pass; no X display or xdotool, the launcher checks are skipped"
  exit 77
fi
export ALSOFT_DRIVERS=null

# start: runs the launcher from $work/elsewhere with the given XDG_DATA_HOME
# (and OpenAL Soft's driver list, null by default); sets pid and win.
start() {
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && HOME="$work/home" XDG_DATA_HOME="$1" ALSOFT_DRIVERS="${2:-null}" exec "$prefix/games/tamvex") \
    >"$work/out" 2>"$work/err" &
  pid=$!
  win="$(timeout 15 xdotool search --sync --onlyvisible --pid "$pid" --name '^Tam Vex$' 2>/dev/null | head -n 1)" || true
  [ -n "$win" ] || fail "no window; stderr: $(cat "$work/err")"
}
# Each key is held for half a second, so that a slow machine's updates see it
# held (the menus move once per press, however long it is held).
key() { xdotool windowfocus --sync "$win" keydown "$1" sleep 0.5 keyup "$1"; sleep 0.5; }
# Options and back: leaving the options screen saves the record.
options() { key Down; key Down; key Return; sleep 1; key Escape; sleep 1; }
options_and_back() {
  sleep 4  # loading and the title's intro
  options
}
stop() {
  key F4
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" 2>/dev/null || true
  pid=""
}

xdg="$work/xdg"
record="$xdg/tamvex/.velmorstate"
start "$xdg"
options_and_back
stop
[ -s "$record" ] || fail "no record in $xdg/tamvex; stderr: $(cat "$work/err")"
head -c 10 "$record" | grep -qx 'KIVO_v2.0|' || fail "the record does not start with its header"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "files in the starting folder: $(ls -A "$work/elsewhere")"
[ ! -e "$work/home/.local/share/tamvex" ] || fail "XDG_DATA_HOME was ignored"

# One changed digit in the first score group's checksum.
awk 'BEGIN { FS = OFS = "|" } { $255 = $255 + 1; printf "%s", $0 }' "$record" >"$work/damaged"
cp "$work/damaged" "$record"
start "$xdg"
sleep 2
stop
cmp -s "$work/damaged" "$record.rejected" || fail "the rejected record was not kept byte for byte"
[ "$(grep -c 'failed its checks' "$work/err")" -eq 1 ] || fail "rejected record, stderr: $(cat "$work/err")"
grep -q "score checksum" "$work/err" || fail "the message does not say which check failed: $(cat "$work/err")"

# A save that cannot replace the record (a folder in its place) says so once.
xdg2="$work/xdg2"
mkdir -p "$xdg2/tamvex/.velmorstate"
start "$xdg2"
options_and_back
key Up; key Up; options  # a second failing save
stop
[ "$(grep -c 'cannot save settings and scores' "$work/err")" -eq 1 ] || fail "failed save, stderr: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "the game wrote to standard output: $(cat "$work/out")"

# No sound device: the game plays on, and says so in one line.
start "$work/xdg3" none
sleep 4
kill -0 "$pid" 2>/dev/null || fail "without a sound device the game ended: $(cat "$work/err")"
stop
[ "$(cat "$work/err")" = "tamvex: no sound device; playing without sound" ] ||
  fail "without a sound device, stderr: $(cat "$work/err")"
echo "install: layout, validators, command line, launcher, record folder, rejected record, failed save and no sound device all pass"

#!/usr/bin/env bash
# reproducible_test.sh SOURCE_DIR - builds the packages twice with
# scripts/package-deb.sh, in two build folders (build-repro-a/ and
# build-repro-b/ of the checkout, kept so that ccache serves the next run),
# with one SOURCE_DATE_EPOCH, and checks:
#   - the two builds' packages are the same byte for byte;
#   - the game's package holds no scores server files;
#   - the server's unit names the packaged paths, not a hand install's.
set -euo pipefail
src="$(realpath "$1")"
fail() { echo "install_reproducible: FAIL: $*"; exit 1; }
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}"
for side in a b; do
  dir="$src/build-repro-$side"
  mkdir -p "$dir"
  TAMVEX_DEB_DIR="$dir" TAMVEX_DEB_LINTIAN=0 "$src/scripts/package-deb.sh" >"$dir/package-deb.log" 2>&1 ||
    { tail -n 30 "$dir/package-deb.log"; fail "package build in build-repro-$side"; }
done

for a in "$src"/build-repro-a/*.deb; do
  b="$src/build-repro-b/$(basename "$a")"
  [ -f "$b" ] || fail "$(basename "$a") was built only once"
  if ! cmp -s "$a" "$b"; then
    # What differs, to start from.
    diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") | head -n 20 || true
    fail "$(basename "$a") differs between two builds"
  fi
done

game="$(ls "$src"/build-repro-a/tamvex_*.deb)"
server="$(ls "$src"/build-repro-a/tamvex-scores-server_*.deb)"
listing="$(dpkg-deb -c "$game")"
if grep -E 'tamvex-scores|/server/|\.service$' <<<"$listing" >/dev/null; then
  fail "server files in the game's package: $(grep -E 'tamvex-scores|/server/|\.service$' <<<"$listing")"
fi
unit="$(dpkg-deb --fsys-tarfile "$server" | tar -xOf - --wildcards '*.service')"
[ -n "$unit" ] || fail "no unit in the server's package"
if grep -E '/usr/local|/etc/systemd/system' <<<"$unit" >/dev/null; then
  fail "the packaged unit names a hand install's paths: $(grep -E '/usr/local|/etc/systemd/system' <<<"$unit")"
fi
grep -x 'ExecStart=/usr/bin/tamvex-scores-server' <<<"$unit" >/dev/null || fail "ExecStart: $(grep ExecStart <<<"$unit")"
dpkg-deb -c "$server" | grep -E ' \./usr/lib/systemd/system/tamvex-scores\.service$' >/dev/null ||
  fail "the unit is not where its comment says"
# The server verifies replays with the game of the same build.
grep -x 'Environment=TAMVEX_SCORES_VERIFIER_PROGRAM=/usr/lib/tamvex/tamvex' <<<"$unit" >/dev/null ||
  fail "the unit's verifier: $(grep VERIFIER <<<"$unit")"
grep -E ' \./usr/lib/tamvex/tamvex$' <<<"$listing" >/dev/null || fail "no /usr/lib/tamvex/tamvex in the game's package"
version="$(dpkg-deb -f "$game" Version)"
dpkg-deb -f "$server" Depends | tr ',' '\n' | grep -x " *tamvex (= $version)" >/dev/null ||
  fail "the server's package does not depend on the game $version: $(dpkg-deb -f "$server" Depends)"
echo "install_reproducible: two builds give the same packages ($(cd "$src/build-repro-a" && ls -- *.deb | tr '\n' ' '))"

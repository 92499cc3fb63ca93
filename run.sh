#!/usr/bin/env bash
# Builds Tam Vex (installing any missing Debian package first) and starts it.
# Only the game, its data and its tools are built; ./test.sh builds the rest.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
echo "run.sh: building the game, its data and its tools into build/ (the first time takes a few minutes)"
TAMVEX_BUILD_TARGETS="tamvex tamvex_data tamvex-level tamvex-scores-server" "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "tamvex: no display found (DISPLAY is not set); start it from a desktop session" >&2
  exit 1
fi
exec "$root/build/tamvex" "$@"

#!/usr/bin/env bash
# Builds Tam Vex (installing any missing Debian package first) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "tamvex: no display found (DISPLAY is not set); start it from a desktop session" >&2
  exit 1
fi
exec "$root/build/tamvex" "$@"

#!/usr/bin/env bash
# Builds Tam Vex (installing any missing package of the build set first:
# compiler, CMake and the game's libraries, scripts/install-deps.sh) and
# starts it. Only the game, its data and its tools are built; ./test.sh
# installs the test tools and builds the rest.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
echo "run.sh: building the game, its data and its tools into build/ (the first time takes a few minutes)"
TAMVEX_BUILD_TARGETS="tamvex tamvex_data tamvex-level tamvex-scores-server" "$root/scripts/build.sh"
exec "$root/build/tamvex" "$@"

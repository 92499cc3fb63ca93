# package.cmake - Debian packages with CPack (`cpack -G DEB` in the build
# folder; scripts/package-deb.sh builds, packs and checks them):
#   tamvex . . . . . . . . . . the "game" component of cmake/install.cmake
#   tamvex-scores-server . . . the "server" component
# Depends come from dpkg-shlibdeps (and the server's on the game of the same
# version). Another package is one more component in
# install.cmake and its name and description below.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamvex)
set(CPACK_PACKAGE_VENDOR "Tam Vex developers")
set(CPACK_PACKAGE_CONTACT "Tam Vex developers <tamvex@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TAMVEX_HOMEPAGE})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME tamvex)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# First line the synopsis; CPack indents the rest and turns empty lines into " .".
set(CPACK_DEBIAN_GAME_DESCRIPTION "platform game: climb a wrapping level while a hazard rises
Tam Vex is a 2D platform game. Run and jump up a level that wraps around
from its right edge to its left, collect pickups and shoot creatures for
points, and keep ahead of the hazard that rises from below. Three
difficulties, local best and last scores, and an online scoreboard.

Settings and scores are kept in ~/.local/share/tamvex.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tamvex-scores-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The server verifies uploaded replays with the game's own code: the game
# binary of the same build (lib/tamvex/tamvex --verify-worker).
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "tamvex (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "online scoreboard server for Tam Vex
tamvex-scores-server keeps the online score tables of the Tam Vex game and
answers the game's HTTP/1.0 requests. It ranks a score only once it has
played the game's uploaded replay again with the game's own code.")

include(CPack)

# install.cmake - `cmake --install` lays out a working game under any prefix:
#
#   games/tamvex . . . . . . . . . launcher: makes $XDG_DATA_HOME/tamvex, starts the game there
#   lib/tamvex/tamvex  . . . . . . the game; it finds its data beside its real path
#   lib/tamvex/data -> ../../share/tamvex/data
#   share/tamvex/data/ . . . . . . pictures, sounds, music (tools/assetgen)
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/<n>x<n>/apps/<id>.png (16 to 512 pixels, tools/assetgen)
#   share/man/man6/tamvex.6.gz, share/man/man8/tamvex-scores-server.8.gz
#   share/doc/tamvex/  . . . . . . copyright, changelog, screenshots
#   bin/tamvex-scores-server, lib/systemd/system/*.service, share/tamvex-scores/
#   (the page's logo and colours) (component "server")
#
# Components: "game" (everything for players) and "server" (the scores
# server with whatever unit files server/ holds); cmake/package.cmake makes
# one .deb of each.
#
# Configuration [default]
#   TAMVEX_APP_ID [org.example.TamVex]   desktop and AppStream id, icon name
#   TAMVEX_HOMEPAGE [https://tamvex.example.org/]  where the screenshots are
#                                          published (metainfo; ends with "/")
#   TAMVEX_INSTALL_GAMESDIR [games]        folder of the launcher

set(TAMVEX_APP_ID "org.example.TamVex" CACHE STRING "Desktop and AppStream id of the game")
set(TAMVEX_HOMEPAGE "https://tamvex.example.org/" CACHE STRING "Project web site; screenshots/ below it")
# The game's licence (LICENSE), as an SPDX name for the metainfo.
set(TAMVEX_LICENSE "MIT")
set(TAMVEX_INSTALL_GAMESDIR "games" CACHE STRING "Install folder of the launcher, relative to the prefix")
set(TAMVEX_INSTALL_GAMELIBDIR "lib/tamvex")  # the game and the link to its data
set(TAMVEX_INSTALL_DATADIR "share/tamvex")
set(TAMVEX_INSTALL_DOCDIR "share/doc/tamvex")

# The date of the release: the last commit's, so repeated builds give the same files.
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%cs
  OUTPUT_VARIABLE TAMVEX_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TAMVEX_RELEASE_DATE)
  string(TIMESTAMP TAMVEX_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
# The scores server default, from the header the game is built with.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/game/gameinfo.h host_line REGEX "^#define TAMVEX_SCORES_HOST ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" GAME_SCORES_HOST "${host_line}")

file(RELATIVE_PATH TAMVEX_LAUNCHER_TO_GAME /${TAMVEX_INSTALL_GAMESDIR} /${TAMVEX_INSTALL_GAMELIBDIR}/tamvex)
set(TAMVEX_MAN_GAME_DIR ${CMAKE_INSTALL_PREFIX}/${TAMVEX_INSTALL_GAMELIBDIR})
set(dist ${CMAKE_SOURCE_DIR}/dist)
set(gen ${CMAKE_BINARY_DIR}/dist)
configure_file(${dist}/tamvex.sh.in ${gen}/tamvex @ONLY)
configure_file(${dist}/tamvex.desktop.in ${gen}/${TAMVEX_APP_ID}.desktop @ONLY)
configure_file(${dist}/tamvex.metainfo.xml.in ${gen}/${TAMVEX_APP_ID}.metainfo.xml @ONLY)
configure_file(${dist}/copyright.in ${gen}/copyright @ONLY)
configure_file(${dist}/tamvex.6.in ${gen}/tamvex.6 @ONLY)
configure_file(${dist}/tamvex-scores-server.8.in ${gen}/tamvex-scores-server.8 @ONLY)
configure_file(${dist}/changelog.in ${gen}/changelog @ONLY)

# Compressed copies (man pages and the Debian changelog are installed gzipped).
set(gzipped)
foreach(f tamvex.6 tamvex-scores-server.8 changelog)
  add_custom_command(OUTPUT ${gen}/${f}.gz
    COMMAND gzip -9nc ${gen}/${f} > ${gen}/${f}.gz
    DEPENDS ${gen}/${f} VERBATIM)
  list(APPEND gzipped ${gen}/${f}.gz)
endforeach()

# The desktop icon at every hicolor size, drawn by the asset generator.
set(icon_stamp ${gen}/icons.stamp)
add_custom_command(OUTPUT ${icon_stamp}
  COMMAND tamvex_assetgen --icons ${gen}/icons ${TAMVEX_APP_ID}
  COMMAND ${CMAKE_COMMAND} -E touch ${icon_stamp}
  DEPENDS tamvex_assetgen
  COMMENT "Drawing the desktop icon" VERBATIM)
add_custom_target(tamvex_dist ALL DEPENDS ${gzipped} ${icon_stamp})

# --- component game ---
install(PROGRAMS ${gen}/tamvex DESTINATION ${TAMVEX_INSTALL_GAMESDIR} COMPONENT game)
install(TARGETS tamvex RUNTIME DESTINATION ${TAMVEX_INSTALL_GAMELIBDIR} COMPONENT game)
# data/server/ is the scores page's logo and colours: the server's package has them.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION ${TAMVEX_INSTALL_DATADIR}/data COMPONENT game
  PATTERN contact-sheet.png EXCLUDE PATTERN server EXCLUDE)
file(RELATIVE_PATH data_link /${TAMVEX_INSTALL_GAMELIBDIR} /${TAMVEX_INSTALL_DATADIR}/data)
install(CODE "file(CREATE_LINK ${data_link} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TAMVEX_INSTALL_GAMELIBDIR}/data\" SYMBOLIC)"
  COMPONENT game)
install(FILES ${gen}/${TAMVEX_APP_ID}.desktop DESTINATION share/applications COMPONENT game)
install(FILES ${gen}/${TAMVEX_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT game)
install(DIRECTORY ${gen}/icons/hicolor DESTINATION share/icons COMPONENT game)
install(FILES ${gen}/tamvex.6.gz DESTINATION share/man/man6 COMPONENT game)
install(FILES ${gen}/copyright ${gen}/changelog.gz DESTINATION ${TAMVEX_INSTALL_DOCDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_BINARY_DIR}/screenshots/ DESTINATION ${TAMVEX_INSTALL_DOCDIR}/screenshots
  COMPONENT game OPTIONAL)

# --- component server ---
# Unit files, when server/ has any, go with it.
set(TAMVEX_INSTALL_SERVER_DOCDIR "share/doc/tamvex-scores-server")
file(GLOB server_units CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/server/*.service ${CMAKE_SOURCE_DIR}/server/*.socket)
install(TARGETS tamvex-scores-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${gen}/tamvex-scores-server.8.gz DESTINATION share/man/man8 COMPONENT server)
install(FILES ${gen}/copyright ${gen}/changelog.gz DESTINATION ${TAMVEX_INSTALL_SERVER_DOCDIR} COMPONENT server)
# The page's logo and colours (written by the asset generator) beside the unit's
# TAMVEX_SCORES_ASSETS. The units name /usr/local, where a hand install puts
# the server; an installed unit names the prefix it is installed under, and its
# "Install by hand" comment becomes where the package put everything.
set(TAMVEX_INSTALL_SERVER_ASSETS "share/tamvex-scores")
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/server/ DESTINATION ${TAMVEX_INSTALL_SERVER_ASSETS}
  COMPONENT server OPTIONAL)
foreach(unit ${server_units})
  get_filename_component(unit_name ${unit} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${unit})
  file(READ ${unit} unit_text)
  string(REGEX REPLACE "# Install by hand:[^`]*`systemctl daemon-reload && ([^`]*)`\\.\n"
    "# Installed as /usr/local/lib/systemd/system/${unit_name}, with the server in\n# /usr/local/bin, the game that verifies replays in /usr/local/lib/tamvex and the page's\n# logo and colours in /usr/local/share/tamvex-scores; start it with `\\1`.\n"
    unit_text "${unit_text}")
  string(REPLACE "/usr/local/" "${CMAKE_INSTALL_PREFIX}/" unit_text "${unit_text}")
  file(WRITE ${gen}/${unit_name} "${unit_text}")
  install(FILES ${gen}/${unit_name} DESTINATION lib/systemd/system COMPONENT server)
endforeach()

# The browser build: tamvex.js, tamvex.wasm, tamvex.worker.js and tamvex.data
# (the data folder), made by scripts/build-web.sh with Emscripten. Every
# source of src/ is compiled once into the one program; the pieces the
# browser lacks are replaced inside the sources (__EMSCRIPTEN__).
#
# Threads need SharedArrayBuffer, so the page must be served with
# Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy:
# require-corp (the scores server's --web does).
set(TAMVEX_WEB_DATA "" CACHE PATH "The data folder to pack into tamvex.data")
if(NOT TAMVEX_WEB_DATA OR NOT EXISTS "${TAMVEX_WEB_DATA}")
  message(FATAL_ERROR "TAMVEX_WEB_DATA must name the generated data folder")
endif()

# Loading workers, sound decoders and the network's worker, with room to spare:
# a thread the pool cannot serve at once would wait for the main thread.
set(TAMVEX_WEB_THREADS 12)

add_compile_options(-pthread)
file(GLOB_RECURSE web_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/host/cmdline.cpp PROPERTIES
  COMPILE_DEFINITIONS TAMVEX_VERSION="${PROJECT_VERSION}")

add_executable(tamvex ${web_srcs})
target_include_directories(tamvex PRIVATE ${CMAKE_SOURCE_DIR}/src)
# stb is header-only: its folder alone, never the rest of /usr/include.
target_include_directories(tamvex SYSTEM PRIVATE /usr/include/stb)
target_compile_options(tamvex PRIVATE -Wall -Wextra)
target_link_options(tamvex PRIVATE
  -pthread -sPTHREAD_POOL_SIZE=${TAMVEX_WEB_THREADS}
  -sUSE_GLFW=3 -sLEGACY_GL_EMULATION=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sGL_UNSAFE_OPTS=0
  -lopenal -lidbfs.js -sFETCH=1
  -sINITIAL_MEMORY=268435456 -sALLOW_MEMORY_GROWTH=1 -Wno-pthreads-mem-growth
  -sENVIRONMENT=web,worker -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=FS,ENV
  "SHELL:--preload-file ${TAMVEX_WEB_DATA}@/game/data"
  # The asset preview and the scores page's pictures are not the game's.
  "SHELL:--exclude-file ${TAMVEX_WEB_DATA}/contact-sheet.png"
  "SHELL:--exclude-file ${TAMVEX_WEB_DATA}/server")
set_target_properties(tamvex PROPERTIES SUFFIX ".js")

# Running the cross-built Windows programs on this machine, under Wine: a
# 32-bit prefix for the x86 build, a 64-bit one for the x64 build. Included
# before any target exists, so that every executable target gets Wine as its
# emulator: add_test() with a target as its command, and
# gtest_discover_tests(), then run the program under Wine with nothing more
# to say.
#
# - One prefix, under the build folder, so that a build never touches the
#   user's own ~/.wine; of the build's own width (WINEARCH), as a 32-bit
#   prefix runs no 64-bit program. It is created by the build (target
#   wine_prefix), not by the first test, so that tests never race to create
#   it.
# - The loader of the build's width: Debian's wine starts the 32-bit one
#   whenever wine32 is installed, wine64 beside it or not; the 64-bit one
#   is wine64, in /usr/lib/wine. The wineserver script picks the server,
#   which serves either.
# - Programs start through cmake/wine-run.sh, which keeps one Wine session
#   up across the tests (see there why).
# - Wine's debug output off; the .NET and HTML engines disabled, so Wine
#   never offers to download them; no display, so it needs no X server.
# - The DLL and every program in one folder, bin/, where the Windows loader
#   looks first for the DLLs a program imports.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(BRINDLEX_WINE_ARCH win64)
  find_program(BRINDLEX_WINE NAMES wine64 REQUIRED HINTS /usr/lib/wine /usr/lib64/wine)
else()
  set(BRINDLEX_WINE_ARCH win32)
  find_program(BRINDLEX_WINE NAMES wine REQUIRED)
endif()
find_program(BRINDLEX_WINESERVER wineserver REQUIRED
  HINTS /usr/lib/wine /usr/lib/i386-linux-gnu/wine)

set(BRINDLEX_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(BRINDLEX_WINE_ENV
  ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    WINEPREFIX=${BRINDLEX_WINE_PREFIX}
    WINEARCH=${BRINDLEX_WINE_ARCH}
    WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml="
    BRINDLEX_WINE=${BRINDLEX_WINE}
    BRINDLEX_WINESERVER=${BRINDLEX_WINESERVER})
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRINDLEX_WINE_ENV} ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# wineboot writes the prefix; waiting for the server to go makes sure its
# registry files are on disk before the first test starts Wine again.
add_custom_command(
  OUTPUT ${BRINDLEX_WINE_PREFIX}/system.reg
  COMMAND ${BRINDLEX_WINE_ENV} ${BRINDLEX_WINE} wineboot --init
  COMMAND ${BRINDLEX_WINE_ENV} ${BRINDLEX_WINESERVER} --wait
  COMMENT "Creating the Wine prefix ${BRINDLEX_WINE_PREFIX}"
  VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS ${BRINDLEX_WINE_PREFIX}/system.reg)

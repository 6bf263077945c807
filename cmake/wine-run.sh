#!/bin/sh
# wine-run.sh PROGRAM [ARGUMENT...]: the cross build's test emulator; runs a
# Windows program under Wine and exits with its status. The prefix and the
# rest of Wine's settings come from the environment (cmake/BrindlexWine.cmake).
#
# CTest waits for every process that holds a test's output to end. The first
# Wine program of a session starts Wine's server and background services,
# which inherit that output and live on for seconds after the program; each
# test would then take seconds. So the server and services are started here
# first, with their output elsewhere, and the server stays up for a while
# after the last program, for the next test to find. Both are no-ops once
# the session is up.
"${BRINDLEX_WINESERVER:-wineserver}" --persistent=30 </dev/null >/dev/null 2>&1
"${BRINDLEX_WINE:-wine}" cmd.exe /c exit </dev/null >/dev/null 2>&1
exec "${BRINDLEX_WINE:-wine}" "$@"

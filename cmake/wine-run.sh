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

# The program runs as a child, not in place of this shell, so that its end
# by a signal is said here with its own status: cmake -E env, between CTest
# and this script, turns a signal into status 1 and a word on standard
# error ("Subprocess killed"), which a test that keeps only standard output
# (test discovery among them) shows as a bare status 1. A Wine program ends
# by a signal when something outside it kills it (the Wine server, when a
# process it has ended is not gone a second later; the kernel's
# out-of-memory killer) or when it crashes.
"${BRINDLEX_WINE:-wine}" "$@"
status=$?
if [ "$status" -gt 128 ]; then
  signal=$(kill -l "$status" 2>/dev/null || echo "$((status - 128))")
  echo "wine-run.sh: $1 ended with status $status, as one killed by signal $signal does" >&2
fi
exit "$status"

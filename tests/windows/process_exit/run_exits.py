#!/usr/bin/env python3
"""Runs an exit host RUNS times with each DLL, under the emulator, and
counts the runs that hang (not ended after PATIENCE seconds with the
library's DLL, CONTROL_PATIENCE with the control), crash (a status other
than 0) or give a wrong answer (status 3). The library's DLL must never
hang, crash or answer wrongly; its patience is long, so that a slow machine
is not taken for a hang. The control DLL (no runtime, the same heap work)
shows what Wine does at such an exit by itself: its counts are printed
beside, and asked nothing of, and a short patience keeps its hangs cheap. Each run that crashed or answered
wrongly is listed with its status and the end of what it wrote to standard
error.

usage: run_exits.py RUNS PATIENCE CONTROL_PATIENCE EMULATOR... -- HOST LIBRARY_DLL CONTROL_DLL
"""
import os
import signal
import subprocess
import sys
import tempfile


def run_once(command, patience):
    """The run's exit status (None when it hung) and its standard error,
    which holds the emulator's words on how a crashed run ended."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors, start_new_session=True)
        try:
            status = process.wait(timeout=patience)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            status = None
        errors.seek(0)
        return status, errors.read().decode(errors="replace")


def tally(emulator, host, dll, check, runs, patience):
    """The count of each outcome, and a line for each run that crashed or
    answered wrongly: its number, its status and the end of its standard
    error."""
    outcomes = {"clean": 0, "hung": 0, "wrong": 0, "crashed": 0}
    unclean = []
    for run in range(runs):
        status, errors = run_once(emulator + [host, dll] + (["check"] if check else []), patience)
        if status == 0:
            outcomes["clean"] += 1
            continue
        outcome = "hung" if status is None else "wrong" if status == 3 else "crashed"
        outcomes[outcome] += 1
        if outcome == "hung":
            continue
        said = " | ".join(errors.strip().splitlines()[-6:])
        unclean.append(f"  run {run + 1}: {outcome}, status {status}" + (f": {said}" if said else ""))
    return outcomes, unclean


def main():
    runs, patience, control_patience = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
    split = sys.argv.index("--")
    emulator = sys.argv[4:split]
    host, library, control = sys.argv[split + 1:split + 4]
    ours, our_unclean = tally(emulator, host, library, True, runs, patience)
    theirs, their_unclean = tally(emulator, host, control, False, runs, control_patience)
    for line in [f"library DLL: {ours}"] + our_unclean + [f"control DLL: {theirs}"] + their_unclean:
        print(line)
    if ours["hung"] or ours["crashed"] or ours["wrong"]:
        print("the library's DLL hung, crashed or answered wrongly")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs an exit host RUNS times with each DLL, under the emulator, and
counts the runs that hang (not ended after PATIENCE seconds), crash (a
status other than 0) or give a wrong answer (status 3). The library's DLL
must never hang, crash or answer wrongly. The control DLL (no runtime, the
same heap work) shows what Wine does at such an exit by itself: its counts
are printed beside, and asked nothing of.

usage: run_exits.py RUNS PATIENCE EMULATOR... -- HOST LIBRARY_DLL CONTROL_DLL
"""
import os
import signal
import subprocess
import sys


def run_once(command, patience):
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        return process.wait(timeout=patience)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return None


def tally(emulator, host, dll, check, runs, patience):
    outcomes = {"clean": 0, "hung": 0, "wrong": 0, "crashed": 0}
    for _ in range(runs):
        status = run_once(emulator + [host, dll] + (["check"] if check else []), patience)
        if status is None:
            outcomes["hung"] += 1
        elif status == 0:
            outcomes["clean"] += 1
        elif status == 3:
            outcomes["wrong"] += 1
        else:
            outcomes["crashed"] += 1
    return outcomes


def main():
    runs, patience = int(sys.argv[1]), float(sys.argv[2])
    split = sys.argv.index("--")
    emulator = sys.argv[3:split]
    host, library, control = sys.argv[split + 1:split + 4]
    ours = tally(emulator, host, library, True, runs, patience)
    theirs = tally(emulator, host, control, False, runs, patience)
    print(f"library DLL: {ours}")
    print(f"control DLL: {theirs}")
    if ours["hung"] or ours["crashed"] or ours["wrong"]:
        print("the library's DLL hung, crashed or answered wrongly")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

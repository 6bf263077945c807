// What the exit hosts share: the four exported functions they call, found
// by name in the DLL named on their command line (the library's, or the
// control with the same exports), the start of their threads, and the check
// of an answer, which ends the process with status 3 on a wrong one while
// checking is on.
#pragma once

#include <windows.h>

#include <cstdint>

#include "brindlex.h"
#include "library_functions.h"

namespace exit_host {

// Loads `dll` and finds the four; false when it could not.
inline bool Load(const char* dll, brindlex_test::LibraryFunctions* functions) {
  HMODULE module = LoadLibraryA(dll);
  if (module == nullptr) return false;
  *functions = brindlex_test::LibraryFunctions::Found(
      [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); });
  return functions->Complete();
}

// Set from the command line before the threads start.
inline bool g_checking = false;

inline void Check(bool good) {
  if (g_checking && !good) TerminateProcess(GetCurrentProcess(), 3);
}

// A thread that Wine is still starting when the process ends can take the
// whole process down with SIGSEGV in Wine's own signal handling, whatever
// DLL is loaded and whatever the other threads do. So a host ends its
// process only once every thread runs its own code, and a run counts only
// what happens to threads inside the DLL. A fixed pause after starting
// them does not make sure of that: on two cores kept busy by the threads
// already running, the next ones can take longer to start than on the
// machine the pause was chosen on.
inline volatile LONG g_running = 0;

// A worker's first act.
inline void CountRunning() { InterlockedIncrement(&g_running); }

// Starts `count` threads running `worker`, each given its index, and returns
// once every one of them has called CountRunning; false when a thread could
// not be made.
inline bool StartWorkers(unsigned count, LPTHREAD_START_ROUTINE worker) {
  for (unsigned index = 0; index < count; ++index) {
    HANDLE thread = CreateThread(nullptr, 0, worker, reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
  }
  while (g_running < static_cast<LONG>(count)) Sleep(1);
  return true;
}

}  // namespace exit_host

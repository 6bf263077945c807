// What the exit hosts share: the four exported functions they call, found
// by name in the DLL named on their command line (the library's, or the
// control with the same exports), and the check of an answer, which ends
// the process with status 3 on a wrong one while checking is on.
#pragma once

#include <windows.h>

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

}  // namespace exit_host

// What the exit hosts share: the four exported functions they call, found
// by name in the DLL named on their command line (the library's, or the
// control with the same exports), and the check of an answer, which ends
// the process with status 3 on a wrong one while checking is on.
#pragma once

#include <windows.h>

#include "brindlex.h"

namespace exit_host {

struct Functions {
  decltype(&VyrTagParse) parse = nullptr;
  decltype(&VyrGetTagDataSize) size = nullptr;
  decltype(&VyrGetTagData) data = nullptr;
  decltype(&VyrReleaseTagData) release = nullptr;
};

// Loads `dll` and finds the four; false when it could not.
inline bool Load(const char* dll, Functions* functions) {
  HMODULE module = LoadLibraryA(dll);
  if (module == nullptr) return false;
  auto find = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
  functions->parse = reinterpret_cast<decltype(functions->parse)>(find("VyrTagParse"));
  functions->size = reinterpret_cast<decltype(functions->size)>(find("VyrGetTagDataSize"));
  functions->data = reinterpret_cast<decltype(functions->data)>(find("VyrGetTagData"));
  functions->release = reinterpret_cast<decltype(functions->release)>(find("VyrReleaseTagData"));
  return functions->parse != nullptr && functions->size != nullptr && functions->data != nullptr &&
         functions->release != nullptr;
}

// Set from the command line before the threads start.
inline bool g_checking = false;

inline void Check(bool good) {
  if (g_checking && !good) TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace exit_host

// A library the host is linked with, whose constructor parses once before
// the host's main: the process's first registry entry is made during
// start-up. Built twice: linked with libbrindlex, or (STARTUP_OPENS_LIBRARY)
// opening it with dlopen and finding the functions with dlsym, from the
// constructor too.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>

#include "library_calls.h"

namespace {

exit_hosts::LibraryCalls g_calls{};

#if defined(STARTUP_OPENS_LIBRARY)
template <class Function>
void Find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  if (*function == nullptr) _exit(4);
}
#endif

__attribute__((constructor)) void ParseBeforeMain() {
#if defined(STARTUP_OPENS_LIBRARY)
  void* library = dlopen(BRINDLEX_LIBRARY_SONAME_PATH, RTLD_NOW);  // kept open until exit
  if (library == nullptr) _exit(4);
  Find(library, "VyrTagParse", &g_calls.parse);
  Find(library, "VyrGetTagDataSize", &g_calls.size);
  Find(library, "VyrGetTagData", &g_calls.data);
  Find(library, "VyrReleaseTagData", &g_calls.release);
#else
  g_calls = exit_hosts::LibraryCalls{VyrTagParse, VyrGetTagDataSize, VyrGetTagData, VyrReleaseTagData};
#endif
  static const std::uint8_t kBlock[] = {0x01, 0x01, 0xAA};
  const std::uint16_t length = sizeof kBlock;
  exit_hosts::Check(g_calls.parse(kBlock, &length) == BRINDLEX_SUCCESS);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const exit_hosts::LibraryCalls* StartupLibraryCalls() {
  return &g_calls;
}

// A library the host is linked with, whose constructor parses once before
// the host's main: the process's first registry entry is made during
// start-up. Built twice: linked with libbrindlex, or (STARTUP_OPENS_LIBRARY)
// opening it with dlopen and finding the functions with dlsym, from the
// constructor too.
#include <cstdint>

#include "library_calls.h"

namespace {

brindlex_test::LibraryFunctions g_calls{};

__attribute__((constructor)) void ParseBeforeMain() {
#if defined(STARTUP_OPENS_LIBRARY)
  g_calls = exit_hosts::OpenedLibraryCalls(BRINDLEX_LIBRARY_SONAME_PATH);
#else
  g_calls = brindlex_test::LibraryFunctions::Linked();
#endif
  static const std::uint8_t kBlock[] = {0x01, 0x01, 0xAA};
  const std::uint16_t length = sizeof kBlock;
  exit_hosts::Check(g_calls.parse(kBlock, &length) == BRINDLEX_SUCCESS);
}

}  // namespace

extern "C" __attribute__((visibility("default")))
const brindlex_test::LibraryFunctions* StartupLibraryCalls() {
  return &g_calls;
}

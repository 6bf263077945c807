// The system interfaces the helpers use: windows.h on Windows, the POSIX
// headers elsewhere; and the calling thread's id as the library reads it.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace brindlex_test {

// The system's id of the calling thread: the key the library keeps the
// thread's parser under.
inline std::uint32_t CurrentThreadId() {
#if defined(_WIN32)
  return static_cast<std::uint32_t>(GetCurrentThreadId());
#else
  return static_cast<std::uint32_t>(gettid());
#endif
}

}  // namespace brindlex_test

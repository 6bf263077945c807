// Loading and unloading the shared library as a host does with dlopen: the
// registry made at load is gone after unload, and a reload starts empty;
// and what a load leaves in the C library's list of exit handlers.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "loaded_library.h"

namespace {

// Exit handlers registered in the name of a module other than this
// program: this program defines __cxa_atexit in front of the C library's
// (its link exports it), counts such calls and passes every call on.
std::atomic<unsigned> g_handlersOfOtherModules{0};
extern "C" void* __dso_handle;

}  // namespace

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* module) {
  using Register = int (*)(void (*)(void*), void*, void*);
  static const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  if (module != nullptr && module != &__dso_handle) g_handlersOfOtherModules.fetch_add(1);
  return next(function, argument, module);
}

#ifndef BRINDLEX_LIBRARY_PATH
#error "BRINDLEX_LIBRARY_PATH must name the shared library"
#endif

namespace {

using brindlex_test::LoadedLibrary;

TEST(Reload, EachLoadStartsWithAnEmptyRegistry) {
  const std::uint8_t block[] = {0x05, 0x01, 0x42};
  const std::uint16_t length = sizeof block;
  const std::uint16_t tag = 5;
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_FALSE(LoadedLibrary::IsLoaded(BRINDLEX_LIBRARY_PATH));
    LoadedLibrary lib(BRINDLEX_LIBRARY_PATH);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();

    std::uint16_t size = 0;
    EXPECT_EQ(lib.size(&tag, &size), BRINDLEX_FAILURE) << "cycle " << cycle << ": stale entry";
    EXPECT_EQ(lib.release(), BRINDLEX_FAILURE);
    ASSERT_EQ(lib.parse(block, &length), BRINDLEX_SUCCESS);
    std::thread([&] { ASSERT_EQ(lib.parse(block, &length), BRINDLEX_SUCCESS); }).join();
    EXPECT_EQ(lib.size(&tag, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 1);

    ASSERT_TRUE(lib.Close());
    EXPECT_FALSE(LoadedLibrary::IsLoaded(BRINDLEX_LIBRARY_PATH)) << "the library must really unload";
  }
}

// The C library keeps exit handlers in blocks that an unload marks unused
// but never frees, and every later registration walks the unused blocks in
// front of the first one in use. So a load that many threads parse in
// registers its handler a bounded number of times, not once per thread.
TEST(Reload, ManyThreadsRegisterFewExitHandlers) {
  const std::uint8_t block[] = {0x05, 0x01, 0x42};
  const std::uint16_t length = sizeof block;
  LoadedLibrary lib(BRINDLEX_LIBRARY_PATH);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  const unsigned before = g_handlersOfOtherModules.load();
  for (int thread = 0; thread < 100; ++thread)
    std::thread([&] { ASSERT_EQ(lib.parse(block, &length), BRINDLEX_SUCCESS); }).join();
  const unsigned registered = g_handlersOfOtherModules.load() - before;
  EXPECT_GT(registered, 0u) << "the library registers its handler for its first entries";
  EXPECT_LE(registered, 16u) << "one handler for each of 100 threads' entries";
  ASSERT_TRUE(lib.Close());
}

}  // namespace

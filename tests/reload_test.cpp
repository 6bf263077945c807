// Loading and unloading the shared library as a host does with dlopen: the
// registry made at load is gone after unload, and a reload starts empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "loaded_library.h"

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

}  // namespace

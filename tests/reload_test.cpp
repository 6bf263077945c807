// Loading and unloading the shared library as a host does with dlopen: the
// registry made at load is gone after unload, and a reload starts empty.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#ifndef BRINDLEX_LIBRARY_PATH
#error "BRINDLEX_LIBRARY_PATH must name the shared library"
#endif

namespace {

using ParseFn = std::int32_t (*)(const std::uint8_t*, const std::uint16_t*);
using SizeFn = std::int32_t (*)(const std::uint16_t*, std::uint16_t*);
using ReleaseFn = std::int32_t (*)();

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = INT32_MIN;

struct Library {
  void* handle = nullptr;
  ParseFn parse = nullptr;
  SizeFn size = nullptr;
  ReleaseFn release = nullptr;
};

Library Open() {
  Library lib;
  lib.handle = dlopen(BRINDLEX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) return lib;
  lib.parse = reinterpret_cast<ParseFn>(dlsym(lib.handle, "VyrTagParse"));
  lib.size = reinterpret_cast<SizeFn>(dlsym(lib.handle, "VyrGetTagDataSize"));
  lib.release = reinterpret_cast<ReleaseFn>(dlsym(lib.handle, "VyrReleaseTagData"));
  return lib;
}

bool IsLoaded() {
  void* handle = dlopen(BRINDLEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(Reload, EachLoadStartsWithAnEmptyRegistry) {
  const std::uint8_t block[] = {0x05, 0x01, 0x42};
  const std::uint16_t length = sizeof block;
  const std::uint16_t tag = 5;
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_FALSE(IsLoaded());
    Library lib = Open();
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_TRUE(lib.parse && lib.size && lib.release);

    std::uint16_t size = 0;
    EXPECT_EQ(lib.size(&tag, &size), kFailure) << "cycle " << cycle << ": stale entry";
    EXPECT_EQ(lib.release(), kFailure);
    ASSERT_EQ(lib.parse(block, &length), kSuccess);
    std::thread([&] { ASSERT_EQ(lib.parse(block, &length), kSuccess); }).join();
    EXPECT_EQ(lib.size(&tag, &size), kSuccess);
    EXPECT_EQ(size, 1);

    ASSERT_EQ(dlclose(lib.handle), 0);
    EXPECT_FALSE(IsLoaded()) << "the library must really unload";
  }
}

}  // namespace

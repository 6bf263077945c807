// The registry under a platform layer whose thread ids the test picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "boundary/platform.h"
#include "brindlex.h"
#include "fake_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { brindlex::OnModuleLoad(); }
  void TearDown() override { brindlex::OnModuleUnload(); }
};

template <class Body>
void OnThreadWithId(std::uint32_t id, Body body) {
  std::thread([id, body] {
    fake_platform::SetThreadId(id);
    body();
  }).join();
}

std::int32_t Parse(const Bytes& block) {
  const auto length = static_cast<std::uint16_t>(block.size());
  return VyrTagParse(block.data(), &length);
}

std::int32_t SizeOf(std::uint16_t tag, std::uint16_t* size) { return VyrGetTagDataSize(&tag, size); }

TEST_F(Registry, ReusedIdInheritsTheEntryAndItsRecords) {
  OnThreadWithId(42, [] { ASSERT_EQ(Parse(Bytes{0x03, 0x01, 0x99}), BRINDLEX_SUCCESS); });
  OnThreadWithId(43, [] {
    std::uint16_t size = 0;
    EXPECT_EQ(SizeOf(3, &size), BRINDLEX_FAILURE);
  });
  OnThreadWithId(42, [] {
    std::uint16_t size = 0;
    EXPECT_EQ(SizeOf(3, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_SUCCESS);
  });
  OnThreadWithId(42, [] {
    std::uint16_t size = 0;
    EXPECT_EQ(SizeOf(3, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(SizeOf(255, &size), BRINDLEX_SUCCESS) << "the entry outlives a release";
  });
}

TEST_F(Registry, UnloadDestroysEveryEntry) {
  OnThreadWithId(7, [] { ASSERT_EQ(Parse(Bytes{0x01, 0x00}), BRINDLEX_SUCCESS); });
  brindlex::OnModuleUnload();
  brindlex::OnModuleLoad();
  OnThreadWithId(7, [] { EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE); });
}

TEST_F(Registry, AThreadAsksForItsIdOnlyUntilItHasAParser) {
  OnThreadWithId(9, [] {
    std::uint16_t size = 0;
    const int before = fake_platform::IdRequests();
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(fake_platform::IdRequests(), before + 1);
    ASSERT_EQ(Parse(Bytes{0x01, 0x00}), BRINDLEX_SUCCESS);
    EXPECT_EQ(fake_platform::IdRequests(), before + 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SizeOf(1, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_SUCCESS);
    EXPECT_EQ(fake_platform::IdRequests(), before + 2);
  });
  EXPECT_EQ(VyrbrindlexVer(), BRINDLEX_VERSION_WORD);
}

TEST_F(Registry, ReusedIdWhoseFirstCallIsAParseTakesOverTheEntry) {
  OnThreadWithId(77, [] { ASSERT_EQ(Parse(Bytes{0x04, 0x01, 0x44}), BRINDLEX_SUCCESS); });
  OnThreadWithId(77, [] { ASSERT_EQ(Parse(Bytes{0x06, 0x00}), BRINDLEX_SUCCESS); });
  OnThreadWithId(77, [] {
    std::uint16_t size = 0x7777;
    EXPECT_EQ(SizeOf(6, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(SizeOf(4, &size), BRINDLEX_FAILURE);
  });
}

// Calls that arrive while the module is not loaded (a host's mistake) fail
// instead of touching a registry that is gone; unloading twice is harmless.
TEST(Unloaded, EveryCallFailsAndASecondUnloadIsHarmless) {
  brindlex::OnModuleLoad();
  brindlex::OnModuleUnload();
  brindlex::OnModuleUnload();
  OnThreadWithId(5, [] {
    std::uint16_t size = 0x7777;
    EXPECT_EQ(Parse(Bytes{0x04, 0x01, 0x44}), BRINDLEX_FAILURE);
    EXPECT_EQ(SizeOf(4, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(size, 0x7777);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE);
  });
}

}  // namespace

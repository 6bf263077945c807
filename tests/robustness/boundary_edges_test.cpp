// Paths of the registry that ordinary use rarely takes, over the platform
// layer whose thread ids the test picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "boundary/platform.h"
#include "brindlex.h"
#include "fake_platform.h"

namespace {

template <class Body>
void OnThreadWithId(std::uint32_t id, Body body) {
  std::thread([id, body] {
    fake_platform::SetThreadId(id);
    body();
  }).join();
}

const std::uint8_t kBlock[] = {0x04, 0x01, 0x44};
const std::uint16_t kLength = sizeof kBlock;

// Calls that arrive while the module is not loaded (a host's mistake)
// fail instead of touching a registry that is gone; unloading twice is
// harmless.
TEST(Unloaded, EveryCallFailsAndASecondUnloadIsHarmless) {
  brindlex::OnModuleLoad();
  brindlex::OnModuleUnload();
  brindlex::OnModuleUnload();
  OnThreadWithId(5, [] {
    const std::uint16_t tag = 4;
    std::uint16_t size = 0x7777;
    EXPECT_EQ(VyrTagParse(kBlock, &kLength), BRINDLEX_FAILURE);
    EXPECT_EQ(VyrGetTagDataSize(&tag, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(size, 0x7777);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE);
  });
}

// A new thread handed the id of one that ended, whose first call is a
// parse, takes over that entry rather than creating a second one.
TEST(ReusedId, FirstParseFindsTheEntryOfTheEndedThread) {
  brindlex::OnModuleLoad();
  OnThreadWithId(77, [] { ASSERT_EQ(VyrTagParse(kBlock, &kLength), BRINDLEX_SUCCESS); });
  OnThreadWithId(77, [] {
    const std::uint8_t other[] = {0x06, 0x00};
    const std::uint16_t length = sizeof other;
    ASSERT_EQ(VyrTagParse(other, &length), BRINDLEX_SUCCESS);
  });
  OnThreadWithId(77, [] {
    const std::uint16_t tag = 6;
    std::uint16_t size = 0x7777;
    EXPECT_EQ(VyrGetTagDataSize(&tag, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 0);
  });
  brindlex::OnModuleUnload();
}

}  // namespace

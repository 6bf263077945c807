// The registry under a platform layer whose thread ids the test picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "boundary/registry.h"
#include "brindlex.h"
#include "exported_calls.h"
#include "fake_platform.h"

namespace {

using brindlex_test::Bytes;

// Loads the registry before each test and unloads it afterwards, so no entry made under a chosen
// id reaches the next test.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { brindlex::registry::OnModuleLoad(); }
  void TearDown() override { brindlex::registry::OnModuleUnload(); }
};

// The id is set inside the new thread, before the body, because the fake platform keeps it per
// thread. Joining here makes calls with the same id follow one another, as reuse requires, and
// keeps the plain request counter free of concurrent access.
template <class Body>
void OnThreadWithId(std::uint32_t id, Body body) {
  std::thread([id, body] {
    fake_platform::SetThreadId(id);
    body();
  }).join();
}

using brindlex_test::Parse;
using brindlex_test::SizeOf;

TEST_F(Registry, ReusedIdInheritsTheEntryAndItsRecords) {
  OnThreadWithId(42, [] { ASSERT_EQ(Parse(Bytes{0x03, 0x01, 0x99}), BRINDLEX_SUCCESS); });
  OnThreadWithId(43, [] {
    std::uint16_t size = 0;
    EXPECT_EQ(SizeOf(3, &size), BRINDLEX_FAILURE);
  });
  // This is a new thread with an empty slot, so it can reach the first thread's record only by
  // looking up the id 42.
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
  brindlex::registry::OnModuleUnload();
  // Loading again lets the next call reach a working registry, so its failure shows that the entry
  // is gone. It also gives TearDown a loaded module to unload.
  brindlex::registry::OnModuleLoad();
  OnThreadWithId(7, [] { EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE); });
}

TEST_F(Registry, AThreadAsksForItsIdOnlyUntilItHasAParser) {
  OnThreadWithId(9, [] {
    std::uint16_t size = 0;
    // The counter runs on through the whole program, so only differences from this starting value
    // mean anything.
    const int before = fake_platform::IdRequests();
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_FAILURE);
    // A failed look-up leaves nothing in the thread's slot, so the parse below has to ask once
    // more. From then on the slot holds the parser and the count stays at two.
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
  // Here the look-up starts from a parse, not a query. It must take over the existing entry and
  // replace its records: tag 4 goes and tag 6 comes.
  OnThreadWithId(77, [] { ASSERT_EQ(Parse(Bytes{0x06, 0x00}), BRINDLEX_SUCCESS); });
  OnThreadWithId(77, [] {
    std::uint16_t size = 0x7777;
    EXPECT_EQ(SizeOf(6, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(SizeOf(4, &size), BRINDLEX_FAILURE);
  });
}

// Thousands of thread ids, and the id 0, which no kernel hands out but a
// platform could: every one finds its own parser.
TEST_F(Registry, EveryIdFindsItsOwnParserHoweverManyThereAre) {
  constexpr std::uint32_t kIds = 13000;
  std::thread([] {
    // One thread plays all 13001 ids. Setting an id also empties the slot, so every call has to
    // search the registry.
    for (std::uint32_t id = 0; id <= kIds; ++id) {
      fake_platform::SetThreadId(id);
      const auto value = static_cast<std::uint8_t>(id);
      // The id itself is stored as the value, low byte first: 13000 is 0x32C8, stored as C8 32.
      ASSERT_EQ(Parse(Bytes{0x01, 0x02, value, static_cast<std::uint8_t>(id >> 8)}),
                BRINDLEX_SUCCESS);
    }
    // Counts from 13000 down to 0. The test comes before the decrement because an unsigned id can
    // never be below zero.
    for (std::uint32_t id = kIds + 1; id-- > 0;) {
      fake_platform::SetThreadId(id);
      const std::uint16_t tag = 1;
      const std::uint16_t capacity = 2;
      std::uint8_t value[2] = {};
      ASSERT_EQ(VyrGetTagData(&tag, value, &capacity), BRINDLEX_SUCCESS) << "id " << id;
      ASSERT_EQ(value[0] | value[1] << 8, static_cast<int>(id));
    }
    fake_platform::SetThreadId(kIds + 1);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE) << "an id that never parsed";
  }).join();
}

// Calls that arrive while the module is not loaded (a host's mistake) fail
// instead of touching a registry that is gone; unloading twice is harmless.
TEST(Unloaded, EveryCallFailsAndASecondUnloadIsHarmless) {
  // This test does not use the fixture, since it needs the module to stay unloaded while the calls
  // are made.
  brindlex::registry::OnModuleLoad();
  brindlex::registry::OnModuleUnload();
  brindlex::registry::OnModuleUnload();
  OnThreadWithId(5, [] {
    std::uint16_t size = 0x7777;
    // Even a parse, which otherwise creates the thread's entry, must fail here and create nothing.
    EXPECT_EQ(Parse(Bytes{0x04, 0x01, 0x44}), BRINDLEX_FAILURE);
    EXPECT_EQ(SizeOf(4, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(size, 0x7777);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE);
  });
}

}  // namespace

// What a thread that parsed, released and ended leaves on the heap: its
// registry entry and nothing else. Thread ids come back in a cycle, so a
// host that keeps starting threads keeps adding entries; each must be
// small. Measured with the C library's own count of bytes in use.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "brindlex.h"

namespace {

// The largest block: tags 0..254, 255 bytes each.
std::vector<std::uint8_t> MaximalBlock() {
  std::vector<std::uint8_t> block;
  for (unsigned tag = 0; tag < 255; ++tag) {
    block.push_back(static_cast<std::uint8_t>(tag));
    block.push_back(255);
    block.insert(block.end(), 255, static_cast<std::uint8_t>(tag));
  }
  return block;
}

void ParseAndRelease(const std::vector<std::uint8_t>& block) {
  const auto length = static_cast<std::uint16_t>(block.size());
  ASSERT_EQ(VyrTagParse(block.data(), &length), BRINDLEX_SUCCESS);
  ASSERT_EQ(VyrReleaseTagData(), BRINDLEX_SUCCESS);
}

TEST(ReleasedEntry, KeepsAtMostAFewHundredBytes) {
  constexpr int kThreads = 4000;
  constexpr std::size_t kGoalBytes = 256;
  const std::vector<std::uint8_t> block = MaximalBlock();
  std::thread([&block] { ParseAndRelease(block); }).join();  // the C library's own first-use costs

  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < kThreads; ++i) std::thread([&block] { ParseAndRelease(block); }).join();
  const std::size_t after = mallinfo2().uordblks;

  const double perEntry = static_cast<double>(after - before) / kThreads;
  std::printf("heap per released entry: %.1f bytes\n", perEntry);
  EXPECT_LE(perEntry, kGoalBytes);
}

}  // namespace

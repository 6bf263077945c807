// The node pool: blocks come back for reuse, and an over-aligned pool hands
// out blocks on their own cache lines and frees what it allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "parser/node_pool.h"

namespace {

TEST(NodePool, ReserveMakesThatManyTakesSucceed) {
  brindlex::NodePool<64> pool;
  ASSERT_TRUE(pool.Reserve(3));
  std::set<void*> blocks = {pool.Take(), pool.Take(), pool.Take()};
  EXPECT_EQ(blocks.size(), 3u);
  for (void* block : blocks) pool.Give(block);
  ASSERT_TRUE(pool.Reserve(3));  // the three given back, nothing new
  std::set<void*> again = {pool.Take(), pool.Take(), pool.Take()};
  EXPECT_EQ(again, blocks);
  for (void* block : again) pool.Give(block);
}

TEST(NodePool, OveralignedBlocksSitOnTheirOwnLines) {
  constexpr std::size_t kLine = 64;
  brindlex::NodePool<2 * kLine, kLine> pool;
  ASSERT_TRUE(pool.Reserve(8));
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(static_cast<unsigned char*>(pool.Take()));
  for (unsigned char* block : blocks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kLine, 0u);
    for (std::size_t i = 0; i < 2 * kLine; ++i) block[i] = 0xAB;  // the whole block is usable
  }
  for (unsigned char* block : blocks) pool.Give(block);
}  // the pool frees each allocation, not the block cut from it

}  // namespace

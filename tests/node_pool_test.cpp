// The node pool: blocks come back for reuse, and a container whose owner
// did not reserve still gets its nodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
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

// Code outside the library may insert into a pooled container without
// reserving: it gets a node all the same, as from any standard container.
TEST(NodePool, AnInsertionThatDidNotReserveStillGetsANode) {
  using Pool = brindlex::NodePool<brindlex::TreeNodeBytes<std::pair<const int, int>>()>;
  Pool pool;
  using Allocator = brindlex::PoolAllocator<std::pair<const int, int>, Pool>;
  std::map<int, int, std::less<int>, Allocator> map{Allocator{&pool}};
  const std::uint32_t before = pool.Changes();
  map.emplace(7, 70);
  map.emplace(8, 80);
  EXPECT_EQ(map.at(7), 70);
  EXPECT_NE(pool.Changes(), before) << "an owner must see that its container changed";
  map.clear();
  pool.FreeSpares();
}

}  // namespace

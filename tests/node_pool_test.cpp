// The node pool: blocks come back for reuse, a container whose owner did
// not reserve still gets its nodes, and nodes may move between containers
// of different pools.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "parser/node_pool.h"

namespace {

using Pool = brindlex::NodePool<brindlex::TreeNodeBytes<std::pair<const int, int>>()>;
using Allocator = brindlex::PoolAllocator<std::pair<const int, int>, Pool>;
using PooledMap = std::map<int, int, std::less<int>, Allocator>;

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
  Pool pool;
  PooledMap map{Allocator{&pool}};
  map.emplace(7, 70);
  map.emplace(8, 80);
  EXPECT_EQ(map.at(7), 70);
  map.clear();
  pool.FreeSpares();
}

// Swapped, merged and handed over between containers of two pools, and
// copied into one with no pool that outlives both: every node, and the run
// that three of them came in, is freed once, by whichever container or
// pool holds it last (the sanitizer and valgrind builds check that).
TEST(NodePool, NodesMoveBetweenPoolsAndCopiesOutliveThem) {
  auto copy = std::make_unique<PooledMap>(Allocator{nullptr});
  {
    Pool firstPool;
    Pool secondPool;
    PooledMap first{Allocator{&firstPool}};
    PooledMap second{Allocator{&secondPool}};
    ASSERT_TRUE(firstPool.Reserve(3));  // one run of three blocks
    first.emplace(1, 10);
    first.emplace(2, 20);
    second.emplace(3, 30);
    first.swap(second);  // the run's blocks now in the second map
    second.erase(2);     // one of them to the second pool's free list
    first.merge(second);
    second.insert(first.extract(3));
    EXPECT_EQ(first, (PooledMap({{1, 10}}, Allocator{nullptr})));
    EXPECT_EQ(second, (PooledMap({{3, 30}}, Allocator{nullptr})));
    *copy = PooledMap(first);
    EXPECT_EQ(copy->get_allocator().pool(), nullptr) << "a copy must not use the original's pool";
    first.clear();
    firstPool.FreeSpares();
  }
  EXPECT_EQ(copy->at(1), 10);
  copy->emplace(4, 40);
  copy->erase(1);
}

}  // namespace

// A size-then-data query pair, as a host asks it, through the shared
// library, against the same two questions put to a bare
// std::map<uint16_t, std::vector<uint8_t>> holding the same values. Each
// thread queries a block of its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include "bench_blocks.h"
#include "brindlex.h"
#include "thread_counts.h"

namespace {

using bench::Block;
using BareMap = std::map<std::uint16_t, std::vector<std::uint8_t>>;

// Fills the map from the block's own element list, so both sides hold the same bytes. A
// zero-length element still gets an entry with an empty vector, and a repeated tag keeps only its
// last value, because assign replaces what was there.
BareMap BareMapOf(const Block& block) {
  BareMap map;
  for (const bench::Element& element : block.elements) {
    const std::uint8_t* value = block.bytes.data() + element.valueOffset;
    map[element.tag].assign(value, value + element.length);
  }
  return map;
}

// The baseline's two questions are functions of their own, as the library's
// are, so that the compiler cannot fold the second look-up into the first.
__attribute__((noinline)) bool BareSize(const BareMap& map, std::uint16_t tag,
                                        std::uint16_t* size) {
  auto it = map.find(tag);
  if (it == map.end()) return false;
  *size = static_cast<std::uint16_t>(it->second.size());
  return true;
}

// Looks the tag up afresh, as a second call must, and refuses a buffer smaller than the value
// before copying. QueryBareMap passes the size BareSize just gave, so there the capacity fits
// exactly.
__attribute__((noinline)) bool BareData(const BareMap& map, std::uint16_t tag,
                                        std::uint8_t* buffer, std::uint16_t capacity) {
  auto it = map.find(tag);
  if (it == map.end() || capacity < it->second.size()) return false;
  std::memcpy(buffer, it->second.data(), it->second.size());
  return true;
}

// Parses once before the loop, so the timing covers queries alone. The block stays alive for the
// whole function, and the loop needs at least one tag in the order, since it reads order[next]
// before any test.
void QueryLibrary(benchmark::State& state, Block (*make)()) {
  const Block block = make();
  const std::vector<std::uint16_t> order = bench::QueryOrder(block);
  const std::uint16_t blockSize = block.Size();
  if (VyrTagParse(block.bytes.data(), &blockSize) != BRINDLEX_SUCCESS) {
    state.SkipWithError("parse failed");
    return;
  }
  // 65535 is the largest size a uint16_t can state, so one buffer allocated outside the timing
  // holds any value.
  std::vector<std::uint8_t> buffer(65535);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint16_t tag = order[next];
    // Wraps by comparison, which keeps a division out of the timed loop: with three tags, next
    // goes 0, 1, 2, 0.
    if (++next == order.size()) next = 0;
    std::uint16_t size = 0;
    // The size written by the first call is the capacity given to the second, so their order
    // matters; a failed first call skips the second.
    if (VyrGetTagDataSize(&tag, &size) != BRINDLEX_SUCCESS ||
        VyrGetTagData(&tag, buffer.data(), &size) != BRINDLEX_SUCCESS) {
      state.SkipWithError("query failed");
      break;
    }
    // Lets the buffer's address escape and then treats memory as read, so the copied bytes count
    // as used. Without this pair the compiler could drop a copy whose result nobody reads, above
    // all in the inlined baselines.
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  // Also reached after a failed query, because the loop is left with break.
  VyrReleaseTagData();
  state.SetItemsProcessed(state.iterations());
}

void QueryBareMap(benchmark::State& state, Block (*make)()) {
  const Block block = make();
  const std::vector<std::uint16_t> order = bench::QueryOrder(block);
  const BareMap map = BareMapOf(block);
  std::vector<std::uint8_t> buffer(65535);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint16_t tag = order[next];
    if (++next == order.size()) next = 0;
    std::uint16_t size = 0;
    if (!BareSize(map, tag, &size) || !BareData(map, tag, buffer.data(), size)) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The least a lookup and copy can cost: one inlined find and the copy.
void QueryBareFind(benchmark::State& state, Block (*make)()) {
  const Block block = make();
  const std::vector<std::uint16_t> order = bench::QueryOrder(block);
  const BareMap map = BareMapOf(block);
  std::vector<std::uint8_t> buffer(65535);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint16_t tag = order[next];
    if (++next == order.size()) next = 0;
    // Keeps the iterator for both the size and the bytes, so this case makes one look-up where
    // QueryBareMap makes two. No capacity test is needed, given the buffer's length.
    auto it = map.find(tag);
    if (it == map.end()) {
      state.SkipWithError("query failed");
      break;
    }
    std::memcpy(buffer.data(), it->second.data(), it->second.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(QueryLibrary, maximal, bench::MaximalBlock)->Name("query/maximal/library");
BENCHMARK_CAPTURE(QueryBareMap, maximal, bench::MaximalBlock)->Name("query/maximal/map");
BENCHMARK_CAPTURE(QueryBareFind, maximal, bench::MaximalBlock)->Name("query/maximal/find");
BENCHMARK_CAPTURE(QueryLibrary, small, bench::SmallBlock)->Name("query/small/library");
BENCHMARK_CAPTURE(QueryBareMap, small, bench::SmallBlock)->Name("query/small/map");
BENCHMARK_CAPTURE(QueryBareFind, small, bench::SmallBlock)->Name("query/small/find");

// ThreadCounts adds one run for each count: on 6 usable cores these are 1, 2, 4 and 6 threads. It
// also selects wall-clock time, so that rates of different thread counts can be compared.
BENCHMARK_CAPTURE(QueryLibrary, maximal_threads, bench::MaximalBlock)
    ->Name("query_threads/maximal/library")
    ->Apply(bench::ThreadCounts);
BENCHMARK_CAPTURE(QueryBareMap, maximal_threads, bench::MaximalBlock)
    ->Name("query_threads/maximal/map")
    ->Apply(bench::ThreadCounts);

}  // namespace

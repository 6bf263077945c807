// A parse through the shared library against its floor: the same value
// bytes copied into one fresh allocation per tag. Each thread parses a
// block of its own with its own parser.
#include <benchmark/benchmark.h>

#include "bench_blocks.h"
#include "brindlex.h"
#include "thread_counts.h"

namespace {

using bench::Block;

void ParseLibrary(benchmark::State& state, Block (*make)()) {
  const Block block = make();
  const std::uint16_t size = block.Size();
  for (auto _ : state) {
    if (VyrTagParse(block.bytes.data(), &size) != BRINDLEX_SUCCESS) {
      state.SkipWithError("parse failed");
      break;
    }
  }
  VyrReleaseTagData();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * size);
}

void ParseFloor(benchmark::State& state, Block (*make)()) {
  const Block block = make();
  bench::CopyFloor floor(block);
  for (auto _ : state) {
    if (!floor.Run()) {
      state.SkipWithError("allocation failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * block.Size());
}

// Two blocks whose tags differ, parsed in turn: every parse changes the set
// of tags, so none can refill the records of the one before.
void ParseAlternatingLibrary(benchmark::State& state) {
  const Block blocks[2] = {bench::MaximalBlock(), bench::MaximalBlockOtherTags()};
  const std::uint16_t sizes[2] = {blocks[0].Size(), blocks[1].Size()};
  unsigned next = 0;
  for (auto _ : state) {
    if (VyrTagParse(blocks[next].bytes.data(), &sizes[next]) != BRINDLEX_SUCCESS) {
      state.SkipWithError("parse failed");
      break;
    }
    next ^= 1;
  }
  VyrReleaseTagData();
  state.SetItemsProcessed(state.iterations());
}

void ParseAlternatingFloor(benchmark::State& state) {
  const Block blocks[2] = {bench::MaximalBlock(), bench::MaximalBlockOtherTags()};
  bench::CopyFloor floors[2] = {bench::CopyFloor(blocks[0]), bench::CopyFloor(blocks[1])};
  unsigned next = 0;
  for (auto _ : state) {
    if (!floors[next].Run()) {
      state.SkipWithError("allocation failed");
      break;
    }
    benchmark::ClobberMemory();
    next ^= 1;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ParseAlternatingLibrary)->Name("parse/alternating/library");
BENCHMARK(ParseAlternatingFloor)->Name("parse/alternating/floor");

BENCHMARK_CAPTURE(ParseLibrary, maximal, bench::MaximalBlock)->Name("parse/maximal/library");
BENCHMARK_CAPTURE(ParseFloor, maximal, bench::MaximalBlock)->Name("parse/maximal/floor");
BENCHMARK_CAPTURE(ParseLibrary, small, bench::SmallBlock)->Name("parse/small/library");
BENCHMARK_CAPTURE(ParseFloor, small, bench::SmallBlock)->Name("parse/small/floor");

BENCHMARK_CAPTURE(ParseLibrary, maximal_threads, bench::MaximalBlock)
    ->Name("parse_threads/maximal/library")
    ->Apply(bench::ThreadCounts);
BENCHMARK_CAPTURE(ParseFloor, maximal_threads, bench::MaximalBlock)
    ->Name("parse_threads/maximal/floor")
    ->Apply(bench::ThreadCounts);

}  // namespace

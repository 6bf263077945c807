// Every figure the ratio table reads, by name, with the case that makes
// it. The Google Benchmark programs and the DLL's timing loop both take
// their lists from here, so that a figure means the same on every
// platform. `add(name, factory)` is called once a figure; factory() makes
// a fresh case for each repetition.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "bench_blocks.h"
#include "bench_cases.h"

namespace bench {

// Parses and queries, one thread, each beside its floor or baseline in
// batches that take turns (Paired). Each case takes the functions `api`
// holds when it is made: a program that reloads the library updates them.
template <class Add>
void SteadyMeasures(const Api& api, Add&& add) {
  const auto parse = [&api](std::vector<Block> blocks) {
    return std::make_unique<LibraryParse>(api, std::move(blocks));
  };
  const auto walkCopy = [](std::vector<Block> blocks) {
    return std::make_unique<WalkCopyParse>(std::move(blocks));
  };
  const auto mallocPerValue = [](std::vector<Block> blocks) {
    return std::make_unique<MallocPerValueParse>(std::move(blocks));
  };
  const auto query = [&api](Block block) { return std::make_unique<LibraryQuery>(api, std::move(block)); };
  const auto map = [](const Block& block) { return std::make_unique<BareMapQuery>(block); };
  const auto find = [](const Block& block) { return std::make_unique<BareFindQuery>(block); };
  // Two blocks whose tags differ, parsed in turn: every parse changes the
  // set of tags, so none can refill the records of the one before.
  const auto alternating = [] { return std::vector<Block>{MaximalBlock(), MaximalBlockOtherTags()}; };

  add("parse/maximal/library_vs_walk_copy",
      [=] { return PairOf(parse({MaximalBlock()}), walkCopy({MaximalBlock()})); });
  add("parse/maximal/library_vs_malloc_per_value",
      [=] { return PairOf(parse({MaximalBlock()}), mallocPerValue({MaximalBlock()})); });
  add("parse/alternating/library_vs_walk_copy",
      [=] { return PairOf(parse(alternating()), walkCopy(alternating())); });
  add("parse/alternating/library_vs_malloc_per_value",
      [=] { return PairOf(parse(alternating()), mallocPerValue(alternating())); });
  add("parse/small/library_vs_malloc_per_value",
      [=] { return PairOf(parse({SmallBlock()}), mallocPerValue({SmallBlock()})); });

  add("query/maximal/library_vs_map", [=] { return PairOf(query(MaximalBlock()), map(MaximalBlock())); });
  add("query/maximal/library_vs_find", [=] { return PairOf(query(MaximalBlock()), find(MaximalBlock())); });
  // The two take turns on this thread's parser: each batch parses its
  // block first.
  add("query/maximal/library_vs_one_tag",
      [=] { return PairOf(query(MaximalBlock()), query(OneTagBlock())); });
  add("query/small/library_vs_map", [=] { return PairOf(query(SmallBlock()), map(SmallBlock())); });
  add("query/small/library_vs_find", [=] { return PairOf(query(SmallBlock()), find(SmallBlock())); });
}

// The same parse and query with many threads at once, each thread with a
// parser (and a case) of its own; for the scaling rows.
template <class Add>
void ThreadScalingMeasures(const Api& api, Add&& add) {
  add("parse_threads/maximal/library", [&api] { return LibraryParse(api, {MaximalBlock()}); });
  add("parse_threads/maximal/malloc_per_value",
      [] { return MallocPerValueParse({MaximalBlock()}); });
  add("query_threads/maximal/library", [&api] { return LibraryQuery(api, MaximalBlock()); });
  add("query_threads/maximal/map", [] { return BareMapQuery(MaximalBlock()); });
}

// A new thread's first call, on a library whose registry holds `entries`
// entries (or 1, for the calls timed alone); the parses with their floor. `manyEntries` adds the figures at
// 10,000 entries, which need 10,000 distinct thread ids.
template <class Add>
void NewThreadMeasures(FreshRegistry& registry, bool manyEntries, Add&& add) {
  FreshRegistry* fresh = &registry;
  add("new_thread_parse/maximal/entries/1",
      [fresh] { return NewThreadParse(*fresh, 1, MaximalBlock()); });
  add("new_thread_parse/tags20/entries/1",
      [fresh] { return NewThreadParse(*fresh, 1, TwentyTagBlock()); });
  add("new_thread_query/entries/1", [fresh] { return NewThreadQuery(*fresh, 1); });
  // The first parse and the first query pair timed alone, inside the new
  // thread, beside their floors there.
  add("first_parse_alone/maximal", [fresh] { return FirstParseAlone(*fresh, MaximalBlock()); });
  add("first_parse_alone/tags20", [fresh] { return FirstParseAlone(*fresh, TwentyTagBlock()); });
  add("first_query_alone/maximal", [fresh] { return FirstQueryAlone(*fresh, MaximalBlock()); });
  add("first_query_alone/tags20", [fresh] { return FirstQueryAlone(*fresh, TwentyTagBlock()); });
  if (manyEntries) {
    constexpr std::size_t kMany = 10000;
    add("new_thread_parse/tags20/entries/10000",
        [fresh] { return NewThreadParse(*fresh, kMany, TwentyTagBlock()); });
    add("new_thread_query/entries/10000", [fresh] { return NewThreadQuery(*fresh, kMany); });
  }
}

}  // namespace bench

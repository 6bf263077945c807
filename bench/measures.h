// Every figure the ratio table reads, by name, with the case that makes
// it. The Google Benchmark programs and the DLL's timing loop both take
// their lists from here, so that a figure means the same on every
// platform. `add(name, factory)` is called once a figure; factory() makes
// a fresh case for each repetition.
#pragma once

#include <cstddef>

#include "bench_blocks.h"
#include "bench_cases.h"

namespace bench {

// Parses and queries, one thread. Each case takes the functions `api`
// holds when it is made: a program that reloads the library updates them.
template <class Add>
void SteadyMeasures(const Api& api, Add&& add) {
  add("parse/maximal/library", [&api] { return LibraryParse(api, {MaximalBlock()}); });
  add("parse/maximal/walk_copy", [] { return WalkCopyParse({MaximalBlock()}); });
  add("parse/maximal/malloc_per_value", [] { return MallocPerValueParse({MaximalBlock()}); });
  // Two blocks whose tags differ, parsed in turn: every parse changes the
  // set of tags, so none can refill the records of the one before.
  add("parse/alternating/library",
      [&api] { return LibraryParse(api, {MaximalBlock(), MaximalBlockOtherTags()}); });
  add("parse/alternating/walk_copy",
      [] { return WalkCopyParse({MaximalBlock(), MaximalBlockOtherTags()}); });
  add("parse/alternating/malloc_per_value",
      [] { return MallocPerValueParse({MaximalBlock(), MaximalBlockOtherTags()}); });
  add("parse/small/library", [&api] { return LibraryParse(api, {SmallBlock()}); });
  add("parse/small/malloc_per_value", [] { return MallocPerValueParse({SmallBlock()}); });

  add("query/maximal/library", [&api] { return LibraryQuery(api, MaximalBlock()); });
  add("query/maximal/map", [] { return BareMapQuery(MaximalBlock()); });
  add("query/maximal/find", [] { return BareFindQuery(MaximalBlock()); });
  add("query/one_tag/library", [&api] { return LibraryQuery(api, OneTagBlock()); });
  add("query/small/library", [&api] { return LibraryQuery(api, SmallBlock()); });
  add("query/small/map", [] { return BareMapQuery(SmallBlock()); });
  add("query/small/find", [] { return BareFindQuery(SmallBlock()); });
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

// What the benchmarks time, apart from how they time it: each case is one
// operation (Run) on state its constructor prepares, so that the Google
// Benchmark programs on Linux and the DLL's own timing loop under Wine
// time the same code. The library's functions are reached through an Api
// of function pointers, whether the program links the library or loads it.
//
// Cases that start a thread time each Run themselves: Run(&sample) gives
// the time from just before the thread starts until its work is done, and
// for a parse also the time of its floor, a thread started right before or
// after it, so that both meet the machine in the same state. Both fronts
// report the median of those times beside their mean (median_ns,
// floor_median_ns), and the ratio table reads the medians: a thread that
// waits for a core now and then would otherwise move the mean of
// thousands.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench_blocks.h"
#include "brindlex.h"
#include "library_functions.h"

namespace brindlex_test {
class LoadedLibrary;
}

namespace bench {

// The library's functions a case calls.
using Api = brindlex_test::LibraryFunctions;

// Keeps the compiler from dropping the stores to `memory`, or from
// assuming anything about memory across this point.
inline void Escape(const void* memory) { asm volatile("" : : "g"(memory) : "memory"); }

using Clock = std::chrono::steady_clock;

// The median of `values` (not empty); reorders them.
double MedianOf(std::vector<double>& values);

// What a case that times itself measured in one Run, in seconds.
struct ThreadSample {
  double seconds = 0;
  double floorSeconds = -1;  // none when negative
};

// Whether a case times each Run itself (Run(ThreadSample*)) rather than
// being timed over many Runs (Run()).
template <class Case, class = void>
struct TimesItself : std::false_type {};
template <class Case>
struct TimesItself<Case,
                   std::void_t<decltype(std::declval<Case&>().Run(std::declval<ThreadSample*>()))>>
    : std::true_type {};

// The medians of many ThreadSamples.
class ThreadSamples {
 public:
  void Add(const ThreadSample& sample);
  bool empty() const { return seconds_.empty(); }
  double MedianSeconds() { return MedianOf(seconds_); }
  bool HasFloor() const { return !floorSeconds_.empty(); }
  double MedianFloorSeconds() { return MedianOf(floorSeconds_); }

 private:
  std::vector<double> seconds_;
  std::vector<double> floorSeconds_;
};

// A list taken in turn, over and over: the blocks a parse case parses,
// the tags a query case asks.
template <class Item>
class InTurn {
 public:
  explicit InTurn(std::vector<Item> items) : items_(std::move(items)) {}

  Item& Next() {
    Item& item = items_[next_];
    next_ = next_ + 1 == items_.size() ? 0 : next_ + 1;
    return item;
  }

 private:
  std::vector<Item> items_;
  std::size_t next_ = 0;
};

// Parses the blocks in turn, one a Run: one block re-parses the same tags,
// two with different tags change the set of tags at every parse.
class LibraryParse {
 public:
  LibraryParse(const Api& api, std::vector<Block> blocks)
      : api_(api), blocks_(std::move(blocks)) {}
  ~LibraryParse() { api_.release(); }
  LibraryParse(const LibraryParse&) = delete;
  LibraryParse& operator=(const LibraryParse&) = delete;

  bool Run() {
    const Block& block = blocks_.Next();
    const std::uint16_t size = block.Size();
    return api_.parse(block.bytes.data(), &size) == BRINDLEX_SUCCESS;
  }

 private:
  Api api_;
  InTurn<Block> blocks_;
};

// The walk-and-copy floor of the same blocks, in the same turn.
class WalkCopyParse {
 public:
  explicit WalkCopyParse(std::vector<Block> blocks) : blocks_(std::move(blocks)) {}

  bool Run() { return floor_.Run(blocks_.Next()); }

 private:
  InTurn<Block> blocks_;
  WalkCopyFloor floor_;
};

// The malloc-per-value floor of the same blocks, in the same turn.
class MallocPerValueParse {
 public:
  explicit MallocPerValueParse(std::vector<Block> blocks);

  bool Run() {
    MallocPerValueFloor& floor = *floors_.Next();
    const bool ok = floor.Run();
    Escape(&floor);
    return ok;
  }

 private:
  static std::vector<std::unique_ptr<MallocPerValueFloor>> FloorsOf(const std::vector<Block>& blocks);

  std::vector<Block> blocks_;  // what the floors copy from
  InTurn<std::unique_ptr<MallocPerValueFloor>> floors_;
};

// A size-then-data query pair, as a host asks it, cycling through the
// block's tags in shuffled order.
class LibraryQuery {
 public:
  LibraryQuery(const Api& api, Block block);
  ~LibraryQuery() { api_.release(); }
  LibraryQuery(const LibraryQuery&) = delete;
  LibraryQuery& operator=(const LibraryQuery&) = delete;

  // Parses the block again (done once when made), for a case that takes
  // turns on this thread's parser with another block's.
  void Prepare();

  bool Run() {
    if (!parsed_) return false;
    const std::uint16_t tag = tags_.Next();
    std::uint16_t size = 0;
    const bool ok = api_.size(&tag, &size) == BRINDLEX_SUCCESS &&
                    api_.data(&tag, buffer_.data(), &size) == BRINDLEX_SUCCESS;
    Escape(buffer_.data());
    return ok;
  }

 private:
  Api api_;
  Block block_;
  InTurn<std::uint16_t> tags_;
  std::vector<std::uint8_t> buffer_;
  bool parsed_ = false;
};

using BareMap = std::map<std::uint16_t, std::vector<std::uint8_t>>;

// The block's values in a bare map.
BareMap BareMapOf(const Block& block);

// The baseline's two questions, each a function of its own as the
// library's are, so that the compiler cannot fold the second look-up into
// the first.
bool BareSize(const BareMap& map, std::uint16_t tag, std::uint16_t* size);
bool BareData(const BareMap& map, std::uint16_t tag, std::uint8_t* buffer,
              std::uint16_t capacity);

// The same values in a bare std::map<uint16_t, std::vector<uint8_t>>,
// asked in the same order as LibraryQuery asks the library.
class BareMapCase {
 public:
  explicit BareMapCase(const Block& block);

 protected:
  BareMap map_;
  InTurn<std::uint16_t> tags_;
  std::vector<std::uint8_t> buffer_;
};

// The library's pair put to the map: a size, then the data.
class BareMapQuery : public BareMapCase {
 public:
  using BareMapCase::BareMapCase;

  bool Run() {
    const std::uint16_t tag = tags_.Next();
    std::uint16_t size = 0;
    const bool ok = BareSize(map_, tag, &size) && BareData(map_, tag, buffer_.data(), size);
    Escape(buffer_.data());
    return ok;
  }
};

// The least a look-up and copy can cost: one inlined find and the copy.
class BareFindQuery : public BareMapCase {
 public:
  using BareMapCase::BareMapCase;

  bool Run() {
    auto it = map_.find(tags_.Next());
    if (it == map_.end()) return false;
    std::memcpy(buffer_.data(), it->second.data(), it->second.size());
    Escape(buffer_.data());
    return true;
  }
};

// Whether a case holds state of the thread's parser, which it can set up
// again (Prepare) before a batch of its Runs.
template <class Case, class = void>
struct HasPrepare : std::false_type {};
template <class Case>
struct HasPrepare<Case, std::void_t<decltype(std::declval<Case&>().Prepare())>> : std::true_type {};

// Two cases timed in batches that take turns: a Run times a batch of the
// subject's Runs and a batch of the floor's, the floor first on every
// other Run, and gives each as the time of one of its Runs. On a machine
// whose speed changes by a factor of two from one second to the next, as
// virtual machines' do, a figure and its floor timed in separate
// repetitions can each meet either speed; batches of tens of microseconds
// meet the same one. A batch holds as many Runs as take the subject
// kBatchSeconds, counted when the case is made. Two cases that both hold
// the thread's parser set it up again before each of their batches;
// others do not, so that a batch of the library's queries meets its
// records as the batch before left them, as the map's batch meets its
// values.
template <class Subject, class Floor>
class Paired {
 public:
  static constexpr double kBatchSeconds = 20e-6;
  static constexpr bool kShareParser = HasPrepare<Subject>::value && HasPrepare<Floor>::value;

  Paired(std::unique_ptr<Subject> subject, std::unique_ptr<Floor> floor)
      : subject_(std::move(subject)), floor_(std::move(floor)) {
    for (runsPerBatch_ = 1; runsPerBatch_ < (1u << 20); runsPerBatch_ *= 2) {
      double seconds = 0;
      if (!TimeBatch(*subject_, &seconds)) break;
      if (seconds * runsPerBatch_ >= kBatchSeconds) break;
    }
  }

  bool Run(ThreadSample* sample) {
    floorFirst_ = !floorFirst_;
    if (floorFirst_ && !TimeBatch(*floor_, &sample->floorSeconds)) return false;
    if (!TimeBatch(*subject_, &sample->seconds)) return false;
    return floorFirst_ || TimeBatch(*floor_, &sample->floorSeconds);
  }

 private:
  // The time of one Run, from a batch of them.
  template <class Case>
  bool TimeBatch(Case& measured, double* seconds) {
    if constexpr (kShareParser) measured.Prepare();
    const Clock::time_point start = Clock::now();
    for (unsigned i = 0; i < runsPerBatch_; ++i)
      if (!measured.Run()) return false;
    *seconds = std::chrono::duration<double>(Clock::now() - start).count() / runsPerBatch_;
    return true;
  }

  std::unique_ptr<Subject> subject_;
  std::unique_ptr<Floor> floor_;
  unsigned runsPerBatch_ = 1;
  bool floorFirst_ = false;
};

template <class Subject, class Floor>
Paired<Subject, Floor> PairOf(std::unique_ptr<Subject> subject, std::unique_ptr<Floor> floor) {
  return Paired<Subject, Floor>(std::move(subject), std::move(floor));
}

// The library loaded at run time, so that it can start over with an empty
// registry, and which thread ids have an entry in it.
class FreshRegistry {
 public:
  explicit FreshRegistry(std::string path);
  ~FreshRegistry();
  FreshRegistry(const FreshRegistry&) = delete;
  FreshRegistry& operator=(const FreshRegistry&) = delete;

  // Leaves the library loaded with exactly `entries` entries in its
  // registry: this thread's and those of threads that parsed once and
  // ended. Reloads it unless it holds exactly that many already.
  bool Prepare(std::size_t entries);
  // Loads the library afresh and fills it again to the last Prepare's size.
  bool Reload();

  const Api& api() const { return api_; }
  bool HasEntry(std::uint32_t id) const { return parsed_.count(id) != 0; }
  void AddEntry(std::uint32_t id) { parsed_.insert(id); }
  // How many times the library was loaded.
  unsigned loads() const { return loads_; }

 private:
  std::string path_;
  std::unique_ptr<brindlex_test::LoadedLibrary> library_;
  Api api_;
  std::set<std::uint32_t> parsed_;
  std::size_t entries_ = 0;
  unsigned loads_ = 0;
};

// A new thread's first parse: the time from just before the thread starts
// until its parse returns; the thread then releases its records (untimed),
// so that entries keep no values. Its floor, in the same Run: the same
// thread start, and the block walked and copied into a buffer allocated
// beforehand; the two take turns at going first.
//
// Only a thread whose id has no entry makes a first parse; when the system
// hands out an id that has one, the library is reloaded to the registry's
// size and the thread started again.
class NewThreadParse {
 public:
  NewThreadParse(FreshRegistry& registry, std::size_t entries, Block block);
  bool Run(ThreadSample* sample);

 private:
  bool TimeParse(double* seconds);
  bool TimeCopy(double* seconds);

  FreshRegistry& registry_;
  Block block_;
  WalkCopyFloor floor_;
  bool prepared_;
  bool floorFirst_ = false;
};

// Runs `work` with the library's functions on a brand-new thread whose id
// has no entry in the registry, and then releases the thread's records, so
// that entries keep no values; `work` makes the thread's first parse. When
// the system hands out an id that has an entry, the library is reloaded to
// the registry's size and a thread started again. `threadStart`, when
// given, is set just before each thread starts. False when `work` or a
// reload failed.
bool OnThreadWithoutEntry(FreshRegistry& registry, const std::function<bool(const Api&)>& work,
                          Clock::time_point* threadStart = nullptr);

// A new thread's first parse timed alone, inside the thread: the clock
// starts once the thread runs, so the thread's start is not in the figure.
// Its floor, in the same Run: on another brand-new thread, also timed
// alone, the same values each copied into an allocation of its own (one
// malloc and one memcpy a value); the two take turns at going first.
class FirstParseAlone {
 public:
  FirstParseAlone(FreshRegistry& registry, Block block);
  bool Run(ThreadSample* sample);

 private:
  bool TimeParse(double* seconds);
  bool TimeCopies(double* seconds);

  FreshRegistry& registry_;
  Block block_;
  bool prepared_;
  bool floorFirst_ = false;
};

// A new thread's first query pair (size, then data, of the block's first
// tag in query order) right after its first parse, timed alone inside the
// thread. Its floor, in the same Run: on another brand-new thread, the same
// pair put to a bare map of the block that thread has just filled.
class FirstQueryAlone {
 public:
  FirstQueryAlone(FreshRegistry& registry, Block block);
  bool Run(ThreadSample* sample);

 private:
  bool TimeQuery(double* seconds);
  bool TimeMapQuery(double* seconds);

  FreshRegistry& registry_;
  Block block_;
  std::uint16_t tag_;
  bool prepared_;
  bool floorFirst_ = false;
};

// A new thread's first query (a size query, which creates no entry): the
// time of the query alone, which has to find out that the thread has no
// entry. A thread whose id has an entry would read that entry's records
// instead, so it is started again.
class NewThreadQuery {
 public:
  NewThreadQuery(FreshRegistry& registry, std::size_t entries);
  bool Run(ThreadSample* sample);

 private:
  FreshRegistry& registry_;
  bool prepared_;
};

}  // namespace bench

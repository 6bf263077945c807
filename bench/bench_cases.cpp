/*
 * Times what a thread pays for its first parse or query, and prepares the data the steady cases
 * run on. A new-thread case has FreshRegistry load the library with a given number of entries,
 * then each Run starts threads, joins them and reads the times they wrote. The registry's set of
 * ids tells whether a thread was new; the system hands ids out again, so a thread may have to be
 * replaced before its time counts. The registry is shared by reference, so a case made later can
 * reload it, and functions copied from it earlier are then stale.
 */
#include "bench_cases.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "loaded_library.h"
#include "system.h"

namespace bench {

using brindlex_test::CurrentThreadId;

namespace {

double SecondsBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// Times a case's subject and its floor into their fields of `sample`, the
// floor first on every other call, so that neither always meets the
// machine as the other left it.
template <class Subject, class Floor>
bool TimeInTurn(bool& floorFirst, ThreadSample* sample, Subject&& subject, Floor&& floor) {
  // The new-thread cases start with the flag false, so their first Run times the floor first and
  // their second the subject.
  floorFirst = !floorFirst;
  if (floorFirst && !floor(&sample->floorSeconds)) return false;
  if (!subject(&sample->seconds)) return false;
  return floorFirst || floor(&sample->floorSeconds);
}

}  // namespace

double MedianOf(std::vector<double>& values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  // nth_element left nothing greater than upper before the middle, so the largest there is the
  // other middle value: 4, 1, 3, 2 gives upper 3, lower 2 and median 2.5.
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

void ThreadSamples::Add(const ThreadSample& sample) {
  seconds_.push_back(sample.seconds);
  if (sample.floorSeconds >= 0) floorSeconds_.push_back(sample.floorSeconds);
}

// The floors keep references into blocks_, so they are made from the member rather than the
// moved-from parameter. blocks_ must stay declared before floors_ and must not grow or shrink
// later.
MallocPerValueParse::MallocPerValueParse(std::vector<Block> blocks)
    : blocks_(std::move(blocks)), floors_(FloorsOf(blocks_)) {}

std::vector<std::unique_ptr<MallocPerValueFloor>> MallocPerValueParse::FloorsOf(
    const std::vector<Block>& blocks) {
  std::vector<std::unique_ptr<MallocPerValueFloor>> floors;
  for (const Block& block : blocks) floors.push_back(std::make_unique<MallocPerValueFloor>(block));
  return floors;
}

// tags_ reads block_, not the moved-from parameter, so block_ must stay declared before it.
LibraryQuery::LibraryQuery(const Api& api, Block block)
    : api_(api), block_(std::move(block)), tags_(QueryOrder(block_)), buffer_(65535) {
  Prepare();
}

void LibraryQuery::Prepare() {
  const std::uint16_t size = block_.Size();
  parsed_ = api_.parse(block_.bytes.data(), &size) == BRINDLEX_SUCCESS;
}

__attribute__((noinline)) bool BareSize(const BareMap& map, std::uint16_t tag,
                                        std::uint16_t* size) {
  auto it = map.find(tag);
  if (it == map.end()) return false;
  *size = static_cast<std::uint16_t>(it->second.size());
  return true;
}

__attribute__((noinline)) bool BareData(const BareMap& map, std::uint16_t tag,
                                        std::uint8_t* buffer, std::uint16_t capacity) {
  auto it = map.find(tag);
  if (it == map.end() || capacity < it->second.size()) return false;
  std::memcpy(buffer, it->second.data(), it->second.size());
  return true;
}

BareMap BareMapOf(const Block& block) {
  BareMap map;
  for (const Element& element : block.elements) {
    const std::uint8_t* value = block.bytes.data() + element.valueOffset;
    map[element.tag].assign(value, value + element.length);
  }
  return map;
}

BareMapCase::BareMapCase(const Block& block)
    : map_(BareMapOf(block)), tags_(QueryOrder(block)), buffer_(65535) {}

FreshRegistry::FreshRegistry(std::string path) : path_(std::move(path)) {}

// Defined here because the header only declares LoadedLibrary, and unique_ptr needs the whole type
// to delete it.
FreshRegistry::~FreshRegistry() = default;

bool FreshRegistry::Prepare(std::size_t entries) {
  // Timed parses add entries too: after Prepare(1) and one of them the set holds two ids, so the
  // next Prepare(1) reloads.
  if (library_ != nullptr && parsed_.size() == entries) return true;
  entries_ = entries;
  return Reload();
}

bool FreshRegistry::Reload() {
  // Destroys the old library first; the assignment below alone would make the new one while the
  // old still stood. The ids and function pointers belong to the old load, so they go with it.
  library_.reset();
  parsed_.clear();
  api_ = Api{};
  library_ = std::make_unique<brindlex_test::LoadedLibrary>(path_);
  ++loads_;
  if (!library_->Loaded()) return false;
  api_ = Api{library_->parse, library_->size, library_->data, library_->release};
  // The shortest block, a lone end tag: it gives a thread an entry without any values.
  const std::uint8_t endTag = BRINDLEX_END_TAG;
  const std::uint16_t length = 1;
  if (api_.parse(&endTag, &length) != BRINDLEX_SUCCESS) return false;
  parsed_.insert(CurrentThreadId());
  // Threads that parse once and end, until enough distinct ids have parsed.
  // The system hands out ids of ended threads again; give up when it has
  // long stopped handing out new ones.
  unsigned sinceNewId = 0;
  while (parsed_.size() < entries_) {
    std::uint32_t id = 0;
    bool ok = false;
    std::thread([&] {
      id = CurrentThreadId();
      ok = api_.parse(&endTag, &length) == BRINDLEX_SUCCESS;
    }).join();
    if (!ok) return false;
    // A new id starts the count again, so only 10001 repeats in a row give up.
    sinceNewId = parsed_.insert(id).second ? 0 : sinceNewId + 1;
    if (sinceNewId > 10000) return false;
  }
  return true;
}

NewThreadParse::NewThreadParse(FreshRegistry& registry, std::size_t entries, Block block)
    : registry_(registry), block_(std::move(block)), prepared_(registry.Prepare(entries)) {}

bool NewThreadParse::Run(ThreadSample* sample) {
  return prepared_ &&
         TimeInTurn(floorFirst_, sample, [this](double* seconds) { return TimeParse(seconds); },
                    [this](double* seconds) { return TimeCopy(seconds); });
}

// Whether a thread had an entry is known only once it has run, since its id is read inside it. So
// work runs in full at each attempt and must bear being repeated: what it stored for a thread with
// an entry is overwritten by the next attempt.
bool OnThreadWithoutEntry(FreshRegistry& registry, const std::function<bool(const Api&)>& work,
                          Clock::time_point* threadStart) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Taken anew at each attempt, since a reload replaces the function pointers.
    const Api api = registry.api();
    bool ok = false;
    std::uint32_t id = 0;
    if (threadStart != nullptr) *threadStart = Clock::now();
    std::thread([&] {
      ok = work(api);
      id = CurrentThreadId();
      api.release();
    }).join();
    if (!ok) return false;
    if (!registry.HasEntry(id)) {
      registry.AddEntry(id);
      return true;
    }
    if (!registry.Reload()) return false;
  }
  return false;
}

bool NewThreadParse::TimeParse(double* seconds) {
  const std::uint16_t size = block_.Size();
  // Set through &start just before each thread starts, so a repeated attempt counts neither the
  // one before it nor the reload.
  Clock::time_point start;
  return OnThreadWithoutEntry(registry_, [&](const Api& api) {
    const bool ok = api.parse(block_.bytes.data(), &size) == BRINDLEX_SUCCESS;
    *seconds = SecondsBetween(start, Clock::now());
    return ok;
  }, &start);
}

bool NewThreadParse::TimeCopy(double* seconds) {
  bool ok = false;
  Clock::time_point end;
  const Clock::time_point start = Clock::now();
  // This thread makes no library call, so its id does not matter and it adds no entry. The end is
  // read inside it, so that joining is not counted.
  std::thread([&] {
    ok = floor_.Run(block_);
    end = Clock::now();
  }).join();
  *seconds = SecondsBetween(start, end);
  return ok;
}

FirstParseAlone::FirstParseAlone(FreshRegistry& registry, Block block)
    : registry_(registry), block_(std::move(block)), prepared_(registry.Prepare(1)) {}

bool FirstParseAlone::Run(ThreadSample* sample) {
  return prepared_ &&
         TimeInTurn(floorFirst_, sample, [this](double* seconds) { return TimeParse(seconds); },
                    [this](double* seconds) { return TimeCopies(seconds); });
}

bool FirstParseAlone::TimeParse(double* seconds) {
  const std::uint16_t size = block_.Size();
  return OnThreadWithoutEntry(registry_, [&](const Api& api) {
    const Clock::time_point start = Clock::now();
    const bool ok = api.parse(block_.bytes.data(), &size) == BRINDLEX_SUCCESS;
    *seconds = SecondsBetween(start, Clock::now());
    return ok;
  });
}

bool FirstParseAlone::TimeCopies(double* seconds) {
  bool ok = false;
  std::thread([&] {
    // Made before the clock starts and destroyed after it stops, so only the allocations and
    // copies count. Its slots start out null, as Copy needs them.
    MallocPerValueFloor floor(block_);
    const Clock::time_point start = Clock::now();
    ok = floor.Copy();
    *seconds = SecondsBetween(start, Clock::now());
    Escape(&floor);
  }).join();
  return ok;
}

// front() needs a block with at least one element, and tag_ must stay declared after block_, which
// it reads.
FirstQueryAlone::FirstQueryAlone(FreshRegistry& registry, Block block)
    : registry_(registry),
      block_(std::move(block)),
      tag_(QueryOrder(block_).front()),
      prepared_(registry.Prepare(1)) {}

bool FirstQueryAlone::Run(ThreadSample* sample) {
  return prepared_ &&
         TimeInTurn(floorFirst_, sample, [this](double* seconds) { return TimeQuery(seconds); },
                    [this](double* seconds) { return TimeMapQuery(seconds); });
}

bool FirstQueryAlone::TimeQuery(double* seconds) {
  const std::uint16_t blockSize = block_.Size();
  std::vector<std::uint8_t> buffer(65535);
  return OnThreadWithoutEntry(registry_, [&](const Api& api) {
    if (api.parse(block_.bytes.data(), &blockSize) != BRINDLEX_SUCCESS) return false;
    std::uint16_t size = 0;
    const Clock::time_point start = Clock::now();
    // size carries the first answer into the second call, and a failed size query skips the data
    // query.
    const bool ok = api.size(&tag_, &size) == BRINDLEX_SUCCESS &&
                    api.data(&tag_, buffer.data(), &size) == BRINDLEX_SUCCESS;
    *seconds = SecondsBetween(start, Clock::now());
    Escape(buffer.data());
    return ok;
  });
}

bool FirstQueryAlone::TimeMapQuery(double* seconds) {
  bool ok = false;
  std::vector<std::uint8_t> buffer(65535);
  std::thread([&] {
    const BareMap map = BareMapOf(block_);
    std::uint16_t size = 0;
    const Clock::time_point start = Clock::now();
    ok = BareSize(map, tag_, &size) && BareData(map, tag_, buffer.data(), size);
    *seconds = SecondsBetween(start, Clock::now());
    Escape(buffer.data());
  }).join();
  return ok;
}

NewThreadQuery::NewThreadQuery(FreshRegistry& registry, std::size_t entries)
    : registry_(registry), prepared_(registry.Prepare(entries)) {}

bool NewThreadQuery::Run(ThreadSample* sample) {
  if (!prepared_) return false;
  const std::uint16_t tag = 1;
  const Api api = registry_.api();
  // A size query adds no entry, so a thread whose id has one is simply followed by another,
  // without a reload, up to 100000 threads.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    std::uint32_t id = 0;
    double elapsed = 0;
    std::thread([&] {
      std::uint16_t size = 0;
      const Clock::time_point start = Clock::now();
      const std::int32_t result = api.size(&tag, &size);
      const Clock::time_point end = Clock::now();
      Escape(&result);
      elapsed = SecondsBetween(start, end);
      id = CurrentThreadId();
    }).join();
    if (!registry_.HasEntry(id)) {
      // floorSeconds is left alone: at its default of -1, ThreadSamples records no floor.
      sample->seconds = elapsed;
      return true;
    }
  }
  return false;
}

}  // namespace bench

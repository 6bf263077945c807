#include "boundary/registry.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include "boundary/platform.h"
#include "parser/node_pool.h"

namespace brindlex {
namespace {

using ParserEntry = std::pair<const std::uint32_t, CMProfTagParser>;
// Each entry on cache lines of its own: a parser is written by its own
// thread only (its records, and the record its last query found), and must
// not share a line with another thread's parser.
constexpr std::size_t kCacheLineBytes = 64;
using EntryPool =
    NodePool<RoundUpBytes(TreeNodeBytes<ParserEntry>(), kCacheLineBytes), kCacheLineBytes>;
using ThreadParserMap = std::map<std::uint32_t, CMProfTagParser, std::less<std::uint32_t>,
                                 PoolAllocator<ParserEntry, EntryPool>>;

// The map and the pool its entries come from. Entries are never erased
// while the module is loaded, so a parser keeps its address for good.
struct Registry {
  EntryPool entryNodes;
  ThreadParserMap parsers{ThreadParserMap::allocator_type(&entryNodes)};
  platform::Mutex lock;
};

class ScopedLock {
 public:
  explicit ScopedLock(platform::Mutex& mutex) noexcept : mutex_(mutex) { mutex_.lock(); }
  ~ScopedLock() { mutex_.unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  platform::Mutex& mutex_;
};

// Built in place at load and torn down at unload, so that neither depends
// on the order of static constructors nor needs the heap to exist.
alignas(Registry) unsigned char g_registryStorage[sizeof(Registry)];
Registry* g_registry = nullptr;

// A hash index over the map, so that a thread's first look-up costs the
// same however many threads parsed before it: a walk down a tree of
// thousands of entries, each allocated by another thread, misses the cache
// at almost every step. The map stays the owner of every entry. The index
// is static storage, so that indexing needs no memory; once it is three
// quarters full it stops taking entries and look-ups fall back to the map.
// Used under the registry lock only.
class ThreadIndex {
 public:
  // The parser of `threadId`, null when absent; `*known` false when the
  // index cannot tell (it is full) and the map must be asked.
  CMProfTagParser* Find(std::uint32_t threadId, bool* known) const noexcept {
    *known = true;
    if (threadId == kEmpty) return parserOfIdZero_;
    for (std::uint32_t slot = Home(threadId);; slot = (slot + 1) & kMask) {
      if (ids_[slot] == threadId) return parsers_[slot];
      if (ids_[slot] == kEmpty) break;
    }
    *known = !full_;
    return nullptr;
  }

  // Adds an entry the map has just created.
  void Add(std::uint32_t threadId, CMProfTagParser* parser) noexcept {
    if (threadId == kEmpty) {
      parserOfIdZero_ = parser;
      return;
    }
    if (full_) return;
    if (count_ == kSlots / 4 * 3) {
      full_ = true;
      return;
    }
    std::uint32_t slot = Home(threadId);
    while (ids_[slot] != kEmpty) slot = (slot + 1) & kMask;
    ids_[slot] = threadId;
    parsers_[slot] = parser;
    ++count_;
  }

  void Clear() noexcept {
    if (count_ != 0) {
      std::fill(std::begin(ids_), std::end(ids_), kEmpty);
      std::fill(std::begin(parsers_), std::end(parsers_), nullptr);
      count_ = 0;
    }
    parserOfIdZero_ = nullptr;
    full_ = false;
  }

 private:
  static constexpr std::uint32_t kSlotBits = 14;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  static constexpr std::uint32_t kMask = kSlots - 1;
  // Marks a free slot. No kernel hands out thread id 0, but a test's
  // platform may, so that id is kept aside rather than in a slot.
  static constexpr std::uint32_t kEmpty = 0;

  // Fibonacci hashing: ids handed out one after another land far apart.
  static std::uint32_t Home(std::uint32_t threadId) noexcept {
    return (threadId * 2654435769u) >> (32 - kSlotBits);
  }

  // The ids apart from the parsers, so that a probe reads few cache lines.
  std::uint32_t ids_[kSlots] = {};
  CMProfTagParser* parsers_[kSlots] = {};
  CMProfTagParser* parserOfIdZero_ = nullptr;
  std::uint32_t count_ = 0;
  bool full_ = false;
};

ThreadIndex g_index;

}  // namespace

// The module-wide map from thread id to that thread's parser; null while
// the module is not loaded.
ThreadParserMap* g_threadParsers = nullptr;

void OnModuleLoad() noexcept {
  g_registry = ::new (g_registryStorage) Registry();
  g_threadParsers = &g_registry->parsers;
}

void OnModuleUnload() noexcept {
  if (g_registry == nullptr) return;
  g_threadParsers = nullptr;
  g_index.Clear();
  g_registry->~Registry();
  g_registry = nullptr;
}

void OnForkPrepare() noexcept {
  if (g_registry != nullptr) g_registry->lock.lock();
}

void OnForkDone() noexcept {
  if (g_registry != nullptr) g_registry->lock.unlock();
}

namespace registry {

CMProfTagParser* Find(std::uint32_t threadId) noexcept {
  if (g_registry == nullptr) return nullptr;
  ScopedLock guard(g_registry->lock);
  bool known = false;
  CMProfTagParser* parser = g_index.Find(threadId, &known);
  if (known) return parser;
  auto it = g_threadParsers->find(threadId);
  return it == g_threadParsers->end() ? nullptr : &it->second;
}

CMProfTagParser* FindOrCreate(std::uint32_t threadId) noexcept {
  if (g_registry == nullptr) return nullptr;
  ScopedLock guard(g_registry->lock);
  bool known = false;
  if (CMProfTagParser* parser = g_index.Find(threadId, &known)) return parser;
  auto it = g_threadParsers->lower_bound(threadId);
  if (it == g_threadParsers->end() || it->first != threadId) {
    if (!g_registry->entryNodes.Reserve()) return nullptr;
    it = g_threadParsers->emplace_hint(it, std::piecewise_construct,
                                       std::forward_as_tuple(threadId), std::forward_as_tuple());
    g_index.Add(threadId, &it->second);
  }
  return &it->second;
}

}  // namespace registry
}  // namespace brindlex

#include "boundary/registry.h"

#include <functional>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include "parser/first_call.h"
#include "parser/memory.h"
#include "parser/node_pool.h"

namespace brindlex {
namespace {

// An entry holds the parser itself; its records and index are on the heap.
// Entries are not padded to cache lines, so two threads whose entries share
// one contend for it when both parse at once (a parse writes its parser's
// fields; a query only reads them). Padding would make every entry, kept
// for good once its thread has parsed, a multiple of the line size, against
// a few words written per parse.
using ParserEntry = std::pair<const std::uint32_t, CMProfTagParser>;
using EntryPool = NodePool<TreeNodeBytes<ParserEntry>()>;
using ThreadParserMap = std::map<std::uint32_t, CMProfTagParser, std::less<std::uint32_t>,
                                 PoolAllocator<ParserEntry, EntryPool>>;

// How many entries' nodes one allocation obtains. Under Wine the
// allocation of its entry alone took a brand-new thread's first parse
// 0.15-0.45 us more (the heap's code and data, cold to the new thread)
// than finding the entry's node ready in a run an earlier thread made. A
// run of 16 spreads one allocation, and its heap overhead, over 16
// threads, and keeps at most 15 unused nodes (about 1.4 KB on 32-bit
// Windows, 2.4 KB on 64-bit) until the module is unloaded. On Linux an
// entry keeps an allocation of its own: runs measured no faster there, and
// a run of 16 (2.5 KB) is a request large enough that the C library first
// gathers the small blocks other threads freed.
#if defined(_WIN32)
constexpr std::size_t kEntriesPerRun = 16;
#else
constexpr std::size_t kEntriesPerRun = 1;
#endif

// The map and the pool its entries come from. Entries are never erased
// while the module is loaded, so a parser keeps its address for good.
struct Registry {
  EntryPool entryNodes;
  ThreadParserMap parsers{ThreadParserMap::allocator_type(&entryNodes)};
  platform::Mutex lock;
  // In a forked child: the registry its process inherited, left as it was.
  Registry* inherited = nullptr;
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

// The registry of a loaded module is built in place at load and torn down
// at unload, so that neither depends on the order of static constructors
// nor needs the heap. A forked child's registry comes from the heap (see
// OnForkedChild).
alignas(Registry) unsigned char g_loadedRegistryStorage[sizeof(Registry)];
Registry* g_registry = nullptr;
// In a forked child: the registry it inherited. That one, when it was a
// child's own, links to the registry its process inherited in turn, so
// every generation's stays reachable.
Registry* g_inheritedRegistries = nullptr;

bool OnTheHeap(const Registry* registry) {
  return static_cast<const void*>(registry) != g_loadedRegistryStorage;
}

// Makes sure the pool holds the next entry's node: one left from the last
// run, else one of a new run, else (no run could be had) a node on its own.
// Entries are never erased, so the pool's spares are what the last run has
// left. False when memory ran out.
bool ReserveEntry(Registry& registry) noexcept {
  EntryPool& nodes = registry.entryNodes;
  if (kEntriesPerRun > 1 && nodes.Spares() == 0) nodes.Reserve(kEntriesPerRun);
  return nodes.Reserve();
}

// The entry of `threadId`, or where it would go. Where the system hands
// out ids in rising order (Linux, until they wrap around at its largest),
// a new thread's id is above every one in the registry: that is told from
// the last entry alone, and saves walking a tree grown by every thread
// that ever parsed, whose nodes a new thread finds cold.
ThreadParserMap::iterator PlaceOf(ThreadParserMap& parsers, std::uint32_t threadId) noexcept {
  const bool aboveAll = parsers.empty() || parsers.rbegin()->first < threadId;
  return aboveAll ? parsers.end() : parsers.lower_bound(threadId);
}

CMProfTagParser* Find(std::uint32_t threadId) noexcept {
  ScopedLock guard(g_registry->lock);
  ThreadParserMap& parsers = g_registry->parsers;
  const auto it = PlaceOf(parsers, threadId);
  return it == parsers.end() || it->first != threadId ? nullptr : &it->second;
}

CMProfTagParser* FindOrCreate(std::uint32_t threadId) noexcept {
  ScopedLock guard(g_registry->lock);
  ThreadParserMap& parsers = g_registry->parsers;
  auto it = PlaceOf(parsers, threadId);
  if (it == parsers.end() || it->first != threadId) {
    platform::PrepareForNewEntry();
    // The entry's node; once it is reserved the insertion cannot fail.
    if (!ReserveEntry(*g_registry)) return nullptr;
    it = parsers.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(threadId),
                              std::forward_as_tuple());
  }
  return &it->second;
}

}  // namespace

// The module-wide map from thread id to that thread's parser; null while
// the module is not loaded.
ThreadParserMap* g_threadParsers = nullptr;

namespace registry {

BRINDLEX_FIRST_CALL CMProfTagParser* LookUpCallingThread(Lookup lookup) noexcept {
  if (g_registry == nullptr) return nullptr;
  const std::uint32_t threadId = platform::CurrentThreadId();
  CMProfTagParser* parser = lookup == Lookup::kFindOrCreate ? FindOrCreate(threadId) : Find(threadId);
  if (parser != nullptr) platform::SetThreadSlot(parser);
  return parser;
}

void OnModuleLoad() noexcept {
  g_registry = ::new (g_loadedRegistryStorage) Registry();
  g_threadParsers = &g_registry->parsers;
}

void OnModuleUnload() noexcept {
  if (g_registry == nullptr) return;
  Registry* registry = g_registry;
  g_threadParsers = nullptr;
  g_registry = nullptr;
  registry->~Registry();
  if (OnTheHeap(registry)) FreeBytes(registry);
}

void OnForkPrepare() noexcept {
  if (g_registry != nullptr) g_registry->lock.lock();
}

void OnForkParent() noexcept {
  if (g_registry != nullptr) g_registry->lock.unlock();
}

// The child of a fork has one thread, the one that forked. Any other
// thread of the parent may have been half-way through changing its parser,
// or holding the lock, at that instant, so nothing inherited is touched:
// not freed, not unlocked, not looked at. The inherited registry stays
// where it is, reachable from g_inheritedRegistries for leak checkers, and
// the child starts with an empty one of its own, in which its threads have
// never parsed. Should there be no memory for it, the child has no registry
// and every call fails.
void OnForkedChild() noexcept {
  if (g_registry == nullptr) return;
  Registry* inherited = g_registry;
  g_inheritedRegistries = inherited;
  g_registry = nullptr;
  g_threadParsers = nullptr;
  void* storage = AllocateBytes(sizeof(Registry));
  if (storage == nullptr) return;
  g_registry = ::new (storage) Registry();
  g_registry->inherited = inherited;  // the link a grandchild follows
  g_threadParsers = &g_registry->parsers;
}

}  // namespace registry
}  // namespace brindlex

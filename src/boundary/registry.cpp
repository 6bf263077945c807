#include "boundary/registry.h"

#include <functional>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include "boundary/platform.h"
#include "parser/node_pool.h"

namespace brindlex {
namespace {

// An entry is small, since a parser keeps its records and index on the
// heap, and a query only reads it: entries of different threads may share
// a cache line at no cost.
using ParserEntry = std::pair<const std::uint32_t, CMProfTagParser>;
using EntryPool = NodePool<TreeNodeBytes<ParserEntry>()>;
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
// on the order of static constructors nor needs the heap to exist. A forked
// child starts a registry of its own in the other storage and leaves the
// inherited one as it is (see OnForkedChild).
alignas(Registry) unsigned char g_registryStorage[2][sizeof(Registry)];
unsigned g_storageInUse = 0;
Registry* g_registry = nullptr;

}  // namespace

// The module-wide map from thread id to that thread's parser; null while
// the module is not loaded.
ThreadParserMap* g_threadParsers = nullptr;

void OnModuleLoad() noexcept {
  g_registry = ::new (g_registryStorage[g_storageInUse]) Registry();
  g_threadParsers = &g_registry->parsers;
}

void OnModuleUnload() noexcept {
  if (g_registry == nullptr) return;
  g_threadParsers = nullptr;
  g_registry->~Registry();
  g_registry = nullptr;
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
// where it is (still reachable, for leak checkers) and the child starts
// with an empty one, in which its threads have never parsed.
void OnForkedChild() noexcept {
  if (g_registry == nullptr) return;
  g_storageInUse ^= 1u;
  OnModuleLoad();
}

namespace registry {

CMProfTagParser* Find(std::uint32_t threadId) noexcept {
  if (g_registry == nullptr) return nullptr;
  ScopedLock guard(g_registry->lock);
  auto it = g_threadParsers->find(threadId);
  return it == g_threadParsers->end() ? nullptr : &it->second;
}

CMProfTagParser* FindOrCreate(std::uint32_t threadId) noexcept {
  if (g_registry == nullptr) return nullptr;
  ScopedLock guard(g_registry->lock);
  auto it = g_threadParsers->lower_bound(threadId);
  if (it == g_threadParsers->end() || it->first != threadId) {
    if (g_threadParsers->empty() && !platform::PrepareForFirstEntry()) return nullptr;
    if (!g_registry->entryNodes.Reserve()) return nullptr;
    it = g_threadParsers->emplace_hint(it, std::piecewise_construct,
                                       std::forward_as_tuple(threadId), std::forward_as_tuple());
  }
  return &it->second;
}

}  // namespace registry
}  // namespace brindlex

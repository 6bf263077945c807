// The first query of a new thread, whose own cache is still empty: it asks
// the kernel for its id and looks it up in the registry under the lock.
// Measured with a registry of 1 entry and of 10,000 entries; the look-up
// should cost next to nothing beside the rest.
//
// The registry only grows while the library is loaded, so this program
// loads the real shared library with dlopen and reloads it whenever a
// benchmark needs a registry of another size.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <thread>

#ifndef BRINDLEX_LIBRARY_PATH
#error "BRINDLEX_LIBRARY_PATH must name the shared library"
#endif

namespace {

using ParseFn = std::int32_t (*)(const std::uint8_t*, const std::uint16_t*);
using SizeFn = std::int32_t (*)(const std::uint16_t*, std::uint16_t*);

constexpr std::int32_t kSuccess = 0;

struct Library {
  void* handle = nullptr;
  ParseFn parse = nullptr;
  SizeFn size = nullptr;
  std::size_t entries = 0;
  std::set<pid_t> parsed;  // the ids that have an entry
};

Library g_library;

bool Reload() {
  if (g_library.handle != nullptr) dlclose(g_library.handle);
  g_library = Library{};
  g_library.handle = dlopen(BRINDLEX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (g_library.handle == nullptr) return false;
  g_library.parse = reinterpret_cast<ParseFn>(dlsym(g_library.handle, "VyrTagParse"));
  g_library.size = reinterpret_cast<SizeFn>(dlsym(g_library.handle, "VyrGetTagDataSize"));
  return g_library.parse != nullptr && g_library.size != nullptr;
}

// A freshly loaded library whose registry holds `entries` entries: this
// thread's and those of threads that parsed once and ended. Thread ids
// come back once the kernel wraps around, so threads are started until
// `entries` distinct ids have parsed.
bool LoadWithEntries(std::size_t entries) {
  if (g_library.handle != nullptr && g_library.entries == entries) return true;
  if (!Reload()) return false;
  const std::uint8_t endTag = 255;
  const std::uint16_t length = 1;
  std::set<pid_t>& parsed = g_library.parsed;
  if (g_library.parse(&endTag, &length) != kSuccess) return false;
  parsed.insert(gettid());
  while (parsed.size() < entries) {
    pid_t id = 0;
    bool ok = false;
    std::thread([&] {
      id = gettid();
      ok = g_library.parse(&endTag, &length) == kSuccess;
    }).join();
    if (!ok) return false;
    parsed.insert(id);
  }
  g_library.entries = entries;
  return true;
}

void NewThreadQuery(benchmark::State& state) {
  if (!LoadWithEntries(static_cast<std::size_t>(state.range(0)))) {
    state.SkipWithError("cannot load the library or fill its registry");
    return;
  }
  const std::uint16_t tag = 1;
  for (auto _ : state) {
    // Once the kernel's ids wrap around, a new thread may be given the id
    // of one that parsed, and its query then reads that entry's records:
    // a different measurement. Only threads with ids of their own count.
    std::chrono::steady_clock::duration elapsed{};
    pid_t id = 0;
    do {
      std::thread([&] {
        std::uint16_t size = 0;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(g_library.size(&tag, &size));
        elapsed = std::chrono::steady_clock::now() - start;
        id = gettid();
      }).join();
    } while (g_library.parsed.count(id) != 0);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(NewThreadQuery)
    ->Name("new_thread_query/entries")
    ->Arg(1)
    ->Arg(10000)
    ->Iterations(4000)  // each one starts a thread: timing only the query
                        // would otherwise take hundreds of thousands
    ->UseManualTime();

}  // namespace

// The allocation seam of the fault-injection test build: the same two
// functions as memory.cpp, but allocation number N can be made to fail,
// once or from N on, and live blocks are counted so that a test can see a
// leak. Compiled in place of memory.cpp, never into the shipped library.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "parser/memory.h"
#include "parser/memory_fault_injection.h"

namespace {

// Atomics: the stress of many threads runs on this build too, and a count
// must never be torn.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_failures{0};
std::atomic<std::uint64_t> g_failAt{0};
std::atomic<bool> g_persistent{false};
std::atomic<std::int64_t> g_liveBlocks{0};

bool ShouldFail(std::uint64_t number) noexcept {
  const std::uint64_t failAt = g_failAt.load();
  if (failAt == 0) return false;
  return number == failAt || (g_persistent.load() && number > failAt);
}

}  // namespace

namespace brindlex {

void* AllocateBytes(std::size_t size) noexcept {
  if (ShouldFail(++g_allocations)) {
    ++g_failures;
    return nullptr;
  }
  void* block = std::malloc(size);
  if (block != nullptr) ++g_liveBlocks;
  return block;
}

void FreeBytes(void* block) noexcept {
  if (block == nullptr) return;
  --g_liveBlocks;
  std::free(block);
}

}  // namespace brindlex

extern "C" {

void BrindlexFaultArm(std::uint64_t failAt, int persistent) {
  g_failAt.store(0);
  g_allocations.store(0);
  g_failures.store(0);
  g_persistent.store(persistent != 0);
  g_failAt.store(failAt);
}

std::uint64_t BrindlexFaultAllocations(void) { return g_allocations.load(); }

std::uint64_t BrindlexFaultFailures(void) { return g_failures.load(); }

std::int64_t BrindlexFaultLiveBlocks(void) { return g_liveBlocks.load(); }

}  // extern "C"

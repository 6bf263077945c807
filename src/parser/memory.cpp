#include "parser/memory.h"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#else
#include <cstdlib>
#endif

namespace brindlex {

#if defined(_WIN32)

// On Windows the blocks come from a heap of the library's own, not from the
// C runtime's. ExitProcess kills the other threads wherever they are, maybe
// inside an allocation and holding its heap's lock, and the C runtime's own
// detach frees on its heap after that: under Wine it then waits for the
// dead thread's lock for ever. Nothing takes this heap's lock once the
// process is ending, since the library frees nothing then.
namespace {

std::atomic<HANDLE> g_heap{nullptr};

// Made on the first allocation, so that code linking the parser without
// the DLL's entry point gets one too. Of two threads that race to make it,
// the loser gives its own back.
HANDLE LibraryHeap() noexcept {
  HANDLE heap = g_heap.load(std::memory_order_acquire);
  if (heap != nullptr) return heap;
  HANDLE made = HeapCreate(0, 0, 0);
  if (made == nullptr) return nullptr;
  if (g_heap.compare_exchange_strong(heap, made, std::memory_order_acq_rel)) return made;
  HeapDestroy(made);
  return heap;
}

}  // namespace

void* AllocateBytes(std::size_t size) noexcept {
  HANDLE heap = LibraryHeap();
  return heap == nullptr ? nullptr : HeapAlloc(heap, 0, size);
}

void FreeBytes(void* block) noexcept {
  if (block != nullptr) HeapFree(g_heap.load(std::memory_order_acquire), 0, block);
}

void ReleaseHeap() noexcept {
  HANDLE heap = g_heap.exchange(nullptr, std::memory_order_acq_rel);
  if (heap != nullptr) HeapDestroy(heap);
}

#else

void* AllocateBytes(std::size_t size) noexcept { return std::malloc(size); }

void FreeBytes(void* block) noexcept { std::free(block); }

#endif

}  // namespace brindlex

// Every byte the library allocates goes through these two functions, which
// report failure as a null pointer instead of an exception. Nothing on the
// library's call paths relies on throwing: the exported functions are
// noexcept, so an exception that reached one would end the host's process,
// and a C host could not catch it anyway.
//
// memory.cpp is the shipped implementation. The fault-injection test build
// compiles memory_fault_injection.cpp in its place, which can make the Nth
// allocation fail and counts the blocks still live; being the only way in,
// these two functions are where a test can take the library's memory away.
#pragma once

#include <cstddef>

namespace brindlex {

// Returns `size` bytes (size > 0) aligned for any object, or null.
void* AllocateBytes(std::size_t size) noexcept;

// Releases what AllocateBytes returned; null is ignored.
void FreeBytes(void* block) noexcept;

#if defined(_WIN32)
// Gives back the heap that Windows builds allocate from, once every block
// has been freed (the DLL's unload); the next allocation makes a new one.
void ReleaseHeap() noexcept;
#endif

}  // namespace brindlex

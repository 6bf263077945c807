// Blocks of memory that are freed one at a time, each by itself, though
// some were obtained together in one allocation (a run).
//
// In front of every block a header word names its run, or null for a
// block obtained on its own: such a block is freed by itself, a run when
// the last of its blocks is. So whoever frees a block need not know how it
// was obtained. A parser's first parse gets its index, its records' nodes
// and their values' buffers in one run; each goes back on its own when its
// index, node or record goes, and the run with the last of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "parser/memory.h"

namespace brindlex {

// The alignment that blocks keep: two pointers' worth, what the heap gives
// every allocation (8 bytes on 32-bit systems, 16 on 64-bit ones) and at
// least what a tree node of pointers and small integers needs. Not
// alignof(std::max_align_t): mingw-w64's i686 headers make that 8 or 16
// depending on which header a file includes first, which would give one
// layout two sizes in two files.
constexpr std::size_t kBlockAlignment = 2 * sizeof(void*);

// `bytes` rounded up to a multiple of `alignment`.
constexpr std::size_t RoundUpBytes(std::size_t bytes, std::size_t alignment) {
  return (bytes + alignment - 1) / alignment * alignment;
}

// The size of a cache line on x86, the processors the first parse's
// layout was measured on.
constexpr std::size_t kLineBytes = 64;

namespace blocks {

// Blocks obtained together; freed when none of them, and no carver, holds
// it any longer.
struct Run {
  std::size_t holders;
};

// In front of every block: its run, or null. As wide as the blocks'
// alignment, so that the block keeps it.
struct Header {
  Run* run;
};
constexpr std::size_t kHeaderBytes = RoundUpBytes(sizeof(Header), kBlockAlignment);
static_assert(sizeof(Run) <= kHeaderBytes, "a run's count fits in front of its first block");

// The room a block of `bytes` takes in a run, its header included.
constexpr std::size_t StrideOf(std::size_t bytes) {
  return kHeaderBytes + RoundUpBytes(bytes, kBlockAlignment);
}

// The most room a block of `bytes` that starts at a multiple of
// `alignment` (a power of two, kBlockAlignment or more) takes in a run:
// its stride and the gap that may be left in front of its header, at most
// `alignment - kBlockAlignment`, since every block starts at a multiple of
// kBlockAlignment.
constexpr std::size_t StrideOf(std::size_t bytes, std::size_t alignment) {
  return StrideOf(bytes) + alignment - kBlockAlignment;
}

// The first multiple of `alignment` at or after `address`.
inline unsigned char* AlignUp(unsigned char* address, std::size_t alignment) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  return address + (RoundUpBytes(at, alignment) - at);
}

// The block behind `header`, marked as of `run`.
inline void* Start(void* header, Run* run) noexcept {
  ::new (header) Header{run};
  return static_cast<unsigned char*>(header) + kHeaderBytes;
}

// A block of `bytes` (above 0) on its own; null when memory ran out.
inline void* AllocateBlock(std::size_t bytes) noexcept {
  void* header = AllocateBytes(kHeaderBytes + bytes);
  return header == nullptr ? nullptr : Start(header, nullptr);
}

inline void ReleaseRun(Run* run) noexcept {
  if (--run->holders == 0) FreeBytes(run);
}

// Frees a block, or its run when it was the run's last; null is ignored.
inline void FreeBlock(void* block) noexcept {
  if (block == nullptr) return;
  void* header = static_cast<unsigned char*>(block) - kHeaderBytes;
  Run* run = static_cast<Header*>(header)->run;
  if (run == nullptr) {
    FreeBytes(header);
  } else {
    ReleaseRun(run);
  }
}

// Obtains a run of a given size and hands out blocks from it, in address
// order, until it is full. The run stays while the carver or any block
// carved from it lives; a run nothing was carved from goes with the
// carver.
class RunCarver {
 public:
  RunCarver() noexcept = default;
  // A run with room for blocks whose StrideOf() add up to `room`; none when
  // `room` is 0 or memory ran out.
  explicit RunCarver(std::size_t room) noexcept {
    if (room == 0) return;
    void* storage = AllocateBytes(kHeaderBytes + room);
    if (storage == nullptr) return;
    run_ = ::new (storage) Run{1};
    next_ = static_cast<unsigned char*>(storage) + kHeaderBytes;
    left_ = room;
  }
  ~RunCarver() {
    if (run_ != nullptr) ReleaseRun(run_);
  }
  RunCarver(const RunCarver&) = delete;
  RunCarver& operator=(const RunCarver&) = delete;

  // Whether the run was obtained.
  bool Obtained() const noexcept { return run_ != nullptr; }

  // A block of `bytes` (above 0) from the run; null when it has no room.
  void* Carve(std::size_t bytes) noexcept { return CarveAt(next_, bytes); }

  // The same, starting at a multiple of `alignment` (see StrideOf): at
  // AlignUp(the next free byte + kHeaderBytes).
  void* Carve(std::size_t bytes, std::size_t alignment) noexcept {
    return CarveAt(AlignUp(next_ + kHeaderBytes, alignment) - kHeaderBytes, bytes);
  }

 private:
  // The block whose header goes at `header`, at or after the next free
  // byte; the bytes between are left unused.
  void* CarveAt(unsigned char* header, std::size_t bytes) noexcept {
    const std::size_t stride = static_cast<std::size_t>(header - next_) + StrideOf(bytes);
    if (stride > left_) return nullptr;
    void* block = Start(header, run_);
    ++run_->holders;
    next_ += stride;
    left_ -= stride;
    return block;
  }

  Run* run_ = nullptr;
  unsigned char* next_ = nullptr;
  std::size_t left_ = 0;
};

// A block of `bytes` carved from `run` when it has room, else on its own.
inline void* CarveOrAllocate(RunCarver& run, std::size_t bytes) noexcept {
  void* block = run.Carve(bytes);
  return block != nullptr ? block : AllocateBlock(bytes);
}

}  // namespace blocks
}  // namespace brindlex

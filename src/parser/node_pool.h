// A free list of fixed-size blocks behind a node-based standard container.
//
// The library's own insertions must neither throw nor fail half-way, so
// before one the owner calls Reserve(), which obtains a spare block with the
// non-throwing allocator and reports whether it could; the insertion then
// takes that block. An insertion that did not reserve (code outside the
// library using the container directly) gets a block allocated on the spot,
// and std::bad_alloc when there is none, as from any standard container.
// Blocks given back by erase() or clear() stay on the free list for the next
// insertion, so a container that is emptied and refilled allocates no nodes,
// until the owner calls FreeSpares(). The pool frees its blocks when it is
// destroyed, which must come after the container has given all of them back.
//
// Reserve(n) for more than one missing block obtains them together, in one
// allocation (a run), which a first parse of many tags asks for. In front
// of each block a header word says which run it belongs to, if any: a block
// on its own is freed by itself, a run when the last of its blocks is.
//
// So any pool of one block size can take back, and free, a block another
// handed out. That is why all PoolAllocators of one pool type compare
// equal: nodes may move between containers of different owners (swap,
// merge, node handles), as they may between containers with std::allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "parser/memory.h"

namespace brindlex {

// The alignment that blocks and the nodes in them keep: two pointers' worth,
// what the heap gives every allocation (8 bytes on 32-bit systems, 16 on
// 64-bit ones) and at least what a node of pointers and small integers
// needs. Not alignof(std::max_align_t): mingw-w64's i686 headers make that
// 8 or 16 depending on which header a file includes first, which would give
// one pool type two layouts in two files.
constexpr std::size_t kBlockAlignment = 2 * sizeof(void*);

// `bytes` rounded up to a multiple of `alignment`.
constexpr std::size_t RoundUpBytes(std::size_t bytes, std::size_t alignment) {
  return (bytes + alignment - 1) / alignment * alignment;
}

// Bytes a red-black tree node holding a V needs: three links and a colour
// word in front of the value, rounded up to the blocks' alignment.
template <class V>
constexpr std::size_t TreeNodeBytes() {
  return RoundUpBytes(4 * sizeof(void*) + sizeof(V), kBlockAlignment);
}

template <std::size_t BlockBytes>
class NodePool {
 public:
  static constexpr std::size_t kBlockBytes = BlockBytes;
  static_assert(BlockBytes >= sizeof(void*), "a block must hold a link");

  constexpr NodePool() noexcept = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() { FreeSpares(); }

  // Makes sure the next `blocks` Take()s succeed; the missing blocks come in
  // one allocation. False, with nothing obtained, when memory ran out.
  bool Reserve(std::size_t blocks = 1) noexcept {
    if (freeCount_ >= blocks) return true;
    const std::size_t missing = blocks - freeCount_;
    if (missing == 1) {
      void* single = TakeUnpooled();
      if (single == nullptr) return false;
      PushFree(single);
      return true;
    }
    void* storage = AllocateBytes(kHeaderBytes + missing * kStride);
    if (storage == nullptr) return false;
    Run* run = ::new (storage) Run{missing};
    unsigned char* header = static_cast<unsigned char*>(storage) + kHeaderBytes;
    for (std::size_t i = 0; i < missing; ++i, header += kStride) PushFree(Start(header, run));
    return true;
  }

  // Storage of `bytes` for the owner's own use, obtained in one allocation
  // with the blocks the next `blocks` Take()s need, so that an owner that
  // needs both at once (a first parse: its index and its records' nodes)
  // allocates once. The storage is a member of the run like any block and
  // goes back with FreeStorage(); the run is freed when that and all its
  // blocks are gone. Null, with nothing obtained, when memory ran out.
  void* ObtainWith(std::size_t blocks, std::size_t bytes) noexcept {
    const std::size_t missing = freeCount_ >= blocks ? 0 : blocks - freeCount_;
    const std::size_t storageStride = kHeaderBytes + RoundUpBytes(bytes, kBlockAlignment);
    void* run = AllocateBytes(kHeaderBytes + storageStride + missing * kStride);
    if (run == nullptr) return nullptr;
    Run* members = ::new (run) Run{missing + 1};
    unsigned char* header = static_cast<unsigned char*>(run) + kHeaderBytes;
    void* storage = Start(header, members);
    header += storageStride;
    for (std::size_t i = 0; i < missing; ++i, header += kStride) PushFree(Start(header, members));
    return storage;
  }
  static void FreeStorage(void* storage) noexcept { Free(storage); }

  // A block from the free list, or a new one when the list is empty (no
  // Reserve() came first); null when memory ran out.
  void* Take() noexcept {
    if (free_ == nullptr && !Reserve()) return nullptr;
    FreeBlock* block = free_;
    free_ = block->next;
    --freeCount_;
    return block;
  }

  // Takes back a block of this size, whichever pool handed it out.
  void Give(void* block) noexcept { PushFree(block); }

  // A block for a container without a pool, and its freeing; the same kind
  // of block, so that it may move into a pooled container and back.
  static void* TakeUnpooled() noexcept {
    void* single = AllocateBytes(kHeaderBytes + BlockBytes);
    return single == nullptr ? nullptr : Start(single, nullptr);
  }
  static void FreeUnpooled(void* block) noexcept { Free(block); }

  // Frees every block on the free list; the blocks in use stay.
  void FreeSpares() noexcept {
    while (free_ != nullptr) {
      FreeBlock* next = free_->next;
      Free(free_);
      free_ = next;
    }
    freeCount_ = 0;
  }

 private:
  // Blocks obtained together; freed when none of them is left.
  struct Run {
    std::size_t blocksLeft;
  };
  // In front of every block: its run, or null for a block on its own. As
  // wide as the blocks' alignment, so that the block keeps it.
  struct Header {
    Run* run;
  };
  static constexpr std::size_t kHeaderBytes = RoundUpBytes(sizeof(Header), kBlockAlignment);
  static constexpr std::size_t kStride = kHeaderBytes + RoundUpBytes(BlockBytes, kBlockAlignment);
  static_assert(sizeof(Run) <= kHeaderBytes, "a run's count fits in front of its first block");

  // The block behind `header`, marked as of `run`.
  static void* Start(void* header, Run* run) noexcept {
    ::new (header) Header{run};
    return static_cast<unsigned char*>(header) + kHeaderBytes;
  }

  static void Free(void* block) noexcept {
    void* header = static_cast<unsigned char*>(block) - kHeaderBytes;
    Run* run = static_cast<Header*>(header)->run;
    if (run == nullptr) {
      FreeBytes(header);
    } else if (--run->blocksLeft == 0) {
      FreeBytes(run);
    }
  }

  void PushFree(void* block) noexcept {
    free_ = ::new (block) FreeBlock{free_};
    ++freeCount_;
  }

  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* free_ = nullptr;
  std::size_t freeCount_ = 0;
};

// Standard allocator interface over a NodePool, for node-based containers,
// which allocate one node at a time. An allocator without a pool (that of
// a copy of the container) allocates and frees each block on the spot.
template <class T, class Pool>
class PoolAllocator {
 public:
  using value_type = T;

  explicit PoolAllocator(Pool* pool) noexcept : pool_(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U, Pool>& other) noexcept
      : pool_(other.pool()) {}

  // Throws std::bad_alloc, as a standard allocator does, when no block can
  // be had; never after the owner's Reserve().
  T* allocate(std::size_t n) {
    static_assert(sizeof(T) <= Pool::kBlockBytes, "node larger than a block");
    static_assert(alignof(T) <= kBlockAlignment, "overaligned node");
    void* block = nullptr;
    if (n == 1) block = pool_ != nullptr ? pool_->Take() : Pool::TakeUnpooled();
    if (block == nullptr) throw std::bad_alloc();  // node containers take one at a time
    return static_cast<T*>(block);
  }
  void deallocate(T* node, std::size_t) noexcept {
    if (pool_ != nullptr) {
      pool_->Give(node);
    } else {
      Pool::FreeUnpooled(node);
    }
  }

  Pool* pool() const noexcept { return pool_; }

  // A container copied, moved or swapped keeps its own pool; a copy of a
  // container gets none, so that it may outlive the pool's owner.
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::false_type;
  using propagate_on_container_swap = std::false_type;
  PoolAllocator select_on_container_copy_construction() const noexcept {
    return PoolAllocator(nullptr);
  }

  // Equal, since any of them can free what another allocated (see above).
  template <class U>
  bool operator==(const PoolAllocator<U, Pool>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const PoolAllocator<U, Pool>&) const noexcept {
    return false;
  }

 private:
  Pool* pool_;
};

}  // namespace brindlex

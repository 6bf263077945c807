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
// run (block_runs.h), as a parser's copy asks; a first parse carves its
// records' nodes from a run of its own and hands each to the pool with
// Give() just before its insertion. Each block names its run in front of
// it, so any pool of one block size can take back, and free, a
// block another handed out. That is why all PoolAllocators of one pool
// type compare equal: nodes may move between containers of different
// owners (swap, merge, node handles), as they may between containers with
// std::allocator.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "parser/block_runs.h"

namespace brindlex {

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
    blocks::RunCarver run(missing * kStride);
    while (freeCount_ < blocks) {
      void* block = run.Carve(BlockBytes);
      if (block == nullptr) return false;  // the run could not be had
      PushFree(block);
    }
    return true;
  }

  // A block from the free list, or a new one when the list is empty (no
  // Reserve() came first); null when memory ran out.
  void* Take() noexcept {
    if (free_ == nullptr && !Reserve()) return nullptr;
    Spare* block = free_;
    free_ = block->next;
    --freeCount_;
    return block;
  }

  // How many blocks the free list holds.
  std::size_t Spares() const noexcept { return freeCount_; }

  // Takes back a block of this size, whichever pool handed it out.
  void Give(void* block) noexcept { PushFree(block); }

  // A block for a container without a pool, and its freeing; the same kind
  // of block, so that it may move into a pooled container and back.
  static void* TakeUnpooled() noexcept { return blocks::AllocateBlock(BlockBytes); }
  static void FreeUnpooled(void* block) noexcept { blocks::FreeBlock(block); }

  // Frees every block on the free list; the blocks in use stay.
  void FreeSpares() noexcept {
    while (free_ != nullptr) {
      Spare* next = free_->next;
      blocks::FreeBlock(free_);
      free_ = next;
    }
    freeCount_ = 0;
  }

 private:
  static constexpr std::size_t kStride = blocks::StrideOf(BlockBytes);

  void PushFree(void* block) noexcept {
    free_ = ::new (block) Spare{free_};
    ++freeCount_;
  }

  struct Spare {
    Spare* next;
  };
  Spare* free_ = nullptr;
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

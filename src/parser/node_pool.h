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
// Changes() counts the blocks handed out and given back, so that an owner
// keeping pointers into the container can tell whether anything was
// inserted or erased since it last looked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "parser/memory.h"

namespace brindlex {

// `bytes` rounded up to a multiple of `alignment`.
constexpr std::size_t RoundUpBytes(std::size_t bytes, std::size_t alignment) {
  return (bytes + alignment - 1) / alignment * alignment;
}

// Bytes a red-black tree node holding a V needs: three links and a colour
// word in front of the value, rounded up to the strictest alignment.
template <class V>
constexpr std::size_t TreeNodeBytes() {
  return RoundUpBytes(4 * sizeof(void*) + sizeof(V), alignof(std::max_align_t));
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

  // Makes sure the next `blocks` Take()s succeed, allocating one block at
  // a time for as many as are missing. False when memory ran out.
  bool Reserve(std::size_t blocks = 1) noexcept {
    while (freeCount_ < blocks) {
      void* block = AllocateBytes(BlockBytes);
      if (block == nullptr) return false;
      PushFree(block);
    }
    return true;
  }

  // A block from the free list, or a new one when the list is empty (no
  // Reserve() came first); null when memory ran out.
  void* Take() noexcept {
    if (free_ == nullptr && !Reserve()) return nullptr;
    FreeBlock* block = free_;
    free_ = block->next;
    --freeCount_;
    ++changes_;
    return block;
  }

  void Give(void* block) noexcept {
    PushFree(block);
    ++changes_;
  }

  // Frees every block on the free list; the blocks in use stay.
  void FreeSpares() noexcept {
    while (free_ != nullptr) {
      FreeBlock* next = free_->next;
      FreeBytes(free_);
      free_ = next;
    }
    freeCount_ = 0;
  }

  std::uint32_t Changes() const noexcept { return changes_; }

 private:
  void PushFree(void* block) noexcept {
    free_ = ::new (block) FreeBlock{free_};
    ++freeCount_;
  }

  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* free_ = nullptr;
  std::uint32_t freeCount_ = 0;
  std::uint32_t changes_ = 0;  // wraps; only compared for equality
};

// Standard allocator interface over a NodePool, for node-based containers,
// which allocate one node at a time.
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
    static_assert(alignof(T) <= alignof(std::max_align_t), "overaligned node");
    void* block = n == 1 ? pool_->Take() : nullptr;  // node containers take one at a time
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* node, std::size_t) noexcept { pool_->Give(node); }

  Pool* pool() const noexcept { return pool_; }

  // A container copied, moved or swapped keeps its own pool.
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::false_type;
  using propagate_on_container_swap = std::false_type;

  template <class U>
  bool operator==(const PoolAllocator<U, Pool>& other) const noexcept {
    return pool_ == other.pool();
  }
  template <class U>
  bool operator!=(const PoolAllocator<U, Pool>& other) const noexcept {
    return pool_ != other.pool();
  }

 private:
  Pool* pool_;
};

}  // namespace brindlex

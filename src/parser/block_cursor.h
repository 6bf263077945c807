// Bounds-checked reading of a tag block (its format is described in
// include/brindlex.h).
//
// The cursor never moves past the block's end: every read asks Fits() first,
// and a read that does not fit fails and leaves the cursor where it was.
// Offsets are 32-bit and the block is at most 65535 bytes, and Fits()
// compares a count against the bytes left rather than adding to the offset,
// so no check can overflow.
#pragma once

#include <cstdint>

namespace brindlex {

class BlockCursor {
 public:
  BlockCursor(const std::uint8_t* block, std::uint16_t size) noexcept
      : block_(block), size_(size) {}

  bool AtEnd() const noexcept { return offset_ == size_; }

  // Whether the next `count` bytes lie inside the block.
  bool Fits(std::uint32_t count) const noexcept { return count <= size_ - offset_; }

  // Reads an unsigned field of `width` bytes (1 or 2: the parser lets no
  // other width through), least significant byte first. The bound on
  // `width` also lets the compiler unroll the loop.
  bool ReadField(std::uint8_t width, std::uint16_t* value) noexcept {
    if (width > 2 || !Fits(width)) return false;
    std::uint16_t result = 0;
    for (std::uint8_t i = 0; i < width; ++i)
      result = static_cast<std::uint16_t>(result | block_[offset_ + i] << (8 * i));
    offset_ += width;
    *value = result;
    return true;
  }

  // Points `bytes` at the next `count` bytes and steps over them.
  bool Take(std::uint32_t count, const std::uint8_t** bytes) noexcept {
    if (!Fits(count)) return false;
    *bytes = block_ + offset_;
    offset_ += count;
    return true;
  }

 private:
  const std::uint8_t* block_;
  std::uint32_t size_;
  std::uint32_t offset_ = 0;
};

}  // namespace brindlex

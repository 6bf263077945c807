// The blocks the benchmarks parse and query, and the floor a parse is
// compared with: copying the same value bytes into one fresh allocation per
// tag, which any parser whose records own their bytes has to do.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct Element {
  std::uint16_t tag;
  std::uint32_t valueOffset;  // from the block's first byte
  std::uint16_t length;
};

struct Block {
  std::vector<std::uint8_t> bytes;
  std::vector<Element> elements;  // the elements with a value, in block order

  std::uint16_t Size() const { return static_cast<std::uint16_t>(bytes.size()); }
};

// 255 tags (0 to 254, in shuffled order) of 255 value bytes each: 255 x 257
// = 65535 bytes, the largest block there is, consumed to its last byte.
Block MaximalBlock();

// The maximal block without tag 0: 254 tags, so that parsing it after the
// maximal block (or before) changes the set of tags.
Block MaximalBlockOtherTags();

// What a profile usually holds: 10 tags of 16 bytes and the end tag.
Block SmallBlock();

// The block's tags in shuffled order, the order the query loops ask them.
std::vector<std::uint16_t> QueryOrder(const Block& block);

// The floor of a parse: frees the previous round's buffers, then gives
// every value a fresh allocation of its own size and copies it there, the
// same allocations and copies a re-parse makes.
class CopyFloor {
 public:
  explicit CopyFloor(const Block& block);
  ~CopyFloor();
  CopyFloor(const CopyFloor&) = delete;
  CopyFloor& operator=(const CopyFloor&) = delete;

  // False when an allocation failed.
  bool Run() noexcept;

 private:
  const Block& block_;
  std::vector<std::uint8_t*> buffers_;
};

}  // namespace bench

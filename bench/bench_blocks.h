// The blocks the benchmarks parse and query, and the two floors a parse is
// compared with: copying the values into memory kept from before, and
// copying each into an allocation of its own.
#pragma once

#include <array>
#include <cstddef>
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

// 20 tags of 16 bytes and the end tag.
Block TwentyTagBlock();

// One tag of 255 bytes, like each of the maximal block's: a query of it
// against a query of the maximal block shows what 254 more tags cost.
Block OneTagBlock();

// The block's tags in shuffled order, the order the query loops ask them.
std::vector<std::uint16_t> QueryOrder(const Block& block);

// A floor of a parse that copies into memory it has kept: walks the
// block's elements as the format reads (tag, then length, then value,
// every field checked against the block's end, stopping at the end tag)
// and copies every value into one buffer allocated beforehand.
class WalkCopyFloor {
 public:
  WalkCopyFloor();

  // False when the block is malformed (never for the blocks above).
  bool Run(const Block& block) noexcept;

 private:
  std::vector<std::uint8_t> buffer_;
};

// A floor of a parse that gives every value memory of its own: frees the
// previous round's buffers, then gives every value a fresh allocation of
// its own size and copies it there, the same allocations and copies a
// re-parse makes when it keeps nothing. The floor itself allocates
// nothing, so that on a new thread its first allocation is a value's, as
// the library's is.
class MallocPerValueFloor {
 public:
  explicit MallocPerValueFloor(const Block& block);
  ~MallocPerValueFloor();
  MallocPerValueFloor(const MallocPerValueFloor&) = delete;
  MallocPerValueFloor& operator=(const MallocPerValueFloor&) = delete;

  // Frees the previous round's buffers and copies again. False when an
  // allocation failed.
  bool Run() noexcept;
  // The copies alone, into buffers already freed (as on a floor made just
  // now). False when an allocation failed.
  bool Copy() noexcept;

 private:
  // As many as the maximal block has; Run fails on a block with more.
  static constexpr std::size_t kMostValues = 255;

  const Block& block_;
  std::size_t count_;
  std::array<std::uint8_t*, kMostValues> buffers_{};
};

}  // namespace bench

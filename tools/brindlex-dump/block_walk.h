// brindlex-dump's own walk of a block, whose format is described in include/brindlex.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brindlex_dump {

// The element that runs past the block's end.
struct Fault {
  enum class Field { kLength, kValue };
  unsigned offset;  // where the element starts: its tag number
  unsigned tag;
  Field field;      // what runs past the end
  unsigned needed;  // bytes that field needs
  unsigned left;    // bytes the block still holds for it, fewer than needed
};

// A tag whose whole elements start at each of `offsets` (two or more,
// ascending); the library keeps the value of the last.
struct RepeatedTag {
  unsigned tag;
  std::vector<unsigned> offsets;
};

// Bytes after the end tag, which the parse never reads.
struct IgnoredBytes {
  unsigned offset;
  unsigned count;
};

struct BlockWalk {
  // Where the element that gave each tag its value starts: the last whole
  // element of that tag before any fault; for 255, the end tag itself.
  std::array<std::optional<unsigned>, 256> valueOffsets;
  std::optional<Fault> fault;
  std::vector<RepeatedTag> repeatedTags;  // ascending by tag
  std::optional<IgnoredBytes> ignored;
};

BlockWalk WalkBlock(const std::vector<std::uint8_t>& block);

}  // namespace brindlex_dump

#include "block_walk.h"

#include <array>
#include <cstddef>

#include "brindlex.h"

namespace brindlex_dump {

BlockWalk WalkBlock(const std::vector<std::uint8_t>& block) {
  BlockWalk walk;
  std::array<std::vector<unsigned>, 256> offsetsByTag;
  const std::size_t size = block.size();
  std::size_t offset = 0;
  // Every index below is checked against `size` first, by comparing a count
  // with the bytes left after `offset`, which is always below `size`.
  while (offset < size) {
    const unsigned tag = block[offset];
    const std::size_t left = size - offset - 1;  // after the tag number
    if (tag == BRINDLEX_END_TAG) {
      walk.valueOffsets[tag] = static_cast<unsigned>(offset);
      if (left > 0)
        walk.ignored = IgnoredBytes{static_cast<unsigned>(offset + 1), static_cast<unsigned>(left)};
      break;
    }
    if (left < 1) {
      walk.fault = Fault{static_cast<unsigned>(offset), tag, Fault::Field::kLength, 1, 0};
      break;
    }
    const unsigned length = block[offset + 1];
    if (length > left - 1) {
      walk.fault = Fault{static_cast<unsigned>(offset), tag, Fault::Field::kValue, length,
                         static_cast<unsigned>(left - 1)};
      break;
    }
    offsetsByTag[tag].push_back(static_cast<unsigned>(offset));
    walk.valueOffsets[tag] = static_cast<unsigned>(offset);
    offset += 2 + length;
  }
  for (unsigned tag = 0; tag < offsetsByTag.size(); ++tag) {
    if (offsetsByTag[tag].size() > 1) walk.repeatedTags.push_back({tag, offsetsByTag[tag]});
  }
  return walk;
}

}  // namespace brindlex_dump

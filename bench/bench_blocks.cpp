/*
 * Builds blocks of elements, each a tag byte, a length byte and the value, and copies their values
 * out in two plain ways to compare a parse with. BuildBlock writes the bytes and the table of
 * elements in one pass, so that the two agree. WalkCopyFloor reads the bytes alone, while
 * MallocPerValueFloor goes by the table and keeps a reference to its block, which must stay in
 * place while it runs.
 */
#include "bench_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>

namespace bench {
namespace {

constexpr std::uint8_t kEndTag = 255;

// A fixed seed: every run, and every thread, gets the same blocks.
std::mt19937 Shuffler() { return std::mt19937(20261222u); }

Block BuildBlock(std::vector<std::uint16_t> tags, std::uint16_t valueLength, bool endTag) {
  std::mt19937 random = Shuffler();
  std::shuffle(tags.begin(), tags.end(), random);
  Block block;
  for (std::uint16_t tag : tags) {
    block.bytes.push_back(static_cast<std::uint8_t>(tag));
    block.bytes.push_back(static_cast<std::uint8_t>(valueLength));
    // Taken after the tag and length bytes are in, so the offset is that of the value's first
    // byte: with 16-byte values the first is at 2 and the second at 2 + 16 + 2 = 20.
    block.elements.push_back(
        Element{tag, static_cast<std::uint32_t>(block.bytes.size()), valueLength});
    for (std::uint16_t i = 0; i < valueLength; ++i)
      block.bytes.push_back(static_cast<std::uint8_t>(tag * 7 + i));
  }
  if (endTag) block.bytes.push_back(kEndTag);
  return block;
}

}  // namespace

Block MaximalBlock() {
  std::vector<std::uint16_t> tags(255);
  std::iota(tags.begin(), tags.end(), std::uint16_t{0});
  // An end tag would be byte 65536, and Size() would wrap to 0.
  return BuildBlock(tags, 255, false);
}

Block MaximalBlockOtherTags() {
  std::vector<std::uint16_t> tags(254);
  std::iota(tags.begin(), tags.end(), std::uint16_t{1});
  return BuildBlock(tags, 255, false);
}

Block SmallBlock() {
  return BuildBlock({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 16, true);
}

Block TwentyTagBlock() {
  std::vector<std::uint16_t> tags(20);
  std::iota(tags.begin(), tags.end(), std::uint16_t{1});
  return BuildBlock(tags, 16, true);
}

Block OneTagBlock() { return BuildBlock({7}, 255, false); }

std::vector<std::uint16_t> QueryOrder(const Block& block) {
  std::vector<std::uint16_t> order;
  for (const Element& element : block.elements) order.push_back(element.tag);
  std::mt19937 random = Shuffler();
  // The seed is the one the block was shuffled with, so the first 1000 numbers are skipped to keep
  // this shuffle from repeating the block's.
  random.discard(1000);
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

WalkCopyFloor::WalkCopyFloor() : buffer_(65535) {}

bool WalkCopyFloor::Run(const Block& block) noexcept {
  const std::uint8_t* bytes = block.bytes.data();
  const std::size_t size = block.bytes.size();
  std::size_t offset = 0;
  std::size_t copied = 0;
  while (offset < size) {
    const std::uint8_t tag = bytes[offset++];
    if (tag == kEndTag) return true;
    if (offset == size) return false;
    const std::uint8_t length = bytes[offset++];
    if (length > size - offset) return false;
    std::memcpy(buffer_.data() + copied, bytes + offset, length);
    copied += length;
    offset += length;
  }
  // Ending right after a value is well formed too: the maximal block has no end tag.
  return true;
}

MallocPerValueFloor::MallocPerValueFloor(const Block& block)
    : block_(block), count_(std::min(block.elements.size(), kMostValues)) {}

MallocPerValueFloor::~MallocPerValueFloor() {
  for (std::size_t i = 0; i < count_; ++i) std::free(buffers_[i]);
}

bool MallocPerValueFloor::Run() noexcept {
  for (std::size_t i = 0; i < count_; ++i) {
    std::free(buffers_[i]);
    // If Copy stops early, the slots it did not reach stay null, so the next Run or the destructor
    // frees no buffer twice.
    buffers_[i] = nullptr;
  }
  return Copy();
}

bool MallocPerValueFloor::Copy() noexcept {
  if (count_ != block_.elements.size()) return false;
  for (std::size_t i = 0; i < count_; ++i) {
    const Element& element = block_.elements[i];
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(element.length));
    if (buffer == nullptr) return false;
    std::memcpy(buffer, block_.bytes.data() + element.valueOffset, element.length);
    buffers_[i] = buffer;
  }
  return true;
}

}  // namespace bench

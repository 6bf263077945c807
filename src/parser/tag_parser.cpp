// Reading a tag block.
//
// A block is a run of elements read from offset 0 until the block ends or
// the end tag appears:
//
//     element                                        end element
//     +----------+--------------+--------------+     +----------+
//     | tag      | length       | value        |     | tag 255  |
//     | idWidth  | lengthWidth  | length bytes | ... | idWidth  |  ignored...
//     +----------+--------------+--------------+     +----------+
//
// Fields are unsigned, least significant byte first; the widths are 1 byte
// each unless SetFieldWidths said otherwise. Every step reads through one
// BlockCursor, which refuses anything that would reach past the block.
#include "parser/tag_parser.h"

#include <cstring>
#include <new>
#include <tuple>

#include "parser/block_cursor.h"
#include "parser/memory.h"

namespace {

bool IsSupportedWidth(std::uint8_t width) { return width == 1 || width == 2; }

}  // namespace

CMProfTagParser::CMProfTagParser() noexcept : tags(TagMap::allocator_type(&tagNodes_)) {}

CMProfTagParser::CMProfTagParser(const CMProfTagParser& other)
    : idWidth(other.idWidth),
      lengthWidth(other.lengthWidth),
      tags(TagMap::allocator_type(&tagNodes_)) {
  // When a copy throws, the destructor does not run, and the members go in
  // reverse order: the pool before the map, whose nodes would then return
  // to a pool that is gone. Hand them back while the pool is alive.
  try {
    *this = other;
  } catch (...) {
    tags.clear();
    throw;
  }
}

CMProfTagParser& CMProfTagParser::operator=(const CMProfTagParser& other) {
  if (this == &other) return *this;
  idWidth = other.idWidth;
  lengthWidth = other.lengthWidth;
  ReleaseTagData();
  for (const TagRecord& record : other.tags) {
    if (!tagNodes_.Reserve()) throw std::bad_alloc();
    tags.emplace_hint(tags.end(), record);  // a throwing copy frees its node
  }
  return *this;
}

CMProfTagParser::~CMProfTagParser() { tags.clear(); }

void CMProfTagParser::SetFieldWidths(std::uint8_t newIdWidth,
                                     std::uint8_t newLengthWidth) noexcept {
  idWidth = newIdWidth;
  lengthWidth = newLengthWidth;
}

int CMProfTagParser::TagParse(const std::uint8_t* block, std::uint16_t blockSize) noexcept {
  ReleaseTagData();
  if (!IsSupportedWidth(idWidth) || !IsSupportedWidth(lengthWidth)) return 0;

  brindlex::BlockCursor cursor(block, blockSize);
  while (!cursor.AtEnd()) {
    std::uint16_t tag = 0;
    if (!cursor.ReadField(idWidth, &tag)) return 0;
    if (tag == kEndTag) return StoreValue(kEndTag, 0, nullptr) ? 1 : 0;

    std::uint16_t length = 0;
    const std::uint8_t* value = nullptr;
    if (!cursor.ReadField(lengthWidth, &length) || !cursor.Take(length, &value)) return 0;

    std::uint8_t* bytes = nullptr;
    if (length > 0) {
      bytes = static_cast<std::uint8_t*>(brindlex::AllocateBytes(length));
      if (bytes == nullptr) return 0;
      std::memcpy(bytes, value, length);
    }
    if (!StoreValue(tag, length, bytes)) return 0;
  }
  return 1;
}

bool CMProfTagParser::StoreValue(std::uint16_t tag, std::uint16_t length,
                                 std::uint8_t* bytes) noexcept {
  auto it = tags.lower_bound(tag);
  if (it == tags.end() || it->first != tag) {
    if (!tagNodes_.Reserve()) {
      brindlex::FreeBytes(bytes);
      return false;
    }
    it = tags.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(tag),
                           std::forward_as_tuple());
  }
  it->second.Adopt(length, bytes);
  return true;
}

int CMProfTagParser::GetTagDataSize(std::uint16_t tag, std::uint16_t* sizeOut) const noexcept {
  if (sizeOut == nullptr) return 0;
  auto it = tags.find(tag);
  if (it == tags.end()) return 0;
  *sizeOut = it->second.size;
  return 1;
}

int CMProfTagParser::GetTagData(std::uint16_t tag, std::uint8_t* buffer) const noexcept {
  auto it = tags.find(tag);
  if (it == tags.end()) return 0;
  if (it->second.size > 0) std::memcpy(buffer, it->second.data, it->second.size);
  return 1;
}

void CMProfTagParser::ReleaseTagData() noexcept { tags.clear(); }

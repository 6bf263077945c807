// An independent, deliberately plain reading of a tag block (the format is
// described in include/brindlex.h; the other field widths in tag_parser.h's
// SetFieldWidths), to check the library against. It shares no code with
// src/: it walks the block with an index and explicit bounds tests, and
// keeps the records in a std::map of byte vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace brindlex_model {

using Bytes = std::vector<std::uint8_t>;

struct BlockModel {
  std::map<std::uint16_t, Bytes> records;

  // Result of the parse: true when the block was consumed or the end tag met.
  bool Parse(const std::uint8_t* block, std::size_t blockSize, unsigned idWidth,
             unsigned lengthWidth) {
    records.clear();
    const bool widthsOk = (idWidth == 1 || idWidth == 2) && (lengthWidth == 1 || lengthWidth == 2);
    if (!widthsOk) return false;
    std::size_t offset = 0;
    while (offset < blockSize) {
      if (blockSize - offset < idWidth) return false;  // tag field cut short
      unsigned tag = block[offset];
      if (idWidth == 2) tag |= static_cast<unsigned>(block[offset + 1]) << 8;
      if (tag == 255) {
        records[255] = Bytes();
        return true;
      }
      const std::size_t lengthAt = offset + idWidth;
      if (lengthAt + lengthWidth - 1 >= blockSize) return false;  // length field cut short
      unsigned length = block[lengthAt];
      if (lengthWidth == 2) length |= static_cast<unsigned>(block[lengthAt + 1]) << 8;
      const std::size_t valueAt = lengthAt + lengthWidth;
      // Offset of the value's last byte (of the length field for length 0).
      const std::size_t lastOffset = valueAt + length - 1;
      if (lastOffset >= blockSize) return false;  // value cut short
      records[static_cast<std::uint16_t>(tag)] = Bytes(block + valueAt, block + valueAt + length);
      offset = lastOffset + 1;
    }
    return true;
  }

  void Release() { records.clear(); }
};

}  // namespace brindlex_model

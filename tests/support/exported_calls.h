// The exported functions as tests call them: a block as a byte vector, a
// tag and a capacity by value. Each helper hands its arguments on by
// address, as a host does, and returns the library's result code.
#pragma once

#include <cstdint>
#include <vector>

#include "brindlex.h"

namespace brindlex_test {

using Bytes = std::vector<std::uint8_t>;

inline std::int32_t Parse(const Bytes& block) {
  const auto length = static_cast<std::uint16_t>(block.size());
  return VyrTagParse(block.data(), &length);
}

inline std::int32_t SizeOf(std::uint16_t tag, std::uint16_t* size) {
  return VyrGetTagDataSize(&tag, size);
}

inline std::int32_t DataOf(std::uint16_t tag, std::uint8_t* buffer, std::uint16_t capacity) {
  return VyrGetTagData(&tag, buffer, &capacity);
}

inline std::int32_t DataOf(std::uint16_t tag, Bytes& buffer, std::uint16_t capacity) {
  return DataOf(tag, buffer.data(), capacity);
}

}  // namespace brindlex_test

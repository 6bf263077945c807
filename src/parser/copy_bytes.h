// Copying a value's bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace brindlex {

// Copies `count` bytes. A value of at most 255 bytes (every value of a
// block with one-byte length fields) is copied with the count's type saying
// so, which lets the compiler copy it in line instead of calling the C
// runtime's memcpy: under Wine's runtime that call costs more than copying
// a short value.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::uint16_t count) noexcept {
  if (count <= 0xFF) {
    std::memcpy(to, from, static_cast<std::uint8_t>(count));
  } else {
    std::memcpy(to, from, count);
  }
}

}  // namespace brindlex

// How both targets read an input, and the copy of a block they hand over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace brindlex_fuzz {

// An input: `headerBytes` bytes, the last of which gives the script's
// length (modulo `scriptLimit`), then the script, then the block (cut to
// 65535 bytes).
struct Input {
  const std::uint8_t* script = nullptr;
  std::size_t scriptLength = 0;
  const std::uint8_t* block = nullptr;
  std::size_t blockSize = 0;
};

// False when the input is too short for its header and script.
inline bool SplitInput(const std::uint8_t* data, std::size_t size, std::size_t headerBytes,
                       Input* input, unsigned scriptLimit = 16) {
  if (size < headerBytes) return false;
  input->scriptLength = data[headerBytes - 1] % scriptLimit;
  if (size < headerBytes + input->scriptLength) return false;
  input->script = data + headerBytes;
  input->block = input->script + input->scriptLength;
  input->blockSize = std::min<std::size_t>(size - headerBytes - input->scriptLength, 65535);
  return true;
}

// The block copied into an allocation of exactly its size, so that reading
// one byte past it is an out-of-bounds read the sanitizer reports.
class ExactCopy {
 public:
  ExactCopy(const std::uint8_t* bytes, std::size_t size)
      : bytes_(size == 0 ? nullptr : new std::uint8_t[size]), size_(size) {
    if (size > 0) std::memcpy(bytes_.get(), bytes, size);
  }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint16_t size() const { return static_cast<std::uint16_t>(size_); }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

}  // namespace brindlex_fuzz

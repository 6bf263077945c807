// The record of one tag: its value's length and the bytes, which it owns.
// The buffer is a block (block_runs.h): on its own, or carved with others
// from one run, and freed either way by the record that holds it.
#pragma once

#include <cstdint>
#include <cstring>

#include "parser/block_runs.h"
#include "parser/copy_bytes.h"

class CTagInfo {
 public:
  CTagInfo() noexcept = default;
  // Takes ownership of `bytes` (null exactly when `length` is 0), a block
  // from brindlex::blocks.
  CTagInfo(std::uint16_t length, std::uint8_t* bytes) noexcept : size(length), data(bytes) {}
  // The copy owns a buffer of its own (none for size 0). Throws
  // std::bad_alloc when that buffer cannot be had; the library's own call
  // paths never copy a record.
  CTagInfo(const CTagInfo& other);
  CTagInfo& operator=(const CTagInfo& other);
  virtual ~CTagInfo();

  // Takes ownership of `bytes` (null exactly when `length` is 0, else a
  // block from brindlex::blocks) and releases the buffer held before.
  void Adopt(std::uint16_t length, std::uint8_t* bytes) noexcept;

  // Makes the record hold a copy of the `length` bytes at `value`.
  // `heldBytes` is how many bytes the buffer held now is known to have (at
  // least `size`, which a buffer always has): a value that fits is copied
  // into it; a longer one gets a new buffer, obtained before the old one
  // goes. A value of 0 bytes leaves no buffer. False, with the record
  // unchanged, when a new buffer cannot be had. In line, since a parse
  // refills a record for every element.
  bool Refill(const std::uint8_t* value, std::uint16_t length, std::uint16_t heldBytes) noexcept {
    if (length == 0) {
      Adopt(0, nullptr);
      return true;
    }
    if (data != nullptr && length <= heldBytes) {
      std::memcpy(data, value, length);
      size = length;
      return true;
    }
    return AdoptCopy(brindlex::blocks::AllocateBlock(length), value, length);
  }

  // Copies the value, exactly `size` bytes (none when 0), to `buffer`.
  void CopyTo(std::uint8_t* buffer) const noexcept {
    if (size > 0) brindlex::CopyBytes(buffer, data, size);
  }

  std::uint16_t size = 0;        // length of the value in bytes
  std::uint8_t* data = nullptr;  // the value bytes; null when size is 0

 private:
  // Takes `buffer` (a block of `length` bytes, or null) as the record's,
  // after copying the value into it; false when it is null.
  bool AdoptCopy(void* buffer, const std::uint8_t* value, std::uint16_t length) noexcept;
};

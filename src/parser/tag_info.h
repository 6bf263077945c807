// The record of one tag: its value's length and the bytes, which it owns.
#pragma once

#include <cstdint>
#include <cstring>

class CTagInfo {
 public:
  CTagInfo() noexcept = default;
  // Takes ownership of `bytes` (null exactly when `length` is 0).
  CTagInfo(std::uint16_t length, std::uint8_t* bytes) noexcept : size(length), data(bytes) {}
  // The copy owns a buffer of its own (none for size 0). Throws
  // std::bad_alloc when that buffer cannot be had; the library's own call
  // paths never copy a record.
  CTagInfo(const CTagInfo& other);
  CTagInfo& operator=(const CTagInfo& other);
  virtual ~CTagInfo();

  // Takes ownership of `bytes` (null exactly when `length` is 0) and
  // releases the buffer held before.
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
    return RefillWithNewBuffer(value, length);
  }

  std::uint16_t size = 0;        // length of the value in bytes
  std::uint8_t* data = nullptr;  // the value bytes; null when size is 0

 private:
  bool RefillWithNewBuffer(const std::uint8_t* value, std::uint16_t length) noexcept;
};

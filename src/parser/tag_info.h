// The record of one tag: its value's length and the bytes, which it owns.
#pragma once

#include <cstdint>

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

  // Makes the record hold a copy of the `length` bytes at `value`. The
  // buffer held now is reused when it has room (a buffer holds at least
  // `size` bytes, so a value no longer than the last one fits); otherwise a
  // new one is obtained before the old one goes. False, with the record
  // unchanged, when that buffer cannot be had.
  bool Refill(const std::uint8_t* value, std::uint16_t length) noexcept;

  std::uint16_t size = 0;        // length of the value in bytes
  std::uint8_t* data = nullptr;  // the value bytes; null when size is 0
};

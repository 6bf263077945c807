/*
 * Copies and replaces a record's buffer: a new buffer is obtained and filled before Adopt() frees
 * the old one, so a failed allocation leaves the record as it was.
 */
#include "parser/tag_info.h"

#include <cstring>
#include <new>

namespace {

// A copy of `length` bytes for a copied record: null for length 0,
// std::bad_alloc when the buffer cannot be had.
std::uint8_t* DuplicateOrThrow(const std::uint8_t* bytes, std::uint16_t length) {
  if (length == 0) return nullptr;
  auto* copy = static_cast<std::uint8_t*>(brindlex::blocks::AllocateBlock(length));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, bytes, length);
  return copy;
}

}  // namespace

CTagInfo::CTagInfo(const CTagInfo& other)
    : size(other.size), data(DuplicateOrThrow(other.data, other.size)) {}

CTagInfo& CTagInfo::operator=(const CTagInfo& other) {
  if (this != &other) Adopt(other.size, DuplicateOrThrow(other.data, other.size));
  return *this;
}

CTagInfo::~CTagInfo() { brindlex::blocks::FreeBlock(data); }

void CTagInfo::Adopt(std::uint16_t length, std::uint8_t* bytes) noexcept {
  // `bytes` must not be the buffer held now, which is freed before the new pointer is stored.
  brindlex::blocks::FreeBlock(data);
  size = length;
  data = bytes;
}

bool CTagInfo::AdoptCopy(void* buffer, const std::uint8_t* value, std::uint16_t length) noexcept {
  if (buffer == nullptr) return false;
  // Copied before Adopt() frees the old buffer, so `value` may even point into that one.
  std::memcpy(buffer, value, length);
  Adopt(length, static_cast<std::uint8_t*>(buffer));
  return true;
}

#include "parser/tag_info.h"

#include <cstring>
#include <new>

#include "parser/memory.h"

namespace {

// A new buffer holding a copy of `length` (above 0) bytes, or null when
// none can be had.
std::uint8_t* NewCopy(const std::uint8_t* bytes, std::uint16_t length) noexcept {
  auto* copy = static_cast<std::uint8_t*>(brindlex::AllocateBytes(length));
  if (copy != nullptr) std::memcpy(copy, bytes, length);
  return copy;
}

// The same for a copied record: null for length 0, std::bad_alloc when the
// buffer cannot be had.
std::uint8_t* DuplicateOrThrow(const std::uint8_t* bytes, std::uint16_t length) {
  if (length == 0) return nullptr;
  std::uint8_t* copy = NewCopy(bytes, length);
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

}  // namespace

CTagInfo::CTagInfo(const CTagInfo& other)
    : size(other.size), data(DuplicateOrThrow(other.data, other.size)) {}

CTagInfo& CTagInfo::operator=(const CTagInfo& other) {
  if (this != &other) Adopt(other.size, DuplicateOrThrow(other.data, other.size));
  return *this;
}

CTagInfo::~CTagInfo() { brindlex::FreeBytes(data); }

void CTagInfo::Adopt(std::uint16_t length, std::uint8_t* bytes) noexcept {
  brindlex::FreeBytes(data);
  size = length;
  data = bytes;
}

bool CTagInfo::RefillWithNewBuffer(const std::uint8_t* value, std::uint16_t length) noexcept {
  std::uint8_t* bytes = NewCopy(value, length);
  if (bytes == nullptr) return false;
  Adopt(length, bytes);
  return true;
}

#include "parser/tag_info.h"

#include <cstring>
#include <new>

#include "parser/copy_bytes.h"
#include "parser/memory.h"

namespace {

// A new buffer holding a copy of `length` bytes; null for length 0.
std::uint8_t* DuplicateOrThrow(const std::uint8_t* bytes, std::uint16_t length) {
  if (length == 0) return nullptr;
  auto* copy = static_cast<std::uint8_t*>(brindlex::AllocateBytes(length));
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

CTagInfo::~CTagInfo() { brindlex::FreeBytes(data); }

void CTagInfo::Adopt(std::uint16_t length, std::uint8_t* bytes) noexcept {
  brindlex::FreeBytes(data);
  size = length;
  data = bytes;
}

bool CTagInfo::RefillWithNewBuffer(const std::uint8_t* value, std::uint16_t length) noexcept {
  auto* bytes = static_cast<std::uint8_t*>(brindlex::AllocateBytes(length));
  if (bytes == nullptr) return false;
  brindlex::CopyBytes(bytes, value, length);
  Adopt(length, bytes);
  return true;
}

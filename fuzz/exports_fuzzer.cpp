// Proves: for any block and any script of queries, releases and re-parses, the five exported functions return exactly the model's result codes, sizes and value bytes, write nothing beyond a value's size or on failure, and never read outside the block.
//
// Input: byte 0 gives the script's length (0 to 15), the next bytes are the
// script, the rest is the block. Each script byte is an operation (low 3
// bits) and a selector (high 5 bits) that picks a tag or a prefix length.
// Only the exported functions are called, so the same target runs against
// any build of the library, the Windows DLL included.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "block_model.h"
#include "brindlex.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

using brindlex_model::BlockModel;
using brindlex_model::Bytes;
using brindlex_fuzz::ExactCopy;

constexpr std::uint16_t kNoSize = 0xFFFF;  // a block of 65535 bytes holds no value this long

// What a buffer must hold where the library may not write: a byte that no
// value byte at that position can be mistaken for.
std::uint8_t Guard(const Bytes* value, std::size_t i) {
  if (value != nullptr && i < value->size()) return static_cast<std::uint8_t>((*value)[i] ^ 0xA5);
  return static_cast<std::uint8_t>(0x5A ^ i);
}

class Session {
 public:
  void Parse(const std::uint8_t* bytes, std::size_t size) {
    ExactCopy block(bytes, size);
    const std::uint16_t length = block.size();
    const bool expected = model_.Parse(block.data(), length, 1, 1);
    const std::int32_t result = VyrTagParse(block.data(), &length);
    FUZZ_CHECK(result == (expected ? BRINDLEX_SUCCESS : BRINDLEX_FAILURE));
    Sweep();
  }

  void Release() {
    FUZZ_CHECK(VyrReleaseTagData() == BRINDLEX_SUCCESS);
    model_.Release();
  }

  void CheckSize(std::uint16_t tag) const {
    std::uint16_t size = kNoSize;
    const std::int32_t result = VyrGetTagDataSize(&tag, &size);
    if (tag == BRINDLEX_END_TAG) {
      FUZZ_CHECK(result == BRINDLEX_SUCCESS && size == 0);
    } else if (const Bytes* value = Find(tag)) {
      FUZZ_CHECK(result == BRINDLEX_SUCCESS && size == value->size());
    } else {
      FUZZ_CHECK(result == BRINDLEX_FAILURE && size == kNoSize);
    }
  }

  // A data query into a buffer of exactly `capacity` bytes.
  void CheckData(std::uint16_t tag, std::uint16_t capacity) const {
    const Bytes* value = Find(tag);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
    for (std::size_t i = 0; i < capacity; ++i) buffer[i] = Guard(value, i);
    const std::int32_t result = VyrGetTagData(&tag, buffer.get(), &capacity);
    const bool fits = value != nullptr && value->size() <= capacity;
    FUZZ_CHECK(result == (fits ? BRINDLEX_SUCCESS : BRINDLEX_FAILURE));
    const std::size_t written = fits ? value->size() : 0;
    for (std::size_t i = 0; i < capacity; ++i)
      FUZZ_CHECK(buffer[i] == (i < written ? (*value)[i] : Guard(value, i)));
  }

  // Pointers the calls must refuse, or (a null buffer for an empty value)
  // accept without writing.
  void CheckNullArguments(std::uint16_t tag, const std::uint8_t* bytes, std::size_t size) const {
    FUZZ_CHECK(VyrGetTagDataSize(&tag, nullptr) == BRINDLEX_FAILURE);
    std::uint16_t out = kNoSize;
    FUZZ_CHECK(VyrGetTagDataSize(nullptr, &out) == BRINDLEX_FAILURE && out == kNoSize);
    const std::uint16_t capacity = 0xFFFF;
    const Bytes* value = Find(tag);
    const bool emptyValue = value != nullptr && value->empty();
    FUZZ_CHECK(VyrGetTagData(&tag, nullptr, &capacity) ==
               (emptyValue ? BRINDLEX_SUCCESS : BRINDLEX_FAILURE));
    std::uint8_t byte = 0x3C;
    FUZZ_CHECK(VyrGetTagData(nullptr, &byte, &capacity) == BRINDLEX_FAILURE);
    FUZZ_CHECK(VyrGetTagData(&tag, &byte, nullptr) == BRINDLEX_FAILURE && byte == 0x3C);
    // A refused parse leaves the records as they were.
    ExactCopy block(bytes, size);
    FUZZ_CHECK(VyrTagParse(block.data(), nullptr) == BRINDLEX_FAILURE);
    const std::uint16_t length = 1;
    FUZZ_CHECK(VyrTagParse(nullptr, &length) == BRINDLEX_FAILURE);
    Sweep();
  }

  // Every tag of the one-byte range, and a few above it that a one-byte
  // tag field can never hold, asked for its size and its bytes.
  void Sweep() const {
    for (unsigned tag = 0; tag < 256; ++tag) CheckTag(static_cast<std::uint16_t>(tag));
    for (unsigned tag : {0x100u, 0x1FFu, 0xFF00u, 0xFFFFu}) CheckTag(static_cast<std::uint16_t>(tag));
  }

  std::uint16_t PickTag(unsigned selector) const {
    if (selector < 20 && !model_.records.empty()) {
      auto it = model_.records.begin();
      for (std::size_t i = selector % model_.records.size(); i > 0; --i) ++it;
      return it->first;
    }
    if (selector < 26) return BRINDLEX_END_TAG;
    if (selector == 30) return 0xFFFF;
    if (selector == 31) return 0x1FF;  // 255 in its low byte
    return static_cast<std::uint16_t>(selector);
  }

  std::uint16_t SizeOf(std::uint16_t tag) const {
    const Bytes* value = Find(tag);
    return value == nullptr ? 0 : static_cast<std::uint16_t>(value->size());
  }

 private:
  const Bytes* Find(std::uint16_t tag) const {
    auto it = model_.records.find(tag);
    return it == model_.records.end() ? nullptr : &it->second;
  }

  void CheckTag(std::uint16_t tag) const {
    CheckSize(tag);
    if (Find(tag) == nullptr) {
      // No record: refused, and not a byte written (a cheap check, for the
      // many tags a sweep finds absent).
      std::uint8_t guard[4] = {0x5A, 0x5B, 0x5C, 0x5D};
      const std::uint16_t capacity = sizeof guard;
      FUZZ_CHECK(VyrGetTagData(&tag, guard, &capacity) == BRINDLEX_FAILURE);
      FUZZ_CHECK(guard[0] == 0x5A && guard[1] == 0x5B && guard[2] == 0x5C && guard[3] == 0x5D);
      return;
    }
    const std::uint16_t size = SizeOf(tag);
    CheckData(tag, size);
    if (size > 0) CheckData(tag, static_cast<std::uint16_t>(size - 1));
  }

  BlockModel model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brindlex_fuzz::Input input;
  if (!brindlex_fuzz::SplitInput(data, size, 1, &input)) return 0;
  const std::uint8_t* script = input.script;
  const std::size_t scriptLength = input.scriptLength;
  const std::uint8_t* block = input.block;
  const std::size_t blockSize = input.blockSize;

  FUZZ_CHECK(VyrbrindlexVer() == BRINDLEX_VERSION_WORD);
  Session session;
  session.Parse(block, blockSize);
  for (std::size_t step = 0; step < scriptLength; ++step) {
    const unsigned operation = script[step] & 7u;
    const unsigned selector = script[step] >> 3;
    const std::uint16_t tag = session.PickTag(selector);
    const std::uint16_t valueSize = session.SizeOf(tag);
    switch (operation) {
      case 0: session.CheckSize(tag); break;
      case 1: session.CheckData(tag, valueSize); break;
      case 2: session.CheckData(tag, valueSize > 0 ? static_cast<std::uint16_t>(valueSize - 1) : 0); break;
      case 3: session.CheckData(tag, static_cast<std::uint16_t>(valueSize + 1 + selector)); break;
      case 4: session.Release(); session.Sweep(); break;
      case 5: session.Parse(block, blockSize); break;
      case 6: session.Parse(block, blockSize * selector / 31); break;
      default: session.CheckNullArguments(tag, block, blockSize); break;
    }
  }
  return 0;
}

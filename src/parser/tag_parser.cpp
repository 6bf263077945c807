// Reading a tag block.
//
// A block is a run of elements read from offset 0 until the block ends or
// the end tag appears:
//
//     element                                        end element
//     +----------+--------------+--------------+     +----------+
//     | tag      | length       | value        |     | tag 255  |
//     | idWidth  | lengthWidth  | length bytes | ... | idWidth  |  ignored...
//     +----------+--------------+--------------+     +----------+
//
// Fields are unsigned, least significant byte first; the widths are 1 byte
// each unless SetFieldWidths said otherwise. Every step reads through one
// BlockCursor, which refuses anything that would reach past the block.
#include "parser/tag_parser.h"

#include <cstring>
#include <new>
#include <tuple>

#include "parser/block_cursor.h"
#include "parser/memory.h"

namespace {

bool IsSupportedWidth(std::uint8_t width) { return width == 1 || width == 2; }

}  // namespace

CMProfTagParser::CMProfTagParser() noexcept : tags(TagMap::allocator_type(&tagNodes_)) {}

CMProfTagParser::CMProfTagParser(const CMProfTagParser& other)
    : idWidth(other.idWidth),
      lengthWidth(other.lengthWidth),
      tags(TagMap::allocator_type(&tagNodes_)) {
  // When a copy throws, the destructor does not run, and the members go in
  // reverse order: the pool before the map, whose nodes would then return
  // to a pool that is gone. Hand them back while the pool is alive.
  try {
    *this = other;
  } catch (...) {
    tags.clear();
    throw;
  }
}

CMProfTagParser& CMProfTagParser::operator=(const CMProfTagParser& other) {
  if (this == &other) return *this;
  idWidth = other.idWidth;
  lengthWidth = other.lengthWidth;
  ReleaseTagData();
  for (const TagRecord& record : other.tags) {
    if (!tagNodes_.Reserve()) throw std::bad_alloc();
    tags.emplace_hint(tags.end(), record);  // a throwing copy frees its node
  }
  return *this;
}

CMProfTagParser::~CMProfTagParser() { ReleaseTagData(); }

void CMProfTagParser::SetFieldWidths(std::uint8_t newIdWidth,
                                     std::uint8_t newLengthWidth) noexcept {
  idWidth = newIdWidth;
  lengthWidth = newLengthWidth;
}

namespace {

// The walk both parse paths share. Reads elements until the block ends or
// the end tag appears, copying each value into a buffer of its own, and
// hands each element to `store(tag, length, bytes)`, which takes the buffer
// (freeing it when it answers false). 1 when the block was consumed or the
// end tag met; 0 when an element runs past the end, a buffer cannot be had
// or `store` fails.
template <class Store>
int ReadElements(const std::uint8_t* block, std::uint16_t blockSize, std::uint8_t idWidth,
                 std::uint8_t lengthWidth, Store&& store) noexcept {
  brindlex::BlockCursor cursor(block, blockSize);
  while (!cursor.AtEnd()) {
    std::uint16_t tag = 0;
    if (!cursor.ReadField(idWidth, &tag)) return 0;
    if (tag == CMProfTagParser::kEndTag) return store(tag, 0, nullptr) ? 1 : 0;

    std::uint16_t length = 0;
    const std::uint8_t* value = nullptr;
    if (!cursor.ReadField(lengthWidth, &length) || !cursor.Take(length, &value)) return 0;

    std::uint8_t* bytes = nullptr;
    if (length > 0) {
      bytes = static_cast<std::uint8_t*>(brindlex::AllocateBytes(length));
      if (bytes == nullptr) return 0;
      std::memcpy(bytes, value, length);
    }
    if (!store(tag, length, bytes)) return 0;
  }
  return 1;
}

}  // namespace

int CMProfTagParser::TagParse(const std::uint8_t* block, std::uint16_t blockSize) noexcept {
  if (idWidth == 1 && IsSupportedWidth(lengthWidth)) return TagParseOneByteTags(block, blockSize);
  ReleaseTagData();
  if (!IsSupportedWidth(idWidth) || !IsSupportedWidth(lengthWidth)) return 0;
  return ReadElements(block, blockSize, idWidth, lengthWidth,
                      [this](std::uint16_t tag, std::uint16_t length, std::uint8_t* bytes) {
                        return StoreValue(tag, length, bytes);
                      });
}

namespace {

// GCC cannot see that a slot is written before it is read (Has() guards
// every read) and warns when the arrays below are left uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The records of one parse with one-byte tag numbers, kept by tag number
// until the parse ends. Inserting 255 records into the tree in the block's
// (any) order costs a walk from the root and a rebalance each; linking
// them in ascending order at the end costs one comparison with the
// rightmost node each.
class GatheredRecords {
 public:
  bool Has(unsigned tag) const noexcept { return (present_[tag / 64] >> (tag % 64)) & 1u; }
  std::size_t Count() const noexcept { return count_; }

  // Takes `bytes`; a later value of the same tag replaces the earlier one.
  void Store(unsigned tag, std::uint16_t length, std::uint8_t* bytes) noexcept {
    if (Has(tag)) {
      brindlex::FreeBytes(bytes_[tag]);
    } else {
      present_[tag / 64] |= std::uint64_t{1} << (tag % 64);
      ++count_;
    }
    lengths_[tag] = length;
    bytes_[tag] = bytes;
  }

  // Whether exactly the tags marked in `tags` were gathered.
  bool SameTags(const std::uint64_t (&tags)[4]) const noexcept {
    return present_[0] == tags[0] && present_[1] == tags[1] && present_[2] == tags[2] &&
           present_[3] == tags[3];
  }

  // Hands every record to the emptied record of the same tag in `emptied`
  // (by tag number), which hold exactly the gathered tags and no buffers.
  void MoveIntoSameTags(CTagInfo* const (&emptied)[256]) noexcept {
    for (unsigned word = 0; word < 4; ++word) {
      for (std::uint64_t bits = present_[word]; bits != 0; bits &= bits - 1) {
        const unsigned tag = word * 64 + LowestBit(bits);
        emptied[tag]->size = lengths_[tag];
        emptied[tag]->data = bytes_[tag];
      }
    }
  }

  // Hands every record to the empty `tags`, lowest tag first. The pool
  // behind `tags` holds a node for each, reserved while they were gathered.
  void MoveInto(CMProfTagParser::TagMap& tags) noexcept {
    for (unsigned word = 0; word < 4; ++word) {
      for (std::uint64_t bits = present_[word]; bits != 0; bits &= bits - 1) {
        const auto tag = static_cast<std::uint16_t>(word * 64 + LowestBit(bits));
        tags.emplace_hint(tags.end(), std::piecewise_construct, std::forward_as_tuple(tag),
                          std::forward_as_tuple(lengths_[tag], bytes_[tag]));
      }
    }
  }

 private:
  static unsigned LowestBit(std::uint64_t bits) noexcept {
    return static_cast<unsigned>(__builtin_ctzll(bits));
  }

  std::uint64_t present_[4] = {};
  std::size_t count_ = 0;
  // Read only for tags marked present, so left uninitialised: zeroing them
  // would cost more than a small block's whole parse.
  std::uint16_t lengths_[256];
  std::uint8_t* bytes_[256];
};

}  // namespace

// The same walk, allocations and results as the general path, in the same
// order: every earlier record discarded first, then each value's buffer,
// then a node for a tag not seen before in this block. Only the linking
// into `tags` waits for the end.
//
// A host mostly parses blocks with the same tags as its last one. So the
// earlier records give up their buffers at once but keep their nodes,
// linked and empty, until the end: when the block held exactly the same
// tags they take the new values where they are, with no tree work at all;
// otherwise they go back to the pool and the new records are linked.
int CMProfTagParser::TagParseOneByteTags(const std::uint8_t* block,
                                         std::uint16_t blockSize) noexcept {
  lastFound_ = nullptr;
  std::uint64_t earlierTags[4] = {};
  CTagInfo* emptiedRecords[256];  // by tag; read only for tags in earlierTags
  bool earlierTagsFit = true;     // false when an earlier parse had wide tag numbers
  for (TagRecord& record : tags) {
    record.second.Adopt(0, nullptr);
    if (record.first < 256) {
      earlierTags[record.first / 64] |= std::uint64_t{1} << (record.first % 64);
      emptiedRecords[record.first] = &record.second;
    } else {
      earlierTagsFit = false;
    }
  }
  // Emptied records count as free nodes, as they would be after clear().
  const std::size_t emptied = tags.size();
  GatheredRecords records;
  auto reserveNode = [&]() noexcept {
    const std::size_t needed = records.Count() + 1;
    return needed <= emptied || tagNodes_.Reserve(needed - emptied);
  };

  const int result = ReadElements(
      block, blockSize, 1, lengthWidth,
      [&](std::uint16_t tag, std::uint16_t length, std::uint8_t* bytes) {
        if (!records.Has(tag) && !reserveNode()) {
          brindlex::FreeBytes(bytes);
          return false;
        }
        records.Store(tag, length, bytes);
        return true;
      });

  if (earlierTagsFit && records.SameTags(earlierTags)) {
    records.MoveIntoSameTags(emptiedRecords);
  } else {
    tags.clear();
    records.MoveInto(tags);
  }
  return result;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool CMProfTagParser::StoreValue(std::uint16_t tag, std::uint16_t length,
                                 std::uint8_t* bytes) noexcept {
  auto it = tags.lower_bound(tag);
  if (it == tags.end() || it->first != tag) {
    if (!tagNodes_.Reserve()) {
      brindlex::FreeBytes(bytes);
      return false;
    }
    it = tags.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(tag),
                           std::forward_as_tuple());
  }
  it->second.Adopt(length, bytes);
  return true;
}

const CMProfTagParser::TagRecord* CMProfTagParser::FindRecord(std::uint16_t tag) const noexcept {
  if (lastFound_ != nullptr && lastFound_->first == tag) return lastFound_;
  auto it = tags.find(tag);
  if (it == tags.end()) return nullptr;
  lastFound_ = &*it;
  return lastFound_;
}

int CMProfTagParser::GetTagDataSize(std::uint16_t tag, std::uint16_t* sizeOut) const noexcept {
  if (sizeOut == nullptr) return 0;
  const TagRecord* record = FindRecord(tag);
  if (record == nullptr) return 0;
  *sizeOut = record->second.size;
  return 1;
}

int CMProfTagParser::GetTagData(std::uint16_t tag, std::uint8_t* buffer) const noexcept {
  const TagRecord* record = FindRecord(tag);
  if (record == nullptr) return 0;
  if (record->second.size > 0) std::memcpy(buffer, record->second.data, record->second.size);
  return 1;
}

void CMProfTagParser::ReleaseTagData() noexcept {
  lastFound_ = nullptr;
  tags.clear();
}

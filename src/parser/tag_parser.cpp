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
//
// A host mostly parses blocks with the tags of its last one. So a parse
// does not empty `tags` and build it again: the record of a tag seen again
// takes the new value where it stands (in its own buffer when the value
// fits), a new tag gets a record, and the records of tags the block did not
// reach are erased when the parse ends, whether it succeeds or fails. What
// a caller sees is the same as emptying first: exactly the records of the
// elements read.
#include "parser/tag_parser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

#include "parser/block_cursor.h"
#include "parser/copy_bytes.h"
#include "parser/memory.h"

namespace {

constexpr unsigned kIndexedTags = 256;  // every one-byte tag number
// Sets of tags are kept in words of the machine's own width.
using Word = std::uintptr_t;
constexpr unsigned kWordBits = 8 * sizeof(Word);
constexpr unsigned kWords = kIndexedTags / kWordBits;

bool IsSupportedWidth(std::uint8_t width) { return width == 1 || width == 2; }

// A set of one-byte tag numbers.
struct TagSet {
  Word words[kWords] = {};

  bool Has(unsigned tag) const noexcept { return (words[tag / kWordBits] >> (tag % kWordBits)) & 1u; }
  void Add(unsigned tag) noexcept { words[tag / kWordBits] |= Word{1} << (tag % kWordBits); }
  void Remove(unsigned tag) noexcept { words[tag / kWordBits] &= ~(Word{1} << (tag % kWordBits)); }

  // The lowest member above `tag`, or kIndexedTags when there is none.
  unsigned NextAbove(unsigned tag) const noexcept {
    unsigned word = tag / kWordBits;
    const unsigned shift = tag % kWordBits + 1;
    Word bits = shift == kWordBits ? 0 : words[word] >> shift << shift;
    while (bits == 0) {
      if (++word == kWords) return kIndexedTags;
      bits = words[word];
    }
    return word * kWordBits + LowestBit(bits);
  }

  // Calls `visit(tag)` for every member of this set that `other` lacks.
  template <class Visit>
  void ForEachNotIn(const TagSet& other, Visit&& visit) const noexcept {
    for (unsigned word = 0; word < kWords; ++word) {
      for (Word bits = words[word] & ~other.words[word]; bits != 0; bits &= bits - 1)
        visit(word * kWordBits + LowestBit(bits));
    }
  }

  static unsigned LowestBit(Word bits) noexcept {
    return static_cast<unsigned>(sizeof(Word) == sizeof(unsigned long long)
                                     ? __builtin_ctzll(bits)
                                     : __builtin_ctzl(static_cast<unsigned long>(bits)));
  }
};

}  // namespace

struct CMProfTagParser::TagIndex {
  // tagNodes_.Changes() when the index last matched `tags`: any insertion
  // or erasure since then, by anyone, shows as a different count.
  std::uint32_t changes = 0;
  TagSet present;  // the tags below kIndexedTags that have a record
  TagMap::iterator records[kIndexedTags];  // valid for the tags in `present`
};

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

CMProfTagParser::TagIndex* CMProfTagParser::CurrentIndex() noexcept {
  if (index_ != nullptr && index_->changes == tagNodes_.Changes()) return index_;
  if (index_ == nullptr) {
    void* storage = brindlex::AllocateBytes(sizeof(TagIndex));
    if (storage == nullptr) return nullptr;
    index_ = ::new (storage) TagIndex();
  }
  index_->present = TagSet{};
  for (auto it = tags.begin(); it != tags.end() && it->first < kIndexedTags; ++it) {
    index_->present.Add(it->first);
    index_->records[it->first] = it;
  }
  index_->changes = tagNodes_.Changes();
  return index_;
}

// GCC cannot see that an entry of `bytes` is written before it is read
// (`stored` guards every read) and warns when the array is left
// uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct CMProfTagParser::HeldBytes {
  // The one-byte tags this parse stored a value in.
  TagSet stored;
  // For each tag in `stored`, how many bytes its buffer is known to hold:
  // what the record held when the parse first reached it (a buffer has at
  // least its record's size), or the length of the new buffer it got. A
  // record shrunk by one element of a block keeps its room for a later
  // element of the same tag. Left uninitialised: read only for tags in
  // `stored`.
  std::uint16_t bytes[kIndexedTags];
};

bool CMProfTagParser::StoreValue(TagIndex& index, HeldBytes& held, std::uint16_t tag,
                                 const std::uint8_t* value, std::uint16_t length) noexcept {
  if (tag < kIndexedTags && index.present.Has(tag)) {
    CTagInfo& record = index.records[tag]->second;
    const std::uint16_t heldBytes = held.stored.Has(tag) ? held.bytes[tag] : record.size;
    if (!record.Refill(value, length, heldBytes)) return false;
    held.bytes[tag] = length == 0 ? 0 : std::max(heldBytes, length);
    held.stored.Add(tag);
    return true;
  }
  // The record that will follow the new one, as the insertion's hint. A
  // wide tag found here was stored earlier in this parse.
  TagMap::iterator next;
  if (tag < kIndexedTags) {
    const unsigned above = index.present.NextAbove(tag);
    next = above < kIndexedTags ? index.records[above] : tags.lower_bound(kIndexedTags);
  } else {
    next = tags.lower_bound(tag);
    if (next != tags.end() && next->first == tag)
      return next->second.Refill(value, length, next->second.size);
  }
  // Created empty and filled after; should its buffer not be had, the new
  // record goes again.
  if (!tagNodes_.Reserve()) return false;
  const auto it = tags.emplace_hint(next, std::piecewise_construct, std::forward_as_tuple(tag),
                                    std::forward_as_tuple());
  if (!it->second.Refill(value, length, 0)) {
    tags.erase(it);
    return false;
  }
  if (tag < kIndexedTags) {
    index.present.Add(tag);
    index.records[tag] = it;
    held.bytes[tag] = length;
    held.stored.Add(tag);
  }
  return true;
}

int CMProfTagParser::TagParse(const std::uint8_t* block, std::uint16_t blockSize) noexcept {
  TagIndex* index = CurrentIndex();
  if (index == nullptr) {
    ReleaseTagData();
    return 0;
  }
  // Records of wide tag numbers are not indexed, so they cannot be refilled
  // where they stand: they go now, and any found later is of this parse.
  if (!tags.empty() && tags.rbegin()->first >= kIndexedTags)
    tags.erase(tags.lower_bound(kIndexedTags), tags.end());

  int result = 1;
  HeldBytes held;
  if (!IsSupportedWidth(idWidth) || !IsSupportedWidth(lengthWidth)) {
    result = 0;
  } else {
    brindlex::BlockCursor cursor(block, blockSize);
    while (!cursor.AtEnd()) {
      std::uint16_t tag = 0;
      std::uint16_t length = 0;
      const std::uint8_t* value = nullptr;
      if (!cursor.ReadField(idWidth, &tag)) {
        result = 0;
        break;
      }
      if (tag == kEndTag) {
        if (!StoreValue(*index, held, tag, nullptr, 0)) result = 0;
        break;
      }
      if (!cursor.ReadField(lengthWidth, &length) || !cursor.Take(length, &value) ||
          !StoreValue(*index, held, tag, value, length)) {
        result = 0;
        break;
      }
    }
  }

  // A record the parse reached but could not refill still holds the
  // earlier parse's value; it goes with the ones the parse never reached.
  index->present.ForEachNotIn(held.stored, [this, index](unsigned tag) {
    tags.erase(index->records[tag]);
    index->present.Remove(tag);
  });
  index->changes = tagNodes_.Changes();
  return result;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

const CTagInfo* CMProfTagParser::FindRecord(std::uint16_t tag) const noexcept {
  if (tag < kIndexedTags && index_ != nullptr && index_->changes == tagNodes_.Changes())
    return index_->present.Has(tag) ? &index_->records[tag]->second : nullptr;
  // No index, or `tags` was changed from outside since the last parse.
  auto it = tags.find(tag);
  return it == tags.end() ? nullptr : &it->second;
}

int CMProfTagParser::GetTagDataSize(std::uint16_t tag, std::uint16_t* sizeOut) const noexcept {
  if (sizeOut == nullptr) return 0;
  const CTagInfo* record = FindRecord(tag);
  if (record == nullptr) return 0;
  *sizeOut = record->size;
  return 1;
}

int CMProfTagParser::GetTagData(std::uint16_t tag, std::uint8_t* buffer) const noexcept {
  const CTagInfo* record = FindRecord(tag);
  if (record == nullptr) return 0;
  if (record->size > 0) brindlex::CopyBytes(buffer, record->data, record->size);
  return 1;
}

void CMProfTagParser::ReleaseTagData() noexcept {
  tags.clear();
  tagNodes_.FreeSpares();
  if (index_ != nullptr) {
    index_->~TagIndex();
    brindlex::FreeBytes(index_);
    index_ = nullptr;
  }
}

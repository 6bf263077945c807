// Reading a tag block (its format is described in include/brindlex.h).
// Every step reads through one BlockCursor, which refuses anything that
// would reach past the block.
//
// A host mostly parses blocks with the tags of its last one. So a parse
// does not empty `tags` and build it again: the record of a tag seen again
// takes the new value where it stands (in its own buffer when the value
// fits), a new tag gets a record, and the records of tags the block did not
// reach are erased when the parse ends, whether it succeeds or fails. What
// a caller sees is the same as emptying first: exactly the records of the
// elements read.
//
// A parse of one-byte fields into an empty map (a thread's first, or one
// after a release) has no records to refill: it reads the block once into
// a plan of the tags it reaches and the last value of each, carves every
// record's node and buffer (and the index, when there is none yet) from
// one run in the order the block first gives the tags, copying the values
// as it goes, then puts the records into the map in ascending order, every
// insertion at the map's end. A first parse timed alone on a brand-new
// thread ÷ one malloc and copy per value, interleaved runs of the old and
// new library, 7 cores: 20 tags 2.50 → 1.90 in the 32-bit DLL under Wine
// and 3.22 → 2.46 in the 64-bit one, the maximal block 1.36 → 0.94 and
// 1.69 → 1.18; on Linux 20 tags 2.67 → 2.43 and the maximal block the
// same (with first_call.h and the in-line copy of copy_bytes.h, which
// count for most of the DLLs' part). Carving in the block's order keeps a
// later parse of the same shape, which walks the block, walking the run
// from start to end: carved in ascending order instead, the Linux
// re-parse of the maximal block measured 3–11 % slower.
//
// The index and what fools it
// ---------------------------
// The index holds, for each one-byte tag number, an iterator to its record
// in `tags`. It may be used only while it matches the map, and code outside
// the library may change the map at any time (`tags` is public): insert,
// erase, extract a node and hold it, change a node's key and insert it
// back, assign, swap, merge, clear. Reading an iterator whose node left the
// map could read freed memory, so whether the index still matches must be
// told from the map object alone, without following any iterator.
//
// The index keeps what it saw of the map when it last matched (TagsSeen):
// the uses of the map's comparator (TagOrder counts them) and the size. It
// is trusted only while both are unchanged and the map holds two records
// or more. Why no change escapes:
//   1. Putting a node into a non-empty map (insert, emplace, a node
//      handle, merge into it, each element of an initializer list after
//      the first) compares its key with another's: that is the only way an
//      ordered map can know where the node goes. It counts a use.
//   2. Assigning another map to it (copy, move) or swapping it assigns its
//      comparator, which counts a use (see tag_order.h).
//   3. Every other way a node leaves the map (erase, extract, clear, merge
//      into another map, the reset before an initializer list) lowers its
//      size.
// So between two looks that see the same count, the map only lost nodes
// and took nodes in while empty. Losing one drops the size below what it
// was, and from there nodes come in uncounted only at size 0, so the size
// gets back no higher than 1. Hence with the same count and the same size
// n >= 2, no node left or came in, and a key changes only while its node
// is out: every iterator of the index is still in the map, under its key.
// A map of one record may have lost it and taken another (or the same,
// renamed) uncounted, so a query asks its one node instead, and a parse
// rebuilds the index; an empty map has nothing to find. A record's value
// may change in place at any time; the index leads to the node, and the
// query reads the value there. The count is 64 bits and never wraps.
//
// A query that finds the index stale looks in the map itself; the next
// parse rebuilds the index from the map.
#include "parser/tag_parser.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <tuple>

#include "parser/block_cursor.h"
#include "parser/block_runs.h"
#include "parser/copy_bytes.h"
#include "parser/first_call.h"

// For the rare paths of a query or a parse, kept out of the common path.
#if defined(__GNUC__)
#define BRINDLEX_NOINLINE __attribute__((noinline))
#else
#define BRINDLEX_NOINLINE
#endif

namespace {

using brindlex::blocks::RunCarver;

constexpr unsigned kIndexedTags = 256;  // every one-byte tag number
// Sets of tags are kept in words of the machine's own width.
using Word = std::uintptr_t;
constexpr unsigned kWordBits = 8 * sizeof(Word);
constexpr unsigned kWords = kIndexedTags / kWordBits;

bool IsSupportedWidth(std::uint8_t width) { return width == 1 || width == 2; }

// Where a one-byte tag number lies in a TagSet: worked out once when one
// element of a parse tests and marks the same tag in two sets.
struct TagBit {
  explicit TagBit(unsigned tag) noexcept
      : word(tag / kWordBits), mask(Word{1} << (tag % kWordBits)) {}
  unsigned word;
  Word mask;
};

// A set of one-byte tag numbers.
struct TagSet {
  Word words[kWords] = {};

  // Whether the tag is in this set and not in `other`.
  bool HasNotIn(const TagSet& other, TagBit bit) const noexcept {
    return (words[bit.word] & ~other.words[bit.word] & bit.mask) != 0;
  }
  void Add(TagBit bit) noexcept { words[bit.word] |= bit.mask; }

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

  // Calls `visit(tag)` for every member, in ascending order.
  template <class Visit>
  void ForEach(Visit&& visit) const noexcept {
    for (unsigned word = 0; word < kWords; ++word) {
      for (Word bits = words[word]; bits != 0; bits &= bits - 1) visit(word * kWordBits + LowestBit(bits));
    }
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

// What a parse of a block of one-byte fields into an empty map stores: a
// record for each distinct tag of the elements it reads, up to the end tag
// (included) or the first element that runs past the end (not included),
// each holding the last value the block gave its tag. Read in one walk of
// the block, so that the records can then be made in ascending order (each
// insertion at the map's end) with all their memory from one run.
struct FirstParsePlan {
  TagSet tags;                // the distinct tags read
  std::size_t records = 0;    // how many there are
  std::size_t valueRoom = 0;  // the run's room for their buffers
  bool complete = true;       // false when an element ran past the end
  // For each tag in `tags` but the end tag, where its last value starts in
  // the block (its length is the byte before). Left uninitialised: read
  // only for tags in `tags`.
  std::uint16_t lastValue[kIndexedTags];
  // The first `records` entries: the tags in the order the block first
  // gives them.
  std::uint8_t order[kIndexedTags];

  static std::uint8_t LengthAt(const std::uint8_t* block, std::uint16_t valueOffset) noexcept {
    return block[valueOffset - 1];
  }

  // Where a value's buffer starts in the run: where the copy reads it
  // fastest (copy_bytes.h), a value of a cache line or more at a line's
  // start, so that it spans as few lines as it can (255 bytes: 4, not 5).
  // Query pair at 255 tags, Linux, batches taking turns, 7 interleaved
  // runs, at each of this machine's two speeds: ÷ bare map pair 0.59–0.65
  // → 0.55–0.56 and 0.51–0.54 → 0.48–0.51; ÷ 1 tag 1.02–1.06 → 0.89–0.91
  // at the slower speed, 1.2 before and after at the faster. Aligned to 32
  // bytes, the map pair gained about half as much. The maximal block's run
  // grows by 32 bytes a record (9 %). The DLLs' copy did not gain from it
  // (32-bit 0.58 → 0.59, 64-bit 0.58–0.61 → 0.59), so they keep their
  // buffers where they were.
  static constexpr std::size_t AlignmentOf(std::uint8_t length) noexcept {
    return brindlex::kCopiesFasterFromLineStart && length >= brindlex::kLineBytes
               ? brindlex::kLineBytes
               : brindlex::kBlockAlignment;
  }
  static constexpr std::size_t RoomOf(std::uint8_t length) noexcept {
    return brindlex::blocks::StrideOf(length, AlignmentOf(length));
  }

  void Add(std::uint16_t tag) noexcept {
    tags.Add(tag);
    order[records++] = static_cast<std::uint8_t>(tag);
  }

  void Read(const std::uint8_t* block, std::uint16_t blockSize) noexcept {
    brindlex::BlockCursor cursor(block, blockSize);
    while (!cursor.AtEnd()) {
      std::uint16_t tag = 0;
      std::uint16_t length = 0;
      const std::uint8_t* value = nullptr;
      if (!cursor.ReadField(1, &tag)) break;  // cannot fail: a byte is left
      const bool first = !tags.Has(tag);
      if (tag == CMProfTagParser::kEndTag) {
        if (first) Add(tag);
        return;
      }
      if (!cursor.ReadField(1, &length) || !cursor.Take(length, &value)) {
        complete = false;
        return;
      }
      if (first) {
        Add(tag);
      } else {
        const std::uint8_t before = LengthAt(block, lastValue[tag]);
        if (before != 0) valueRoom -= RoomOf(before);
      }
      lastValue[tag] = static_cast<std::uint16_t>(value - block);
      if (length != 0) valueRoom += RoomOf(static_cast<std::uint8_t>(length));
    }
  }
};

// What the index saw of `tags` when it last matched it (see the top of
// this file): read from the map object, never through an iterator that
// may have left it.
struct TagsSeen {
  std::uint64_t orderUses = 0;
  std::size_t size = 0;

  static TagsSeen Of(const CMProfTagParser::TagMap& tags) noexcept {
    return TagsSeen{tags.key_comp().Uses(), tags.size()};
  }

  bool StillMatches(const CMProfTagParser::TagMap& tags) const noexcept {
    return tags.key_comp().Uses() == orderUses && tags.size() == size && size != 1;
  }
};

}  // namespace

struct CMProfTagParser::TagIndex {
  TagsSeen seen;
  TagSet present;  // the tags below kIndexedTags that have a record
  TagMap::iterator records[kIndexedTags];  // valid for the tags in `present`
};

CMProfTagParser::CMProfTagParser() noexcept
    : tags(brindlex::TagOrder(), TagMap::allocator_type(&tagNodes_)) {}

// Should a copy throw, `tags` goes before `tagNodes_`, which takes back
// its nodes.
CMProfTagParser::CMProfTagParser(const CMProfTagParser& other)
    : idWidth(other.idWidth),
      lengthWidth(other.lengthWidth),
      tags(brindlex::TagOrder(), TagMap::allocator_type(&tagNodes_)) {
  *this = other;
}

CMProfTagParser& CMProfTagParser::operator=(const CMProfTagParser& other) {
  if (this == &other) return *this;
  idWidth = other.idWidth;
  lengthWidth = other.lengthWidth;
  ReleaseTagData();
  if (!tagNodes_.Reserve(other.tags.size())) throw std::bad_alloc();  // all nodes at once
  for (const TagRecord& record : other.tags)
    tags.emplace_hint(tags.end(), record);  // a throwing copy frees its node
  return *this;
}

CMProfTagParser::~CMProfTagParser() { ReleaseTagData(); }

void CMProfTagParser::SetFieldWidths(std::uint8_t newIdWidth,
                                     std::uint8_t newLengthWidth) noexcept {
  idWidth = newIdWidth;
  lengthWidth = newLengthWidth;
}

BRINDLEX_FIRST_CALL CMProfTagParser::TagIndex* CMProfTagParser::CurrentIndex(RunCarver& run) noexcept {
  if (index_ != nullptr && index_->seen.StillMatches(tags)) return index_;
  if (index_ == nullptr) {
    static_assert(alignof(TagIndex) <= brindlex::kBlockAlignment, "the index keeps its run's alignment");
    void* storage = brindlex::blocks::CarveOrAllocate(run, sizeof(TagIndex));
    if (storage == nullptr) return nullptr;
    index_ = ::new (storage) TagIndex();
  }
  index_->present = TagSet{};
  for (auto it = tags.begin(); it != tags.end() && it->first < kIndexedTags; ++it) {
    index_->present.Add(it->first);
    index_->records[it->first] = it;
  }
  index_->seen = TagsSeen::Of(tags);
  return index_;
}

// GCC cannot see that an entry of `bytes` is written before it is read
// (`stored` guards every read) and warns when the array is left
// uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct CMProfTagParser::BufferCapacities {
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

BRINDLEX_NOINLINE bool CMProfTagParser::StoreValue(TagIndex& index, BufferCapacities& capacities,
                                                   std::uint16_t tag, const std::uint8_t* value,
                                                   std::uint16_t length) noexcept {
  if (tag < kIndexedTags && index.present.Has(tag)) {
    CTagInfo& record = index.records[tag]->second;
    const std::uint16_t capacity = capacities.stored.Has(tag) ? capacities.bytes[tag] : record.size;
    if (!record.Refill(value, length, capacity)) return false;
    capacities.bytes[tag] = length == 0 ? 0 : std::max(capacity, length);
    capacities.stored.Add(tag);
    return true;
  }
  // The record that will follow the new one, as the insertion's hint: the
  // next indexed tag's, else the first wide tag's, else none. A wide tag
  // found here was stored earlier in this parse.
  TagMap::iterator next;
  if (tag < kIndexedTags) {
    const unsigned above = index.present.NextAbove(tag);
    if (above < kIndexedTags) {
      next = index.records[above];
    } else {
      const bool anyWide = !tags.empty() && tags.rbegin()->first >= kIndexedTags;
      next = anyWide ? tags.lower_bound(kIndexedTags) : tags.end();
    }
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
    capacities.bytes[tag] = length;
    capacities.stored.Add(tag);
  }
  return true;
}

// The element loop, compiled apart for the one-byte fields every parser
// of the library has, so that its reads are single bytes with the widths
// known. The common element of a re-parse, a tag this parse has not
// stored yet whose buffer takes the value, is refilled here in line;
// everything else goes to StoreValue().
template <bool kOneByteFields>
int CMProfTagParser::ParseElements(TagIndex& index, BufferCapacities& capacities,
                                   const std::uint8_t* block, std::uint16_t blockSize) noexcept {
  const std::uint8_t tagWidth = kOneByteFields ? 1 : idWidth;
  const std::uint8_t sizeWidth = kOneByteFields ? 1 : lengthWidth;
  brindlex::BlockCursor cursor(block, blockSize);
  while (!cursor.AtEnd()) {
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    const std::uint8_t* value = nullptr;
    if (!cursor.ReadField(tagWidth, &tag)) return 0;
    if (tag == kEndTag) return StoreValue(index, capacities, tag, nullptr, 0) ? 1 : 0;
    if (!cursor.ReadField(sizeWidth, &length) || !cursor.Take(length, &value)) return 0;
    const TagBit bit(tag);
    if (tag < kIndexedTags && index.present.HasNotIn(capacities.stored, bit)) {
      CTagInfo& record = index.records[tag]->second;
      if (length != 0 && length <= record.size && record.data != nullptr) {
        capacities.bytes[tag] = record.size;
        capacities.stored.Add(bit);
        brindlex::CopyBytes(record.data, value, length);
        record.size = length;
        continue;
      }
    }
    if (!StoreValue(index, capacities, tag, value, length)) return 0;
  }
  return 1;
}

// A first parse, or one after a release or into a map emptied from
// outside: the block is read once into a plan, then every record is made
// in ascending order of tags, each one's node and buffer carved in turn
// from one run that also holds the index when there is none yet.
BRINDLEX_FIRST_CALL int CMProfTagParser::FirstParse(const std::uint8_t* block, std::uint16_t blockSize) noexcept {
  FirstParsePlan plan;
  plan.Read(block, blockSize);
  // Every node comes from the run, right in front of its record's buffer;
  // spare nodes (left by a parse that emptied the map) go first.
  tagNodes_.FreeSpares();
  constexpr std::size_t kNodeStride = brindlex::blocks::StrideOf(TagNodePool::kBlockBytes);
  const std::size_t room = (index_ == nullptr ? brindlex::blocks::StrideOf(sizeof(TagIndex)) : 0) +
                           plan.records * kNodeStride + plan.valueRoom;
  RunCarver run(room);
  TagIndex* index = CurrentIndex(run);
  if (index == nullptr) {
    ReleaseTagData();
    return 0;
  }
  if (room != 0 && !run.Obtained()) return 0;  // no memory for the records
  // Nodes and buffers are carved, and the values copied, in the order the
  // block gives the tags, so that a later parse of a block of the same
  // shape, which walks the block, walks the run from start to end; the
  // records then go into the map in ascending order, each at its end.
  // The run hands out blocks in address order, so a record's buffer lies
  // right behind its node, where its alignment first allows. Left
  // uninitialised: read only for tags in the plan.
  void* nodeOf[kIndexedTags];
  auto lengthOf = [&](unsigned tag) -> std::uint8_t {
    return tag == kEndTag ? 0 : FirstParsePlan::LengthAt(block, plan.lastValue[tag]);
  };
  auto bufferBehind = [](void* node, std::uint8_t length) {
    return brindlex::blocks::AlignUp(static_cast<unsigned char*>(node) + kNodeStride,
                                     FirstParsePlan::AlignmentOf(length));
  };
  for (std::size_t rank = 0; rank < plan.records; ++rank) {
    const unsigned tag = plan.order[rank];
    const std::uint8_t length = lengthOf(tag);
    // The run was obtained with room for these blocks, gaps in front of
    // aligned ones included: no carving fails.
    void* node = run.Carve(TagNodePool::kBlockBytes);
    assert(node != nullptr);
    if (length != 0) {
      void* buffer = run.Carve(length, FirstParsePlan::AlignmentOf(length));
      assert(buffer == bufferBehind(node, length));
      brindlex::CopyBytes(static_cast<std::uint8_t*>(buffer), block + plan.lastValue[tag], length);
    }
    nodeOf[tag] = node;
  }
  plan.tags.ForEach([&](unsigned tag) {
    tagNodes_.Give(nodeOf[tag]);  // the node the insertion takes
    const auto it = tags.emplace_hint(tags.end(), std::piecewise_construct,
                                      std::forward_as_tuple(tag), std::forward_as_tuple());
    const std::uint8_t length = lengthOf(tag);
    if (length != 0) it->second.Adopt(length, bufferBehind(nodeOf[tag], length));
    index->records[tag] = it;
    index->present.Add(tag);
  });
  index->seen = TagsSeen::Of(tags);
  return plan.complete ? 1 : 0;
}

BRINDLEX_FIRST_CALL int CMProfTagParser::TagParse(const std::uint8_t* block,
                                                  std::uint16_t blockSize) noexcept {
  if (idWidth == 1 && lengthWidth == 1 && tags.empty()) return FirstParse(block, blockSize);
  return ParseOver(block, blockSize);
}

// Any other parse: over the records the map holds.
int CMProfTagParser::ParseOver(const std::uint8_t* block, std::uint16_t blockSize) noexcept {
  const bool oneByteFields = idWidth == 1 && lengthWidth == 1;
  RunCarver run;
  TagIndex* index = CurrentIndex(run);
  if (index == nullptr) {
    ReleaseTagData();
    return 0;
  }
  // Records of wide tag numbers are not indexed, so they cannot be refilled
  // where they stand: they go now, and any found later is of this parse.
  if (!tags.empty() && tags.rbegin()->first >= kIndexedTags)
    tags.erase(tags.lower_bound(kIndexedTags), tags.end());

  int result = 1;
  BufferCapacities capacities;
  if (!IsSupportedWidth(idWidth) || !IsSupportedWidth(lengthWidth)) {
    result = 0;
  } else if (oneByteFields) {
    result = ParseElements<true>(*index, capacities, block, blockSize);
  } else {
    result = ParseElements<false>(*index, capacities, block, blockSize);
  }

  // A record the parse reached but could not refill still holds the
  // earlier parse's value; it goes with the ones the parse never reached.
  index->present.ForEachNotIn(capacities.stored, [this, index](unsigned tag) {
    tags.erase(index->records[tag]);
    index->present.Remove(tag);
  });
  index->seen = TagsSeen::Of(tags);
  return result;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

const CTagInfo* CMProfTagParser::FindRecord(std::uint16_t tag) const noexcept {
  if (tag < kIndexedTags && index_ != nullptr && index_->seen.StillMatches(tags))
    return index_->present.Has(tag) ? &index_->records[tag]->second : nullptr;
  if (tags.size() == 1) {  // its one node answers, whatever happened to it
    const auto only = tags.begin();
    return only->first == tag ? &only->second : nullptr;
  }
  return FindInMap(tag);
}

// No index, a wide tag, or `tags` changed from outside since the last parse.
// The search's comparisons count as uses of the map's order, so the index
// then stays aside until the next parse rebuilds it.
BRINDLEX_NOINLINE const CTagInfo* CMProfTagParser::FindInMap(std::uint16_t tag) const noexcept {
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
  record->CopyTo(buffer);
  return 1;
}

void CMProfTagParser::ReleaseTagData() noexcept {
  tags.clear();
  tagNodes_.FreeSpares();
  if (index_ != nullptr) {
    index_->~TagIndex();
    brindlex::blocks::FreeBlock(index_);
    index_ = nullptr;
  }
}

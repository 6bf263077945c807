// The parser of one thread: turns a tag block (its format is described in
// include/brindlex.h) into one CTagInfo per tag number and answers
// questions about them. Not thread-safe; each parser belongs to one thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "parser/node_pool.h"
#include "parser/tag_info.h"
#include "parser/tag_order.h"

class CMProfTagParser final {
 public:
  using TagRecord = std::pair<const std::uint16_t, CTagInfo>;
  using TagNodePool = brindlex::NodePool<brindlex::TreeNodeBytes<TagRecord>()>;
  using TagMap = std::map<std::uint16_t, CTagInfo, brindlex::TagOrder,
                          brindlex::PoolAllocator<TagRecord, TagNodePool>>;

  static constexpr std::uint16_t kEndTag = 255;

  CMProfTagParser() noexcept;
  // Copies both widths and every record, each copy owning its own buffer.
  // Throws std::bad_alloc when memory runs out; the library never copies a
  // parser on its own call paths.
  CMProfTagParser(const CMProfTagParser& other);
  CMProfTagParser& operator=(const CMProfTagParser& other);
  virtual ~CMProfTagParser();

  // Stored unchanged. TagParse reads fields of 1 and 2 bytes and fails,
  // after discarding the records, with any other width. With two-byte tag
  // numbers a tail shorter than a tag field fails the parse, and a block
  // may end right after a value.
  virtual void SetFieldWidths(std::uint8_t idWidth, std::uint8_t lengthWidth) noexcept;

  // Discards the previous records, then reads `blockSize` bytes at `block`.
  // 1 when the block was consumed or the end tag met; 0 when an element runs
  // past the end or memory runs out, keeping the records read before it.
  virtual int TagParse(const std::uint8_t* block, std::uint16_t blockSize) noexcept;

  // 1 and the record's size stored through `sizeOut`, or 0 and nothing
  // stored when `sizeOut` is null or `tag` has no record.
  virtual int GetTagDataSize(std::uint16_t tag, std::uint16_t* sizeOut) const noexcept;

  // 1 after copying the record's bytes (exactly its size) to `buffer`; 0
  // and nothing written when `tag` has no record. Does not know the buffer's
  // capacity: ask the size first.
  virtual int GetTagData(std::uint16_t tag, std::uint8_t* buffer) const noexcept;

  // Discards every record and gives back all memory the parser holds
  // beyond the object itself; the widths stay.
  virtual void ReleaseTagData() noexcept;

  // The record of `tag`, or null: the one both queries answer from.
  // Through the index when it matches `tags`, else by a search of the map.
  const CTagInfo* FindRecord(std::uint16_t tag) const noexcept;

  std::uint8_t idWidth = 1;
  std::uint8_t lengthWidth = 1;

 private:
  // Nodes of `tags`, recycled from one parse to the next. Declared before
  // `tags`, so that it is built before the map and destroyed after it.
  TagNodePool tagNodes_;

 public:
  // Code outside the library may change the map in any way a std::map
  // allows; the parser's answers and its next parse follow what it holds.
  TagMap tags;

 private:
  struct TagIndex;
  struct BufferCapacities;

  const CTagInfo* FindInMap(std::uint16_t tag) const noexcept;

  // The index, made to match `tags`: obtained when there is none (from
  // `run` when it has room), rebuilt when `tags` was changed from outside
  // since the parser last looked. Null when memory ran out.
  TagIndex* CurrentIndex(brindlex::blocks::RunCarver& run) noexcept;

  // TagParse of one-byte fields into an empty map: the records made in
  // ascending order, with the index when there is none, all from one run.
  // Flattened, so that the map's insertion code it needs is compiled into
  // it, beside the rest of a thread's first call (first_call.h).
  __attribute__((noinline, flatten)) int FirstParse(const std::uint8_t* block,
                                                    std::uint16_t blockSize) noexcept;
  // TagParse of any other kind: over the records in the map.
  __attribute__((noinline)) int ParseOver(const std::uint8_t* block,
                                          std::uint16_t blockSize) noexcept;

  // Stores one element's value in the record of `tag`, creating the record
  // when there is none. False, with `tags` unchanged, when memory ran out.
  bool StoreValue(TagIndex& index, BufferCapacities& capacities, std::uint16_t tag,
                  const std::uint8_t* value, std::uint16_t length) noexcept;
  // Reads the elements of `block` into `tags` over the records already
  // there; 1 when the block ended well, 0 when an element ran past its end
  // or memory ran out.
  template <bool kOneByteFields>
  int ParseElements(TagIndex& index, BufferCapacities& capacities, const std::uint8_t* block,
                    std::uint16_t blockSize) noexcept;

  // The records of one-byte tag numbers by number, so that a query costs
  // the same however many tags the block had. On the heap, in the run of
  // the parse that made it, and given back on release, so that a released
  // parser is small.
  TagIndex* index_ = nullptr;
};

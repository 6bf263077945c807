// The parser of one thread: turns a tag block into one CTagInfo per tag
// number and answers questions about them. Not thread-safe; each parser
// belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "parser/node_pool.h"
#include "parser/tag_info.h"

class CMProfTagParser final {
 public:
  using TagRecord = std::pair<const std::uint16_t, CTagInfo>;
  using TagNodePool = brindlex::NodePool<brindlex::TreeNodeBytes<TagRecord>()>;
  using TagMap = std::map<std::uint16_t, CTagInfo, std::less<std::uint16_t>,
                          brindlex::PoolAllocator<TagRecord, TagNodePool>>;

  static constexpr std::uint16_t kEndTag = 255;

  CMProfTagParser() noexcept;
  // Copies both widths and every record, each copy owning its own buffer.
  // Throws std::bad_alloc when memory runs out; the library never copies a
  // parser on its own call paths.
  CMProfTagParser(const CMProfTagParser& other);
  CMProfTagParser& operator=(const CMProfTagParser& other);
  virtual ~CMProfTagParser();

  // Stored unchanged. TagParse accepts widths of 1 and 2 bytes and fails
  // on any other.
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

  std::uint8_t idWidth = 1;
  std::uint8_t lengthWidth = 1;
  TagMap tags;

 private:
  struct TagIndex;

  // The record of `tag`, or null.
  const CTagInfo* FindRecord(std::uint16_t tag) const noexcept;

  // The index, made current for `tags`: obtained when there is none,
  // rebuilt when `tags` changed behind the parser's back. Null when memory
  // ran out.
  TagIndex* CurrentIndex() noexcept;

  // What one parse knows of the buffers its records hold.
  struct HeldBytes;

  // Stores one element's value in the record of `tag`, creating the record
  // when there is none. False, with `tags` unchanged, when memory ran out.
  bool StoreValue(TagIndex& index, HeldBytes& held, std::uint16_t tag, const std::uint8_t* value,
                  std::uint16_t length) noexcept;

  // Nodes of `tags`, recycled from one parse to the next. Declared after
  // `tags` on purpose: the destructor empties `tags` into it first.
  TagNodePool tagNodes_;

  // The records of one-byte tag numbers by number, so that a query costs
  // the same however many tags the block had. On the heap and given back on
  // release, so that a released parser is small.
  TagIndex* index_ = nullptr;
};

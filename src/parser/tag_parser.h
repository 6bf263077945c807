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

class CMProfTagParser {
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

  // Discards every record; the widths stay.
  virtual void ReleaseTagData() noexcept;

  std::uint8_t idWidth = 1;
  std::uint8_t lengthWidth = 1;
  TagMap tags;

 private:
  // Finds or creates the record of `tag` and hands it the buffer. False,
  // with the buffer freed and `tags` unchanged, when no node could be had.
  bool StoreValue(std::uint16_t tag, std::uint16_t length, std::uint8_t* bytes) noexcept;

  // TagParse for one-byte tag numbers, which gathers the records by tag
  // first and links them into `tags` in ascending order at the end.
  int TagParseOneByteTags(const std::uint8_t* block, std::uint16_t blockSize) noexcept;

  // The record of `tag`, or null. Remembers what it found, so that the
  // data query a host makes right after the size query of the same tag
  // does not walk the tree again.
  const TagRecord* FindRecord(std::uint16_t tag) const noexcept;

  // Every change to `tags` goes through ReleaseTagData, TagParse or the
  // copy assignment, which forget the remembered record first.
  mutable const TagRecord* lastFound_ = nullptr;

  // Nodes of `tags`, recycled from one parse to the next. Declared after
  // `tags` on purpose: the destructor empties `tags` into it first.
  TagNodePool tagNodes_;
};

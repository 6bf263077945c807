// Proves: one CMProfTagParser, driven through a sequence of parses (any
// field widths: 1 and 2 parse, others fail after discarding the records),
// queries, releases, copies and changes made to `tags` from outside (insert,
// erase, extract with the handle held, rename, node handles from a second
// parser, assignment, swap, merge, clear), agrees with the model after
// every step: every parse result, every record, every query; copies never
// share buffers, and no read leaves the block.
//
// Input: byte 0 gives the widths, byte 1 the script's length (0 to 63),
// then the script, then the block. Each script byte is an operation (low 4
// bits) and a selector (high 4 bits).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "block_model.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "parser/block_runs.h"
#include "parser/tag_parser.h"

namespace {

using brindlex_model::BlockModel;
using brindlex_model::Bytes;
using NodeHandle = CMProfTagParser::TagMap::node_type;

// Mostly the meaningful widths, now and then one the parser must refuse.
constexpr std::uint8_t kWidths[8] = {1, 2, 1, 2, 1, 2, 0, 3};

std::uint8_t IdWidthOf(unsigned selector) { return selector == 31 ? 255 : kWidths[selector & 7]; }
std::uint8_t LengthWidthOf(unsigned selector) { return kWidths[(selector >> 2) & 7]; }

// The parser's whole record set against the model's.
void CheckRecords(const CMProfTagParser& parser, const BlockModel& model) {
  FUZZ_CHECK(parser.tags.size() == model.records.size());
  auto expected = model.records.begin();
  for (const auto& [tag, record] : parser.tags) {
    FUZZ_CHECK(tag == expected->first);
    const Bytes& value = expected->second;
    FUZZ_CHECK(record.size == value.size());
    FUZZ_CHECK((record.data != nullptr) == (record.size > 0));
    if (record.size > 0) FUZZ_CHECK(std::memcmp(record.data, value.data(), value.size()) == 0);
    ++expected;
  }
}

void CheckSize(const CMProfTagParser& parser, const BlockModel& model, std::uint16_t tag) {
  std::uint16_t size = 0xFFFF;
  const int answer = parser.GetTagDataSize(tag, &size);
  auto it = model.records.find(tag);
  if (it == model.records.end()) {
    FUZZ_CHECK(answer == 0 && size == 0xFFFF);
  } else {
    FUZZ_CHECK(answer == 1 && size == it->second.size());
  }
  FUZZ_CHECK(parser.GetTagDataSize(tag, nullptr) == 0);
}

// GetTagData into a buffer of exactly the value's size (one guard byte
// when the tag has no record, which must stay untouched).
void CheckData(const CMProfTagParser& parser, const BlockModel& model, std::uint16_t tag) {
  auto it = model.records.find(tag);
  const std::size_t size = it == model.records.end() ? 1 : it->second.size();
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
  std::memset(buffer.get(), 0xC3, size);
  const int answer = parser.GetTagData(tag, buffer.get());
  if (it == model.records.end()) {
    FUZZ_CHECK(answer == 0 && buffer[0] == 0xC3);
  } else {
    FUZZ_CHECK(answer == 1);
    FUZZ_CHECK(size == 0 || std::memcmp(buffer.get(), it->second.data(), size) == 0);
  }
}

// Both queries of every one-byte tag and a few wide ones.
void CheckEveryQuery(const CMProfTagParser& parser, const BlockModel& model) {
  for (unsigned tag = 0; tag <= 256; ++tag) {
    CheckSize(parser, model, static_cast<std::uint16_t>(tag));
    CheckData(parser, model, static_cast<std::uint16_t>(tag));
  }
  CheckSize(parser, model, 0xFFFF);
}

void CheckCopy(const CMProfTagParser& original, const BlockModel& model) {
  CMProfTagParser copy(original);
  FUZZ_CHECK(copy.idWidth == original.idWidth && copy.lengthWidth == original.lengthWidth);
  CheckRecords(copy, model);
  for (const auto& [tag, record] : copy.tags)
    if (record.size > 0) FUZZ_CHECK(record.data != original.tags.at(tag).data);
  CheckEveryQuery(copy, model);
  CMProfTagParser assigned;
  const std::uint8_t other[] = {0x01, 0x01, 0x77, 0x09, 0x00};
  assigned.TagParse(other, sizeof other);
  assigned = original;
  CheckRecords(assigned, model);
  CheckEveryQuery(assigned, model);
}

// A tag to ask about: mostly one with a record, else the end tag, one
// without a record, or a wide one.
std::uint16_t PickTag(const BlockModel& model, unsigned selector) {
  if (selector < 8 && !model.records.empty()) {
    auto it = model.records.begin();
    for (std::size_t i = selector % model.records.size(); i > 0; --i) ++it;
    return it->first;
  }
  if (selector < 10) return 255;
  if (selector == 10) return 0xFFFF;
  if (selector == 11) return 0x100;
  return static_cast<std::uint16_t>(selector * 61 % 255);
}

// A key for a record made or renamed from outside: one-byte mostly.
std::uint16_t NewKey(unsigned selector) {
  return static_cast<std::uint16_t>(selector < 13 ? selector * 23 % 256 : 0x100 + selector);
}

// A record made from outside, holding `value` in a block of the library's
// own, which the record frees.
CTagInfo RecordOf(const Bytes& value) {
  if (value.empty()) return CTagInfo();
  auto* bytes = static_cast<std::uint8_t*>(brindlex::blocks::AllocateBlock(value.size()));
  FUZZ_CHECK(bytes != nullptr);
  std::memcpy(bytes, value.data(), value.size());
  return CTagInfo(static_cast<std::uint16_t>(value.size()), bytes);
}

// A parser and the model of what it holds.
struct Subject {
  CMProfTagParser parser;
  BlockModel model;

  // The block (or a prefix of it) copied into an allocation of exactly its
  // size, so that reading a byte past it is caught.
  void Parse(const std::uint8_t* bytes, std::size_t size) {
    const brindlex_fuzz::ExactCopy block(bytes, size);
    const std::uint16_t length = block.size();
    const bool expected = model.Parse(block.data(), length, parser.idWidth, parser.lengthWidth);
    FUZZ_CHECK(parser.TagParse(block.data(), length) == (expected ? 1 : 0));
    CheckRecords(parser, model);
  }
};

// Moves the record of `tag` (if any) from `from` into the node handle.
void Extract(Subject& from, std::uint16_t tag, NodeHandle& held, std::map<std::uint16_t, Bytes>& heldModel) {
  if (!held.empty()) return;
  held = from.parser.tags.extract(tag);
  FUZZ_CHECK(held.empty() == (from.model.records.count(tag) == 0));
  if (held.empty()) return;
  heldModel.clear();
  heldModel[tag] = from.model.records[tag];
  from.model.records.erase(tag);
}

// Puts the held node (if any) into `to` under `key`; a key taken already
// leaves it held.
void Reinsert(Subject& to, std::uint16_t key, NodeHandle& held, std::map<std::uint16_t, Bytes>& heldModel) {
  if (held.empty()) return;
  held.key() = key;
  Bytes value = heldModel.begin()->second;
  auto result = to.parser.tags.insert(std::move(held));
  FUZZ_CHECK(result.inserted == (to.model.records.count(key) == 0));
  if (result.inserted) {
    to.model.records[key] = value;
    heldModel.clear();
  } else {
    held = std::move(result.node);
    heldModel.clear();
    heldModel[key] = value;
  }
}

// A change made to `tags` from outside, as code using the class may.
void ChangeFromOutside(unsigned operation, unsigned selector, Subject& subject, Subject& other,
                       NodeHandle& held, std::map<std::uint16_t, Bytes>& heldModel) {
  CMProfTagParser::TagMap& tags = subject.parser.tags;
  auto& records = subject.model.records;
  const std::uint16_t tag = PickTag(subject.model, selector);
  switch (operation) {
    case 8: {
      const Bytes value(selector % 4, static_cast<std::uint8_t>(selector));
      const bool inserted = tags.emplace(NewKey(selector), RecordOf(value)).second;
      FUZZ_CHECK(inserted == records.emplace(NewKey(selector), value).second);
      break;
    }
    case 9:
      FUZZ_CHECK(tags.erase(tag) == records.erase(tag));
      break;
    case 10:  // extract and hold, or put the held node back
      if (held.empty()) {
        Extract(subject, tag, held, heldModel);
      } else {
        Reinsert(subject, heldModel.begin()->first, held, heldModel);
      }
      break;
    case 11:  // rename: out, a new key, back in
      if (held.empty()) {
        Extract(subject, tag, held, heldModel);
        Reinsert(subject, NewKey(selector), held, heldModel);
      }
      break;
    case 12:  // a node of the other parser's map
      if (held.empty()) {
        Extract(other, PickTag(other.model, selector), held, heldModel);
        if (!held.empty())
          Reinsert(subject, selector & 1 ? NewKey(selector) : heldModel.begin()->first, held, heldModel);
      }
      break;
    case 13:  // the whole map replaced
      switch (selector % 5) {
        case 0:
          tags = other.parser.tags;
          records = other.model.records;
          break;
        case 1:
          tags = std::move(other.parser.tags);
          records = std::move(other.model.records);
          other.parser.tags.clear();
          other.model.records.clear();
          break;
        case 2:
          tags = {{NewKey(selector), CTagInfo()}};
          records = {{NewKey(selector), Bytes()}};
          break;
        case 3:
          tags.swap(other.parser.tags);
          records.swap(other.model.records);
          break;
        default:
          std::swap(tags, other.parser.tags);
          std::swap(records, other.model.records);
          break;
      }
      break;
    case 14:  // merge, one way or the other
      if (selector & 1) {
        tags.merge(other.parser.tags);
        records.merge(other.model.records);
      } else {
        other.parser.tags.merge(tags);
        other.model.records.merge(records);
      }
      break;
    default:
      tags.clear();
      records.clear();
      break;
  }
  CheckRecords(subject.parser, subject.model);
  CheckRecords(other.parser, other.model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brindlex_fuzz::Input input;
  if (!brindlex_fuzz::SplitInput(data, size, 2, &input, 64)) return 0;
  const unsigned widths = data[0];
  const std::uint8_t* block = input.block;
  const std::size_t blockSize = input.blockSize;

  Subject subject;
  Subject other;  // a second parser, for node handles, assignment, swap and merge
  // Declared after both parsers, so that a node still held at the end goes
  // back to its pool while the pool is there.
  NodeHandle held;
  std::map<std::uint16_t, Bytes> heldModel;

  CMProfTagParser& parser = subject.parser;
  FUZZ_CHECK(parser.idWidth == 1 && parser.lengthWidth == 1 && parser.tags.empty());
  parser.SetFieldWidths(IdWidthOf(widths & 31), LengthWidthOf(widths >> 3));
  FUZZ_CHECK(parser.idWidth == IdWidthOf(widths & 31) && parser.lengthWidth == LengthWidthOf(widths >> 3));
  subject.Parse(block, blockSize);

  for (std::size_t step = 0; step < input.scriptLength; ++step) {
    const unsigned operation = input.script[step] & 15u;
    const unsigned selector = input.script[step] >> 4;
    const std::uint16_t tag = PickTag(subject.model, selector);
    switch (operation) {
      case 0: CheckSize(parser, subject.model, tag); break;
      case 1: CheckData(parser, subject.model, tag); break;
      case 2:
        parser.ReleaseTagData();
        subject.model.Release();
        CheckRecords(parser, subject.model);
        break;
      case 3: subject.Parse(block, blockSize); break;
      case 4: subject.Parse(block, blockSize * selector / 15); break;
      case 5:
        parser.SetFieldWidths(IdWidthOf(selector), LengthWidthOf(selector * 5));
        subject.Parse(block, blockSize);
        break;
      case 6: CheckCopy(parser, subject.model); break;
      case 7: other.Parse(block, blockSize * (15 - selector) / 15); break;
      case 15:
        if (selector < 8) {
          CheckEveryQuery(parser, subject.model);
          break;
        }
        [[fallthrough]];
      default: ChangeFromOutside(operation, selector, subject, other, held, heldModel); break;
    }
  }
  CheckEveryQuery(parser, subject.model);
  CheckEveryQuery(other.parser, other.model);
  return 0;
}

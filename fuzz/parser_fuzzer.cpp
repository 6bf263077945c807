// Proves: CMProfTagParser, under any field widths (1 and 2 parse, others fail after discarding the records), agrees with the model on every parse result and every record, copies records without sharing buffers, and never reads outside the block.
//
// Input: byte 0 gives the widths, byte 1 the script's length (0 to 15),
// then the script, then the block. Each script byte is an operation (low 3
// bits) and a selector (high 5 bits).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "block_model.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "parser/tag_parser.h"

namespace {

using brindlex_model::BlockModel;
using brindlex_model::Bytes;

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

void CheckCopy(const CMProfTagParser& original, const BlockModel& model) {
  CMProfTagParser copy(original);
  FUZZ_CHECK(copy.idWidth == original.idWidth && copy.lengthWidth == original.lengthWidth);
  CheckRecords(copy, model);
  for (const auto& [tag, record] : copy.tags)
    if (record.size > 0) FUZZ_CHECK(record.data != original.tags.at(tag).data);
  CMProfTagParser assigned;
  const std::uint8_t other[] = {0x01, 0x01, 0x77, 0x09, 0x00};
  assigned.TagParse(other, sizeof other);
  assigned = original;
  CheckRecords(assigned, model);
}

std::uint16_t PickTag(const BlockModel& model, unsigned selector) {
  if (selector < 20 && !model.records.empty()) {
    auto it = model.records.begin();
    for (std::size_t i = selector % model.records.size(); i > 0; --i) ++it;
    return it->first;
  }
  if (selector < 24) return 255;
  if (selector == 30) return 0xFFFF;
  if (selector == 31) return 0x1FF;
  return static_cast<std::uint16_t>(selector * 37);
}

class Parse {
 public:
  Parse(CMProfTagParser& parser, BlockModel& model) : parser_(parser), model_(model) {}

  // The block (or a prefix of it) copied into an allocation of exactly its
  // size, so that reading a byte past it is caught.
  void operator()(const std::uint8_t* bytes, std::size_t size) {
    const brindlex_fuzz::ExactCopy block(bytes, size);
    const std::uint16_t length = block.size();
    const bool expected = model_.Parse(block.data(), length, parser_.idWidth, parser_.lengthWidth);
    FUZZ_CHECK(parser_.TagParse(block.data(), length) == (expected ? 1 : 0));
    CheckRecords(parser_, model_);
  }

 private:
  CMProfTagParser& parser_;
  BlockModel& model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brindlex_fuzz::Input input;
  if (!brindlex_fuzz::SplitInput(data, size, 2, &input)) return 0;
  const unsigned widths = data[0];
  const std::uint8_t* script = input.script;
  const std::size_t scriptLength = input.scriptLength;
  const std::uint8_t* block = input.block;
  const std::size_t blockSize = input.blockSize;

  CMProfTagParser parser;
  FUZZ_CHECK(parser.idWidth == 1 && parser.lengthWidth == 1 && parser.tags.empty());
  BlockModel model;
  Parse parse(parser, model);
  parser.SetFieldWidths(IdWidthOf(widths & 31), LengthWidthOf(widths >> 3));
  FUZZ_CHECK(parser.idWidth == IdWidthOf(widths & 31) && parser.lengthWidth == LengthWidthOf(widths >> 3));
  parse(block, blockSize);

  for (std::size_t step = 0; step < scriptLength; ++step) {
    const unsigned operation = script[step] & 7u;
    const unsigned selector = script[step] >> 3;
    const std::uint16_t tag = PickTag(model, selector);
    switch (operation) {
      case 0: CheckSize(parser, model, tag); break;
      case 1: CheckData(parser, model, tag); break;
      case 2:
        parser.ReleaseTagData();
        model.Release();
        CheckRecords(parser, model);
        break;
      case 3: parse(block, blockSize); break;
      case 4: parse(block, blockSize * selector / 31); break;
      case 5:
        parser.SetFieldWidths(IdWidthOf(selector), LengthWidthOf(selector));
        FUZZ_CHECK(parser.idWidth == IdWidthOf(selector) && parser.lengthWidth == LengthWidthOf(selector));
        parse(block, blockSize);
        break;
      case 6: CheckCopy(parser, model); break;
      default: {
        // A fresh parser with the default widths, beside the first one.
        CMProfTagParser fresh;
        BlockModel freshModel;
        Parse(fresh, freshModel)(block, blockSize);
        CheckRecords(parser, model);
        break;
      }
    }
  }
  return 0;
}

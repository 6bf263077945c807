// The parser on its own: the records each block leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parser/tag_parser.h"
#include "parser_records.h"

namespace {

using parser_records::Bytes;
using parser_records::Parse;
using parser_records::Records;
using parser_records::RecordsOf;

// One block and what a fresh parser must hold after it. The records are compared for failing
// blocks too, because elements read before the fault are kept.
struct BlockCase {
  // This becomes part of the generated test's name, so it must be unique in the suite and use only
  // letters, digits and underscores.
  const char* name;
  Bytes block;
  // The return value of TagParse: 1 for success, 0 for failure.
  int result;
  Records records;
};

// GoogleTest finds this overload by the argument's type and prints the short name instead of the
// bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class DefaultWidths : public ::testing::TestWithParam<BlockCase> {};

// The field widths are not set here, so these cases also fix the defaults: one byte for the tag
// and one for the length.
TEST_P(DefaultWidths, LeavesTheseRecords) {
  const BlockCase& c = GetParam();
  CMProfTagParser parser;
  EXPECT_EQ(Parse(parser, c.block), c.result);
  EXPECT_EQ(RecordsOf(parser), c.records);
}

const Bytes kEmpty = {};
const Bytes kEndOnly = {0xFF};
const Bytes kLoneTag = {0x01};
const Bytes kZeroLength = {0x01, 0x00};
const Bytes kOneTag = {0x01, 0x02, 0xAA, 0xBB};
// Length 3 with only two bytes left: the parse fails and no shortened record may appear.
const Bytes kValuePastEnd = {0x01, 0x03, 0xAA, 0xBB};
const Bytes kSecondValuePastEnd = {0x01, 0x02, 0xAA, 0xBB, 0x02, 0x01};
const Bytes kTwoTagsAndEnd = {0x01, 0x01, 0xAA, 0x02, 0x01, 0xBB, 0xFF};
// Tag 1 comes twice. The later value replaces the earlier one, sizes included, so one record of BB
// CC remains.
const Bytes kRepeatedTag = {0x01, 0x01, 0xAA, 0x01, 0x02, 0xBB, 0xCC};
// Reading stops at 0xFF, so the well-formed element for tag 7 behind it must not become a record.
const Bytes kBytesAfterEnd = {0x05, 0x01, 0xAA, 0xFF, 0x07, 0x01, 0xBB};
const Bytes kTrailingTagByte = {0x01, 0x01, 0xAA, 0x02};
// The bytes after the end tag would fail if they were read, since length 9 has no value behind it.
// The block still succeeds.
const Bytes kEndThenGarbage = {0xFF, 0x01, 0x09};
// The second element for tag 3 is empty, so the record must drop the buffer it held as well as set
// its size to 0.
const Bytes kRepeatedToEmpty = {0x03, 0x02, 0xAA, 0xBB, 0x03, 0x00};

// An end element leaves a record of its own, tag 255 with no data. Blocks without one must leave
// no such record, and comparing whole maps checks both.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DefaultWidths,
    ::testing::Values(
        BlockCase{"empty", kEmpty, 1, {}},
        BlockCase{"end_only", kEndOnly, 1, {{255, {}}}},
        BlockCase{"lone_tag", kLoneTag, 0, {}},
        BlockCase{"zero_length", kZeroLength, 1, {{1, {}}}},
        BlockCase{"one_tag", kOneTag, 1, {{1, {0xAA, 0xBB}}}},
        BlockCase{"value_past_end", kValuePastEnd, 0, {}},
        BlockCase{"second_value_past_end", kSecondValuePastEnd, 0, {{1, {0xAA, 0xBB}}}},
        BlockCase{"two_tags_and_end", kTwoTagsAndEnd, 1, {{1, {0xAA}}, {2, {0xBB}}, {255, {}}}},
        BlockCase{"repeated_tag", kRepeatedTag, 1, {{1, {0xBB, 0xCC}}}},
        BlockCase{"bytes_after_end", kBytesAfterEnd, 1, {{5, {0xAA}}, {255, {}}}},
        BlockCase{"trailing_tag_byte", kTrailingTagByte, 0, {{1, {0xAA}}}},
        BlockCase{"end_then_garbage", kEndThenGarbage, 1, {{255, {}}}},
        BlockCase{"repeated_to_empty", kRepeatedToEmpty, 1, {{3, {}}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Each of the 255 elements takes 2 + 253 = 255 bytes, 65025 in all, which leaves 510 bytes up to
// the 16-bit limit of 65535. Values of 255 bytes would fill the block exactly and leave no room
// for an end tag.
TEST(TagParse, LargestBlockOf255FullTags) {
  Bytes block;
  Records expected;
  // The loop stops before 255 because that byte would be read as the end tag.
  for (int tag = 0; tag < 255; ++tag) {
    block.push_back(static_cast<std::uint8_t>(tag));
    block.push_back(253);
    // The fill byte depends on the tag, so a value stored under the wrong tag is noticed.
    Bytes value(253, static_cast<std::uint8_t>(tag ^ 0x5A));
    block.insert(block.end(), value.begin(), value.end());
    expected[static_cast<std::uint16_t>(tag)] = value;
  }
  block.resize(65535, 0xFF);  // the end tag, then bytes that are ignored
  expected[255] = {};
  CMProfTagParser parser;
  EXPECT_EQ(Parse(parser, block), 1);
  EXPECT_EQ(RecordsOf(parser), expected);
}

TEST(TagParse, DiscardsEarlierRecordsBeforeReading) {
  CMProfTagParser parser;
  ASSERT_EQ(Parse(parser, kTwoTagsAndEnd), 1);
  // This block fails at its very first element, yet the earlier records are gone: they are
  // discarded before reading begins, not once a parse succeeds.
  EXPECT_EQ(Parse(parser, kLoneTag), 0);
  EXPECT_EQ(RecordsOf(parser), Records{});

  ASSERT_EQ(Parse(parser, kTwoTagsAndEnd), 1);
  EXPECT_EQ(Parse(parser, kOneTag), 1);
  EXPECT_EQ(RecordsOf(parser), (Records{{1, {0xAA, 0xBB}}}));
}

TEST(TagParse, EmptyBlockMayBeNull) {
  CMProfTagParser parser;
  ASSERT_EQ(Parse(parser, kOneTag), 1);
  // The call is made directly because the helper passes a non-null pointer even for an empty
  // block: a new array of length 0 has an address.
  EXPECT_EQ(parser.TagParse(nullptr, 0), 1);
  EXPECT_TRUE(parser.tags.empty());
}

// Like BlockCase, with the widths in bytes of the tag and length fields. The parser works with
// widths of 1 and 2.
struct WideCase {
  const char* name;
  std::uint8_t idWidth;
  std::uint8_t lengthWidth;
  Bytes block;
  int result;
  Records records;
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class OtherWidths : public ::testing::TestWithParam<WideCase> {};

TEST_P(OtherWidths, LeavesTheseRecords) {
  const WideCase& c = GetParam();
  CMProfTagParser parser;
  // This parse must come before the widths change, since its block has one-byte fields. It leaves
  // a record behind, so the cases that expect none also prove that a refused width still clears
  // old records.
  ASSERT_EQ(Parse(parser, kOneTag), 1);
  parser.SetFieldWidths(c.idWidth, c.lengthWidth);
  // The setter stores even a width of 0 or 3 as given; it is the following parse that fails.
  EXPECT_EQ(parser.idWidth, c.idWidth);
  EXPECT_EQ(parser.lengthWidth, c.lengthWidth);
  EXPECT_EQ(Parse(parser, c.block), c.result);
  EXPECT_EQ(RecordsOf(parser), c.records);
}

// Two-byte fields have their low byte first: 34 12 is tag 0x1234 and 02 00 is length 2.
const Bytes kWideTwoTags = {0x34, 0x12, 0x02, 0x00, 0xAA, 0xBB, 0x01, 0x00, 0x00, 0x00};
// The end tag also takes two bytes here, FF 00. It has no length field, and the 09 after it is
// ignored.
const Bytes kWideEnd = {0x01, 0x00, 0x01, 0x00, 0xAA, 0xFF, 0x00, 0x09};
// Tag 1 is complete and empty, then only one of the next tag's two bytes is left, so the parse
// fails but keeps tag 1.
const Bytes kWideTagCutShort = {0x01, 0x00, 0x00, 0x00, 0x02};
const Bytes kWideLengthCutShort = {0x01, 0x00, 0x01};
// The low byte is FF but the whole tag is 0x01FF, so it must be read as an ordinary element of
// length 0.
const Bytes kWideHighByteNotEnd = {0xFF, 0x01, 0x00, 0x00};
// The tag has one byte and the length two: 07, then 01 00, then the value CC.
const Bytes kMixed = {0x07, 0x01, 0x00, 0xCC, 0x01, 0x00, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Widths, OtherWidths,
    ::testing::Values(
        WideCase{"two_and_two", 2, 2, kWideTwoTags, 1, {{0x1234, {0xAA, 0xBB}}, {1, {}}}},
        WideCase{"two_and_two_end", 2, 2, kWideEnd, 1, {{1, {0xAA}}, {255, {}}}},
        WideCase{"tag_cut_short", 2, 2, kWideTagCutShort, 0, {{1, {}}}},
        WideCase{"length_cut_short", 2, 2, kWideLengthCutShort, 0, {}},
        WideCase{"tag_0x01ff_is_not_end", 2, 2, kWideHighByteNotEnd, 1, {{0x01FF, {}}}},
        WideCase{"two_byte_length_only", 1, 2, kMixed, 1, {{7, {0xCC}}, {1, {}}}},
        WideCase{"zero_width_fails", 0, 1, kOneTag, 0, {}},
        WideCase{"three_byte_width_fails", 1, 3, kOneTag, 0, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Queries, SizeAndDataOfRecordsOnly) {
  CMProfTagParser parser;
  ASSERT_EQ(Parse(parser, kTwoTagsAndEnd), 1);

  std::uint16_t size = 0x7777;
  EXPECT_EQ(parser.GetTagDataSize(1, &size), 1);
  EXPECT_EQ(size, 1);
  // The end element is an ordinary record at this level, stored with size 0. The blocks without an
  // end tag leave no record 255.
  EXPECT_EQ(parser.GetTagDataSize(255, &size), 1);
  EXPECT_EQ(size, 0);
  size = 0x7777;
  EXPECT_EQ(parser.GetTagDataSize(3, &size), 0);
  EXPECT_EQ(size, 0x7777);
  EXPECT_EQ(parser.GetTagDataSize(1, nullptr), 0);

  // GetTagData takes no capacity, so the caller must supply enough room. The extra bytes show
  // whether it writes past the one-byte value.
  Bytes buffer(4, 0xEE);
  EXPECT_EQ(parser.GetTagData(2, buffer.data()), 1);
  EXPECT_EQ(buffer, (Bytes{0xBB, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(parser.GetTagData(3, buffer.data()), 0);
  EXPECT_EQ(parser.GetTagData(255, buffer.data()), 1);
  EXPECT_EQ(buffer, (Bytes{0xBB, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(parser.tags.count(3), 0u) << "a look-up must not create a record";
}

// A Windows build copies short values in line, in steps that differ with
// the length (single bytes, 4, 8, then 16 at a time with an overlapping
// last step), and longer ones with memcpy: every length up to 255 and a few
// beyond, to every alignment of the destination within 16 bytes, must
// write exactly the value and nothing on either side of it.
TEST(Queries, DataWritesExactlyTheValueAtEveryLength) {
  constexpr std::size_t kGuard = 32;
  constexpr std::uint8_t kUntouched = 0xEE;
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 255; ++length) lengths.push_back(length);
  // These lengths do not fit a one-byte length field, so they need the wider one set below.
  lengths.insert(lengths.end(), {256, 257, 300, 4099});
  for (const std::size_t length : lengths) {
    Bytes value(length);
    // Neighbouring bytes differ by 7 modulo 256, so a value copied one place off does not match,
    // and the start changes with the length.
    for (std::size_t i = 0; i < length; ++i) value[i] = static_cast<std::uint8_t>(i * 7 + length);
    CMProfTagParser parser;
    Bytes block;
    if (length <= 255) {
      block = {0x09, static_cast<std::uint8_t>(length)};
    } else {
      parser.SetFieldWidths(1, 2);
      // Low byte first: 4099 is 0x1003, so the length is written as 03 10.
      block = {0x09, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    }
    block.insert(block.end(), value.begin(), value.end());
    ASSERT_EQ(Parse(parser, block), 1) << "length " << length;
    // Sixteen neighbouring start addresses cover every alignment within 16 bytes, wherever the
    // buffer itself begins.
    for (std::size_t offset = 0; offset < 16; ++offset) {
      // For length 5 and offset 3 the buffer has 32 + 3 + 5 + 32 = 72 bytes and the value belongs
      // at 35 to 39. Comparing the whole buffer checks both guards.
      Bytes buffer(kGuard + offset + length + kGuard, kUntouched);
      ASSERT_EQ(parser.GetTagData(9, buffer.data() + kGuard + offset), 1);
      Bytes expected(buffer.size(), kUntouched);
      std::copy(value.begin(), value.end(), expected.begin() + static_cast<std::ptrdiff_t>(kGuard + offset));
      ASSERT_EQ(buffer, expected) << "length " << length << ", offset " << offset;
    }
  }
}

TEST(Queries, ReleaseDiscardsRecordsKeepsWidths) {
  CMProfTagParser parser;
  ASSERT_EQ(Parse(parser, kTwoTagsAndEnd), 1);
  // The length width 2 differs from the default of 1, so a release that reset the widths would be
  // noticed.
  parser.SetFieldWidths(1, 2);
  parser.ReleaseTagData();
  EXPECT_TRUE(parser.tags.empty());
  EXPECT_EQ(parser.idWidth, 1);
  EXPECT_EQ(parser.lengthWidth, 2);
}

TEST(Copies, OwnTheirBuffers) {
  CMProfTagParser original;
  ASSERT_EQ(Parse(original, kTwoTagsAndEnd), 1);
  original.SetFieldWidths(2, 1);

  CMProfTagParser copy(original);
  EXPECT_EQ(copy.idWidth, 2);
  EXPECT_EQ(copy.lengthWidth, 1);
  EXPECT_EQ(RecordsOf(copy), RecordsOf(original));
  // The contents are equal but the addresses must differ; two owners of one buffer would both free
  // it.
  EXPECT_NE(copy.tags.at(1).data, original.tags.at(1).data);

  CMProfTagParser assigned;
  // The target already holds a record, so the assignment has to replace existing contents and not
  // just fill an empty parser.
  ASSERT_EQ(Parse(assigned, kOneTag), 1);
  assigned = original;
  // The source is emptied before the comparison, so the assigned parser passes only if it has
  // buffers of its own.
  original.ReleaseTagData();
  EXPECT_EQ(RecordsOf(assigned), RecordsOf(copy));

  CTagInfo empty;
  CTagInfo emptyCopy(empty);
  EXPECT_EQ(emptyCopy.size, 0);
  EXPECT_EQ(emptyCopy.data, nullptr);
  CTagInfo full(copy.tags.at(2));
  EXPECT_NE(full.data, copy.tags.at(2).data);
  EXPECT_EQ(Bytes(full.data, full.data + full.size), Bytes{0xBB});
  // Assigning an empty record over a full one must clear both the size and the pointer, keeping
  // the rule that size 0 goes with a null pointer.
  full = empty;
  EXPECT_EQ(full.size, 0);
  EXPECT_EQ(full.data, nullptr);
}

}  // namespace

// One parser parsing block after block: whatever the earlier block held,
// each parse leaves exactly the records of its own block, and the queries
// answer from them. A parse refills the records of tags seen again where
// they stand and erases the others at its end; what is left must be what
// parsing into an empty parser would leave. Code outside the library may
// change `tags` in between; the parser must notice.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "parser/tag_parser.h"
#include "parser_records.h"

namespace {

using parser_records::Bytes;
using parser_records::Parse;
using parser_records::Records;
using parser_records::RecordsOf;

struct Step {
  Bytes block;
  int result;
  Records records;
};

const Bytes kTwoTags = {0x01, 0x01, 0xAA, 0x02, 0x02, 0xBB, 0xCC, 0xFF};
const Records kTwoTagsRecords = {{1, {0xAA}}, {2, {0xBB, 0xCC}}, {255, {}}};
// The same tags in another order, with other values.
const Bytes kSameTagsNewValues = {0x02, 0x00, 0x01, 0x03, 0x11, 0x22, 0x33, 0xFF};
const Records kSameTagsNewValuesRecords = {{1, {0x11, 0x22, 0x33}}, {2, {}}, {255, {}}};
// One tag fewer, one tag more.
const Bytes kOtherTags = {0x02, 0x01, 0x44, 0x07, 0x01, 0x55, 0xFF};
const Records kOtherTagsRecords = {{2, {0x44}}, {7, {0x55}}, {255, {}}};
// The same tags as kOtherTags up to a cut-short element.
const Bytes kOtherTagsCutShort = {0x02, 0x01, 0x66, 0x07, 0x02, 0x77};
const Records kOtherTagsCutShortRecords = {{2, {0x66}}};
// A tag twice: the later value stays.
const Bytes kRepeatedTag = {0x02, 0x01, 0x01, 0x07, 0x01, 0x02, 0x02, 0x01, 0x03, 0xFF};
const Records kRepeatedTagRecords = {{2, {0x03}}, {7, {0x02}}, {255, {}}};

TEST(Reparse, EachParseLeavesOnlyTheRecordsOfItsOwnBlock) {
  const std::vector<Step> steps = {
      {kTwoTags, 1, kTwoTagsRecords},
      {kTwoTags, 1, kTwoTagsRecords},
      {kSameTagsNewValues, 1, kSameTagsNewValuesRecords},
      {kOtherTags, 1, kOtherTagsRecords},
      {kOtherTagsCutShort, 0, kOtherTagsCutShortRecords},
      {kOtherTags, 1, kOtherTagsRecords},
      {kRepeatedTag, 1, kRepeatedTagRecords},
      {kOtherTags, 1, kOtherTagsRecords},
      {{}, 1, {}},
      {kTwoTags, 1, kTwoTagsRecords},
      {{0x01}, 0, {}},
      {kTwoTags, 1, kTwoTagsRecords},
  };
  CMProfTagParser parser;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(Parse(parser, steps[i].block), steps[i].result) << "step " << i;
    EXPECT_EQ(RecordsOf(parser), steps[i].records) << "step " << i;
  }
}

TEST(Reparse, QueriesAnswerFromTheNewRecords) {
  CMProfTagParser parser;
  std::uint16_t size = 0;
  std::uint8_t buffer[3] = {};
  ASSERT_EQ(Parse(parser, kTwoTags), 1);
  ASSERT_EQ(parser.GetTagDataSize(1, &size), 1);
  EXPECT_EQ(size, 1);

  ASSERT_EQ(Parse(parser, kSameTagsNewValues), 1);
  ASSERT_EQ(parser.GetTagDataSize(1, &size), 1);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(parser.GetTagData(1, buffer), 1);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x11, 0x22, 0x33}));

  ASSERT_EQ(Parse(parser, kOtherTags), 1);
  EXPECT_EQ(parser.GetTagDataSize(1, &size), 0);
  EXPECT_EQ(parser.GetTagData(1, buffer), 0);

  parser.ReleaseTagData();
  EXPECT_EQ(parser.GetTagDataSize(2, &size), 0);
}

TEST(Reparse, AfterWideTagNumbersOneByteTagsStartOver) {
  CMProfTagParser parser;
  parser.SetFieldWidths(2, 1);
  ASSERT_EQ(Parse(parser, {0x00, 0x01, 0x01, 0xAB}), 1);  // tag 256
  ASSERT_EQ(RecordsOf(parser), (Records{{256, {0xAB}}}));
  parser.SetFieldWidths(1, 1);
  ASSERT_EQ(Parse(parser, {0x00, 0x01, 0xCD}), 1);
  EXPECT_EQ(RecordsOf(parser), (Records{{0, {0xCD}}}));
}

// Changes made to `tags` from outside: an insertion that did not reserve
// gets its node (no abort), an erasure leaves no query pointing at the
// record that went, and the next parse starts from what `tags` holds.
TEST(Reparse, ChangesToTagsFromOutsideAreSeen) {
  CMProfTagParser parser;
  std::uint16_t size = 0;
  ASSERT_EQ(Parse(parser, kTwoTags), 1);
  ASSERT_EQ(parser.GetTagDataSize(1, &size), 1);

  parser.tags.erase(1);
  EXPECT_EQ(parser.GetTagDataSize(1, &size), 0) << "the erased record must not be found";
  parser.tags.emplace(7, CTagInfo{});
  EXPECT_EQ(parser.GetTagDataSize(7, &size), 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(RecordsOf(parser), (Records{{2, {0xBB, 0xCC}}, {7, {}}, {255, {}}}));

  ASSERT_EQ(Parse(parser, kTwoTags), 1);
  EXPECT_EQ(RecordsOf(parser), kTwoTagsRecords);
  EXPECT_EQ(parser.GetTagDataSize(7, &size), 0);

  parser.ReleaseTagData();
  parser.tags.emplace(9, CTagInfo{});  // after a release, too
  EXPECT_EQ(parser.GetTagDataSize(9, &size), 1);
  ASSERT_EQ(Parse(parser, kOtherTags), 1);
  EXPECT_EQ(RecordsOf(parser), kOtherTagsRecords);
}

}  // namespace

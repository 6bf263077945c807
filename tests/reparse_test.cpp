// One parser parsing block after block: whatever the earlier block held,
// each parse leaves exactly the records of its own block, and the queries
// answer from them. A parse refills the records of tags seen again where
// they stand and erases the others at its end; what is left must be what
// parsing into an empty parser would leave. Code outside the library may
// change `tags` in between; the parser must follow.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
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

// Code outside the library may change `tags` in any way a std::map allows.
// Each row changes the map of a parser (and maybe of a second one) that
// have parsed; then every query must answer from what the map holds, and
// the next parse must leave exactly its own block's records, with a node
// handle the change took still held. Under the sanitizer builds, a query
// or parse that followed a stale pointer into the map fails here.
struct OutsideChange {
  const char* name;
  // Changes `parser.tags` (and maybe `other.tags`); may keep a node in
  // `held` across the queries and the next parse.
  void (*change)(CMProfTagParser& parser, CMProfTagParser& other,
                 CMProfTagParser::TagMap::node_type& held);
  Records afterwards;  // what `parser.tags` then holds
};

void PrintTo(const OutsideChange& c, std::ostream* os) { *os << c.name; }

using TagMap = CMProfTagParser::TagMap;
using NodeHandle = TagMap::node_type;

// Every query of `parser` against what its map holds.
void ExpectQueriesMatchTheMap(const CMProfTagParser& parser, const char* when) {
  const Records records = RecordsOf(parser);
  for (unsigned tag = 0; tag <= 256; ++tag) {
    const auto it = records.find(static_cast<std::uint16_t>(tag));
    std::uint16_t size = 0x7777;
    Bytes buffer(300, 0xEE);
    const int sizeAnswer = parser.GetTagDataSize(static_cast<std::uint16_t>(tag), &size);
    const int dataAnswer = parser.GetTagData(static_cast<std::uint16_t>(tag), buffer.data());
    if (it == records.end()) {
      EXPECT_EQ(sizeAnswer, 0) << when << ", tag " << tag;
      EXPECT_EQ(dataAnswer, 0) << when << ", tag " << tag;
      EXPECT_EQ(size, 0x7777) << when << ", tag " << tag;
    } else {
      EXPECT_EQ(sizeAnswer, 1) << when << ", tag " << tag;
      EXPECT_EQ(size, it->second.size()) << when << ", tag " << tag;
      EXPECT_EQ(dataAnswer, 1) << when << ", tag " << tag;
      EXPECT_EQ(Bytes(buffer.data(), buffer.data() + it->second.size()), it->second)
          << when << ", tag " << tag;
    }
  }
}

class ChangedFromOutside : public ::testing::TestWithParam<OutsideChange> {};

TEST_P(ChangedFromOutside, QueriesAndTheNextParseFollowTheMap) {
  const OutsideChange& c = GetParam();
  CMProfTagParser parser;
  CMProfTagParser other;
  NodeHandle held;
  ASSERT_EQ(Parse(parser, kTwoTags), 1);
  ASSERT_EQ(Parse(other, kOtherTags), 1);
  ExpectQueriesMatchTheMap(parser, "before");

  c.change(parser, other, held);
  EXPECT_EQ(RecordsOf(parser), c.afterwards);
  ExpectQueriesMatchTheMap(parser, "after the change");
  ExpectQueriesMatchTheMap(other, "the other parser, after the change");

  ASSERT_EQ(Parse(parser, kOtherTags), 1);
  EXPECT_EQ(RecordsOf(parser), kOtherTagsRecords);
  ExpectQueriesMatchTheMap(parser, "after the next parse");
  ASSERT_EQ(Parse(other, kTwoTags), 1);
  EXPECT_EQ(RecordsOf(other), kTwoTagsRecords);
  ExpectQueriesMatchTheMap(other, "the other parser, after its next parse");
  if (!held.empty()) {
    parser.tags.insert(std::move(held));  // back in after the parse
    ExpectQueriesMatchTheMap(parser, "after the held node came back");
  }
}

// The one-record cases: a map of size 1 whose node goes out and comes back
// in under another key, or is replaced by another node, uncompared.
const Bytes kOnlyTagFive = {0x05, 0x01, 0x55};

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFromOutside,
    ::testing::Values(
        OutsideChange{"insert",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) {
                        p.tags.emplace(7, CTagInfo{});
                      },
                      {{1, {0xAA}}, {2, {0xBB, 0xCC}}, {7, {}}, {255, {}}}},
        OutsideChange{"erase",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) { p.tags.erase(1); },
                      {{2, {0xBB, 0xCC}}, {255, {}}}},
        OutsideChange{"extract_with_the_handle_held",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle& held) {
                        held = p.tags.extract(p.tags.begin());
                      },
                      {{2, {0xBB, 0xCC}}, {255, {}}}},
        OutsideChange{"rename",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) {
                        NodeHandle node = p.tags.extract(p.tags.begin());
                        node.key() = 9;
                        p.tags.insert(std::move(node));
                      },
                      {{2, {0xBB, 0xCC}}, {9, {0xAA}}, {255, {}}}},
        OutsideChange{"rename_the_only_record",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) {
                        EXPECT_EQ(Parse(p, kOnlyTagFive), 1);
                        std::uint16_t size = 0;
                        EXPECT_EQ(p.GetTagDataSize(5, &size), 1);
                        NodeHandle node = p.tags.extract(p.tags.begin());
                        node.key() = 6;
                        p.tags.insert(std::move(node));
                      },
                      {{6, {0x55}}}},
        OutsideChange{"replace_the_only_record",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle& held) {
                        EXPECT_EQ(Parse(p, kOnlyTagFive), 1);
                        held = p.tags.extract(p.tags.begin());
                        p.tags.insert(q.tags.extract(7));
                      },
                      {{7, {0x55}}}},
        OutsideChange{"initializer_list_over_the_only_record",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) {
                        EXPECT_EQ(Parse(p, kOnlyTagFive), 1);
                        std::uint16_t size = 0;
                        EXPECT_EQ(p.GetTagDataSize(5, &size), 1);
                        p.tags = {{6, CTagInfo{}}};  // the node is reused
                      },
                      {{6, {}}}},
        OutsideChange{"node_handle_from_another_parser",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle&) {
                        p.tags.erase(1);
                        p.tags.insert(q.tags.extract(7));
                      },
                      {{2, {0xBB, 0xCC}}, {7, {0x55}}, {255, {}}}},
        OutsideChange{"copy_assignment",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle&) { p.tags = q.tags; },
                      kOtherTagsRecords},
        OutsideChange{"move_assignment",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle&) {
                        p.tags = std::move(q.tags);
                      },
                      kOtherTagsRecords},
        OutsideChange{"initializer_list_assignment",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) {
                        p.tags = {{3, CTagInfo{}}, {4, CTagInfo{}}, {5, CTagInfo{}}};
                      },
                      {{3, {}}, {4, {}}, {5, {}}}},
        OutsideChange{"swap",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle&) { p.tags.swap(q.tags); },
                      kOtherTagsRecords},
        OutsideChange{"std_swap",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle&) {
                        std::swap(p.tags, q.tags);
                      },
                      kOtherTagsRecords},
        OutsideChange{"merge_in",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle&) { p.tags.merge(q.tags); },
                      {{1, {0xAA}}, {2, {0xBB, 0xCC}}, {7, {0x55}}, {255, {}}}},
        OutsideChange{"merge_out_and_back",
                      [](CMProfTagParser& p, CMProfTagParser& q, NodeHandle&) {
                        q.tags.merge(p.tags);  // takes 1 only: q has 2 and 255
                        p.tags.merge(q.tags);  // takes 1 back and 7
                      },
                      {{1, {0xAA}}, {2, {0xBB, 0xCC}}, {7, {0x55}}, {255, {}}}},
        OutsideChange{"clear",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) { p.tags.clear(); },
                      {}},
        OutsideChange{"insert_after_release",
                      [](CMProfTagParser& p, CMProfTagParser&, NodeHandle&) {
                        p.ReleaseTagData();
                        p.tags.emplace(9, CTagInfo{});
                      },
                      {{9, {}}}}),
    [](const auto& param) { return std::string(param.param.name); });

// A copy of `tags` made elsewhere owes nothing to its parser: it may
// outlive it, and be changed after.
TEST(Reparse, ACopyOfTheMapOutlivesItsParser) {
  auto parser = std::make_unique<CMProfTagParser>();
  ASSERT_EQ(Parse(*parser, kTwoTags), 1);
  TagMap copy(parser->tags);
  parser.reset();
  EXPECT_EQ(copy.count(2), 1u);
  copy.erase(1);
  copy.emplace(9, CTagInfo{});
  EXPECT_EQ(copy.size(), 3u);
}

}  // namespace

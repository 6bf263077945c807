// Allocation failure in the parser's own copy operations, which the
// library never calls but a C++ user of CMProfTagParser may: copying a
// parser or a record throws std::bad_alloc when a buffer or node cannot be
// had, and leaks nothing. Linked with the fault-injecting seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "parser/memory_fault_injection.h"
#include "parser/tag_parser.h"

namespace {

const std::uint8_t kBlock[] = {0x01, 0x02, 0xAA, 0xBB, 0x02, 0x00, 0x03, 0x01, 0xCC, 0xFF};

// Runs `copy` with allocation N failing, for every N it reaches (counted
// from the call, after `prepare`); each failing run throws std::bad_alloc
// and leaves as many live blocks as before it.
template <class Prepare, class Copy>
unsigned EveryFailingCopy(Prepare prepare, Copy copy) {
  unsigned n = 1;
  for (;; ++n) {
    const std::int64_t before = BrindlexFaultLiveBlocks();
    bool threw = false;
    bool hit = false;
    {
      auto state = prepare();
      BrindlexFaultArm(n, 0);
      try {
        copy(state);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      hit = BrindlexFaultFailures() > 0;
      BrindlexFaultArm(0, 0);
    }
    EXPECT_EQ(threw, hit) << "N=" << n;
    EXPECT_EQ(BrindlexFaultLiveBlocks(), before) << "N=" << n << " leaked";
    if (!hit) return n;
  }
}

std::unique_ptr<CMProfTagParser> Parsed(const std::uint8_t* block, std::uint16_t size) {
  auto parser = std::make_unique<CMProfTagParser>();
  EXPECT_EQ(parser->TagParse(block, size), 1);
  return parser;
}

TEST(ParserCopyUnderFailure, ConstructionThrowsAndLeaksNothing) {
  const auto original = Parsed(kBlock, sizeof kBlock);
  const unsigned points = EveryFailingCopy([] { return 0; }, [&](int) {
    CMProfTagParser copy(*original);
    EXPECT_EQ(copy.tags.size(), original->tags.size());
  });
  EXPECT_EQ(points, 1u + 2u + 1u) << "the four nodes at once, two buffers, then a clean run";
}

TEST(ParserCopyUnderFailure, AssignmentThrowsAndLeaksNothing) {
  const auto original = Parsed(kBlock, sizeof kBlock);
  const std::uint8_t other[] = {0x09, 0x01, 0x11};
  EveryFailingCopy([&] { return Parsed(other, sizeof other); },
                   [&](std::unique_ptr<CMProfTagParser>& target) {
                     *target = *original;
                     EXPECT_EQ(target->tags.size(), original->tags.size());
                   });
}

TEST(ParserCopyUnderFailure, RecordCopyThrowsAndLeaksNothing) {
  CTagInfo record;
  CMProfTagParser parser;
  ASSERT_EQ(parser.TagParse(kBlock, sizeof kBlock), 1);
  const CTagInfo& source = parser.tags.at(1);
  const std::int64_t before = BrindlexFaultLiveBlocks();
  BrindlexFaultArm(1, 0);
  EXPECT_THROW(CTagInfo copy(source), std::bad_alloc);
  BrindlexFaultArm(1, 0);
  EXPECT_THROW(record = source, std::bad_alloc);
  BrindlexFaultArm(0, 0);
  EXPECT_EQ(record.size, 0) << "a failed assignment leaves the record as it was";
  EXPECT_EQ(BrindlexFaultLiveBlocks(), before);
}

// Two-byte tag numbers take the parser's general path, which finds or
// creates each record in the tree as it goes. Every allocation of such a
// parse fails in turn: the parse reports it, keeps a prefix of the block's
// records, each backed by its bytes, and leaks nothing.
const std::uint8_t kWideBlock[] = {0x34, 0x12, 0x02, 0x00, 0xAA, 0xBB,  // tag 0x1234: AA BB
                                   0x01, 0x00, 0x00, 0x00,              // tag 1: empty
                                   0x34, 0x12, 0x01, 0x00, 0xCC,        // tag 0x1234 again: CC
                                   0x00, 0x02, 0x01, 0x00, 0xDD};       // tag 0x0200: DD

TEST(WideTagParseUnderFailure, ReportsItKeepsAPrefixAndLeaksNothing) {
  const std::int64_t before = BrindlexFaultLiveBlocks();
  unsigned n = 1;
  {
    CMProfTagParser parser;
    parser.SetFieldWidths(2, 2);
    for (bool hit = true; hit; ++n) {
      BrindlexFaultArm(n, 1);
      const int result = parser.TagParse(kWideBlock, sizeof kWideBlock);
      hit = BrindlexFaultFailures() > 0;
      BrindlexFaultArm(0, 0);
      EXPECT_EQ(result, hit ? 0 : 1) << "N=" << n;
      for (const auto& [tag, info] : parser.tags) {
        EXPECT_EQ(info.size == 0, info.data == nullptr) << "N=" << n << " tag " << tag;
      }
      if (parser.tags.count(0x0200) != 0) {
        EXPECT_EQ(parser.tags.size(), 3u) << "N=" << n << ": the last tag came before another";
      }
      parser.ReleaseTagData();
    }
  }
  EXPECT_GT(n, 2u) << "the parse allocates";
  EXPECT_EQ(BrindlexFaultLiveBlocks(), before) << "the parser's nodes and buffers all came back";
}

// A first parse, and one after a release, obtains the index, the nodes of
// all its records and their values' buffers together, in one allocation.
TEST(FirstParse, GetsItsMemoryInOneAllocation) {
  CMProfTagParser parser;
  for (int round = 0; round < 2; ++round) {
    BrindlexFaultArm(0, 0);
    ASSERT_EQ(parser.TagParse(kBlock, sizeof kBlock), 1);
    EXPECT_EQ(BrindlexFaultAllocations(), 1u) << "round " << round;
    EXPECT_EQ(parser.tags.size(), 4u);
    EXPECT_EQ(parser.tags.at(1).data[1], 0xBB);
    parser.ReleaseTagData();
  }
}

TEST(ParserCopy, SelfAssignmentKeepsTheRecords) {
  CMProfTagParser parser;
  ASSERT_EQ(parser.TagParse(kBlock, sizeof kBlock), 1);
  CMProfTagParser& alias = parser;
  parser = alias;
  ASSERT_EQ(parser.tags.size(), 4u);
  EXPECT_EQ(parser.tags.at(1).size, 2);
  CTagInfo& record = parser.tags.at(1);
  CTagInfo& same = record;
  record = same;
  EXPECT_EQ(record.data[1], 0xBB);
}

}  // namespace

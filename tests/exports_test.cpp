// The exported functions: result codes, what they write and what they leave
// alone, per thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "brindlex.h"
#include "exported_calls.h"

namespace {

using brindlex_test::Bytes;
using brindlex_test::DataOf;
using brindlex_test::Parse;
using brindlex_test::SizeOf;

// An element is a tag byte, a length byte and that many value bytes; a lone 0xFF ends the block.
// Here tag 1 has length 2 and the value AA BB.
const Bytes kOneTag = {0x01, 0x02, 0xAA, 0xBB};
const Bytes kOneTagAndEnd = {0x01, 0x01, 0xAA, 0xFF};
// The second element, 02 01, announces one value byte, but the block stops there, so the parse
// fails after tag 1 is complete.
const Bytes kFailsAtSecond = {0x01, 0x02, 0xAA, 0xBB, 0x02, 0x01};
const Bytes kTwoTagsAndEnd = {0x01, 0x01, 0xAA, 0x02, 0x01, 0xBB, 0xFF};

// Outputs are filled with these two marks before a call. They differ from every value the tests
// expect to be written, so a stray write by a failing call shows up.
constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::uint16_t kUnwritten = 0x7777;

// Runs `body` on a thread of its own: a thread that has never parsed.
template <class Body>
void OnNewThread(Body body) {
  // Joining before returning makes the body's checks finish inside the test that started them. An
  // ASSERT in the body leaves only the body, not the test around it.
  std::thread(body).join();
}

// BRINDLEX_TEST_VERSION_WORD comes from the project's version apart from
// the header, so a header configured wrong fails here too.
TEST(Version, IsTheVersionWord) {
  EXPECT_EQ(VyrbrindlexVer(), BRINDLEX_TEST_VERSION_WORD);
  EXPECT_EQ(VyrbrindlexVer(), BRINDLEX_VERSION_WORD);
  EXPECT_EQ(BRINDLEX_FAILURE, static_cast<std::int32_t>(0x80000000u));
}

TEST(NeverParsed, EveryQueryAndReleaseFails) {
  OnNewThread([] {
    std::uint16_t size = kUnwritten;
    Bytes buffer(4, kUntouched);
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_FAILURE);
    // Tag 255 fails here only because the thread has no parser yet. Once a parse has succeeded,
    // the same query answers size 0, even without an end element.
    EXPECT_EQ(SizeOf(255, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(size, kUnwritten);
    EXPECT_EQ(DataOf(1, buffer, 4), BRINDLEX_FAILURE);
    EXPECT_EQ(DataOf(255, buffer, 4), BRINDLEX_FAILURE);
    EXPECT_EQ(buffer, Bytes(4, kUntouched));
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE);
  });
}

TEST(Parse, ResultCodes) {
  OnNewThread([] {
    EXPECT_EQ(Parse(kOneTag), BRINDLEX_SUCCESS);
    EXPECT_EQ(Parse(kFailsAtSecond), BRINDLEX_FAILURE);
    // A tag byte with no length byte after it is a failure, whereas a block of no bytes at all is
    // a success.
    EXPECT_EQ(Parse(Bytes{0x01}), BRINDLEX_FAILURE);
    EXPECT_EQ(Parse(Bytes{}), BRINDLEX_SUCCESS);
    std::uint16_t size = kUnwritten;
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_FAILURE) << "an empty block leaves no records";
  });
}

TEST(Parse, KeepsRecordsBeforeTheFailingElement) {
  OnNewThread([] {
    // The failure code does not mean that nothing was stored: tag 1 was complete before the fault
    // at tag 2 and stays readable, while tag 2 itself leaves nothing.
    ASSERT_EQ(Parse(kFailsAtSecond), BRINDLEX_FAILURE);
    std::uint16_t size = 0;
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 2);
    Bytes buffer(2, kUntouched);
    EXPECT_EQ(DataOf(1, buffer, 2), BRINDLEX_SUCCESS);
    EXPECT_EQ(buffer, (Bytes{0xAA, 0xBB}));
  });
}

TEST(Parse, NullArgumentsFailAndChangeNothing) {
  OnNewThread([] {
    // The size says four bytes but the block pointer is null, so the call must be refused before
    // anything is read or created.
    const std::uint16_t four = 4;
    EXPECT_EQ(VyrTagParse(nullptr, &four), BRINDLEX_FAILURE);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE) << "a refused parse creates no parser";

    ASSERT_EQ(Parse(kOneTag), BRINDLEX_SUCCESS);
    // This block would replace tag 1 by a one-byte value, so the size of 2 checked below proves
    // that the refused calls did not start parsing.
    EXPECT_EQ(VyrTagParse(kTwoTagsAndEnd.data(), nullptr), BRINDLEX_FAILURE);
    EXPECT_EQ(VyrTagParse(nullptr, &four), BRINDLEX_FAILURE);
    std::uint16_t size = 0;
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_SUCCESS) << "earlier records must survive";
    EXPECT_EQ(size, 2);

    // A null block is accepted when its size is 0. It counts as an empty block, so it succeeds and
    // discards the records that the refused calls left alone.
    const std::uint16_t zero = 0;
    EXPECT_EQ(VyrTagParse(nullptr, &zero), BRINDLEX_SUCCESS);
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_FAILURE);
  });
}

TEST(SizeQuery, ReportsSizeAndTag255Rule) {
  OnNewThread([] {
    ASSERT_EQ(Parse(kOneTag), BRINDLEX_SUCCESS);
    std::uint16_t size = kUnwritten;
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 2);
    size = kUnwritten;
    EXPECT_EQ(SizeOf(255, &size), BRINDLEX_SUCCESS) << "255 answers 0 without an end element";
    EXPECT_EQ(size, 0);
    size = kUnwritten;
    EXPECT_EQ(SizeOf(2, &size), BRINDLEX_FAILURE);
    // The special answer belongs to 255 alone. Tag 256 has no record and fails like tag 2, and
    // neither call writes to the size.
    EXPECT_EQ(SizeOf(256, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(size, kUnwritten);
    EXPECT_EQ(SizeOf(1, nullptr), BRINDLEX_FAILURE);
    EXPECT_EQ(SizeOf(255, nullptr), BRINDLEX_FAILURE);
    EXPECT_EQ(VyrGetTagDataSize(nullptr, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(size, kUnwritten);
  });
}

TEST(DataQuery, CapacityRule) {
  OnNewThread([] {
    ASSERT_EQ(Parse(kOneTag), BRINDLEX_SUCCESS);
    Bytes buffer(3, kUntouched);
    // Capacity 1 is too small for the two-byte value. The call fails as a whole and does not copy
    // the one byte that would fit.
    EXPECT_EQ(DataOf(1, buffer, 1), BRINDLEX_FAILURE);
    EXPECT_EQ(buffer, Bytes(3, kUntouched));
    EXPECT_EQ(DataOf(1, buffer, 2), BRINDLEX_SUCCESS);
    EXPECT_EQ(buffer, (Bytes{0xAA, 0xBB, kUntouched}));
    buffer.assign(3, kUntouched);
    EXPECT_EQ(DataOf(1, buffer, 3), BRINDLEX_SUCCESS);
    EXPECT_EQ(buffer, (Bytes{0xAA, 0xBB, kUntouched})) << "copies the size, not the capacity";
    EXPECT_EQ(DataOf(2, buffer, 3), BRINDLEX_FAILURE);
  });
}

TEST(DataQuery, Tag255OnlyAfterAnEndElement) {
  OnNewThread([] {
    Bytes buffer(1, kUntouched);
    ASSERT_EQ(Parse(kOneTag), BRINDLEX_SUCCESS);
    // The size query answers 0 for tag 255 with or without an end element, so only the data query
    // tells the two apart. Capacity 0 is enough because the end record has no bytes.
    EXPECT_EQ(DataOf(255, buffer, 0), BRINDLEX_FAILURE);
    ASSERT_EQ(Parse(kOneTagAndEnd), BRINDLEX_SUCCESS);
    EXPECT_EQ(DataOf(255, buffer, 0), BRINDLEX_SUCCESS);
    EXPECT_EQ(buffer, Bytes(1, kUntouched));
  });
}

TEST(DataQuery, NullArguments) {
  OnNewThread([] {
    // Tag 1 has an empty value and tag 2 holds the single byte CC. The temporary block is gone
    // after this statement, so the last query must read from the parser's own copy.
    ASSERT_EQ(Parse(Bytes{0x01, 0x00, 0x02, 0x01, 0xCC}), BRINDLEX_SUCCESS);
    // This variable serves below both as tag 1 and as a capacity of one byte.
    const std::uint16_t one = 1;
    const std::uint16_t two = 2;
    std::uint8_t byte = kUntouched;
    EXPECT_EQ(VyrGetTagData(&one, nullptr, &one), BRINDLEX_SUCCESS) << "size 0 needs no buffer";
    EXPECT_EQ(VyrGetTagData(&two, nullptr, &one), BRINDLEX_FAILURE);
    EXPECT_EQ(VyrGetTagData(nullptr, &byte, &one), BRINDLEX_FAILURE);
    EXPECT_EQ(VyrGetTagData(&two, &byte, nullptr), BRINDLEX_FAILURE);
    EXPECT_EQ(byte, kUntouched);
    EXPECT_EQ(VyrGetTagData(&two, &byte, &one), BRINDLEX_SUCCESS);
    EXPECT_EQ(byte, 0xCC);
  });
}

TEST(Release, DiscardsRecordsKeepsTheEntry) {
  OnNewThread([] {
    ASSERT_EQ(Parse(kTwoTagsAndEnd), BRINDLEX_SUCCESS);
    // After the release the thread is not back in the never-parsed state: the parser remains, so
    // the size of 255 is still 0 and a second release succeeds. The end record is gone, so the
    // data query for 255 fails.
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_SUCCESS);
    std::uint16_t size = kUnwritten;
    Bytes buffer(2, kUntouched);
    EXPECT_EQ(SizeOf(1, &size), BRINDLEX_FAILURE);
    EXPECT_EQ(DataOf(1, buffer, 2), BRINDLEX_FAILURE);
    EXPECT_EQ(DataOf(255, buffer, 2), BRINDLEX_FAILURE);
    EXPECT_EQ(SizeOf(255, &size), BRINDLEX_SUCCESS);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_SUCCESS);
    EXPECT_EQ(buffer, Bytes(2, kUntouched));
  });
}

TEST(Threads, EachSeesItsOwnRecordsAndNothingOutlivesAParse) {
  // This thread ends before the others start, and its id may be given out again. Its value 0x11 is
  // outside 1 to 8, so a leftover record could not pass for one of theirs.
  OnNewThread([] { ASSERT_EQ(Parse(Bytes{0x01, 0x01, 0x11}), BRINDLEX_SUCCESS); });
  std::vector<std::thread> threads;
  for (std::uint8_t n = 1; n <= 8; ++n) {
    // The number is captured by value because the loop changes it while the threads run.
    threads.emplace_back([n] {
      const Bytes block = {0x01, 0x01, n, 0x02, 0x02, n, n};
      ASSERT_EQ(Parse(block), BRINDLEX_SUCCESS);
      // Repeating the queries gives the threads time to overlap, so that records shared between
      // them would show as another thread's number.
      for (int round = 0; round < 200; ++round) {
        std::uint16_t size = 0;
        Bytes buffer(2, 0);
        ASSERT_EQ(SizeOf(2, &size), BRINDLEX_SUCCESS);
        ASSERT_EQ(size, 2);
        ASSERT_EQ(DataOf(2, buffer, 2), BRINDLEX_SUCCESS);
        ASSERT_EQ(buffer, (Bytes{n, n}));
        ASSERT_EQ(DataOf(1, buffer, 2), BRINDLEX_SUCCESS);
        ASSERT_EQ(buffer[0], n);
      }
    });
  }
  // Joining only after all have started lets them run side by side; joining inside the loop would
  // run them one after another.
  for (auto& thread : threads) thread.join();
}

}  // namespace

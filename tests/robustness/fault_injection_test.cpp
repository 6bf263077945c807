// Allocation failure, from C++: the library built with an allocation seam
// that fails the Nth allocation (transient: only it; persistent: it and
// every later one), for every N a run reaches, until a run hits no failure.
// Each run must report failure exactly when an allocation failed, leak no
// block, and leave records that a prefix of the block's elements explains.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "block_model.h"
#include "brindlex.h"
#include "exported_calls.h"
#include "parser/memory_fault_injection.h"

namespace {

using brindlex_model::BlockModel;
using brindlex_model::Bytes;
using brindlex_test::Parse;
using Records = std::map<std::uint16_t, Bytes>;

struct Element {
  std::uint16_t tag;
  Bytes value;
};

Bytes Encode(const std::vector<Element>& elements, bool endTag) {
  Bytes block;
  for (const Element& element : elements) {
    block.push_back(static_cast<std::uint8_t>(element.tag));
    block.push_back(static_cast<std::uint8_t>(element.value.size()));
    block.insert(block.end(), element.value.begin(), element.value.end());
  }
  if (endTag) block.push_back(0xFF);
  return block;
}

// `count` distinct tags in a scattered order, values of 0 to 12 bytes
// marked with `salt`, then `repeats` of earlier tags with new values.
std::vector<Element> ManyTags(unsigned count, unsigned repeats, std::uint8_t salt) {
  std::vector<Element> elements;
  for (unsigned i = 0; i < count; ++i) {
    const auto tag = static_cast<std::uint16_t>((i * 97u + salt) % 255u);
    Bytes value;
    for (std::size_t j = 0; j < (i * 7u) % 13u; ++j)
      value.push_back(static_cast<std::uint8_t>(tag ^ salt ^ j));
    elements.push_back({tag, value});
  }
  for (unsigned i = 0; i < repeats; ++i) {
    Element repeat = elements[(i * 13u) % count];
    repeat.value.push_back(static_cast<std::uint8_t>(0xA0 + i));
    elements.push_back(repeat);
  }
  return elements;
}

// A block and the records each prefix of its elements leaves behind.
struct Fixture {
  Fixture(std::vector<Element> elements, bool endTag)
      : block(Encode(elements, endTag)) {
    // Every element stored but not the end record is a prefix too.
    for (std::size_t k = 0; k <= elements.size(); ++k) {
      std::vector<Element> prefix(elements.begin(), elements.begin() + static_cast<long>(k));
      const Bytes bytes = Encode(prefix, false);
      BlockModel model;
      model.Parse(bytes.data(), bytes.size(), 1, 1);
      prefixes.push_back(model.records);
    }
    if (endTag) {
      BlockModel model;
      model.Parse(block.data(), block.size(), 1, 1);
      prefixes.push_back(model.records);
    }
  }
  const Records& Full() const { return prefixes.back(); }
  bool IsPrefix(const Records& records) const {
    for (const Records& prefix : prefixes)
      if (prefix == records) return true;
    return false;
  }

  Bytes block;
  std::vector<Records> prefixes;
};

// The calling thread's records as the queries report them. Every size
// must be backed by that many bytes: each value is copied into a buffer of
// exactly its size, and one byte less must be refused.
Records Observe() {
  Records records;
  for (unsigned t = 0; t < 256; ++t) {
    const auto tag = static_cast<std::uint16_t>(t);
    std::uint16_t size = 0;
    if (VyrGetTagDataSize(&tag, &size) != BRINDLEX_SUCCESS) continue;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    if (VyrGetTagData(&tag, buffer.get(), &size) != BRINDLEX_SUCCESS) {
      EXPECT_EQ(tag, BRINDLEX_END_TAG) << "a size query answered for tag " << t << ", data did not";
      continue;
    }
    if (size > 0) {
      const auto less = static_cast<std::uint16_t>(size - 1);
      EXPECT_EQ(VyrGetTagData(&tag, buffer.get(), &less), BRINDLEX_FAILURE);
    }
    records[tag] = Bytes(buffer.get(), buffer.get() + size);
  }
  return records;
}

enum class Mode { kTransient, kPersistent };

const char* Name(Mode mode) { return mode == Mode::kTransient ? "transient" : "persistent"; }

void PrintTo(Mode mode, std::ostream* out) { *out << Name(mode); }

// One faulty parse on the calling thread: fail allocation `failAt`, check
// the result code, the records left and that queries allocate nothing.
// True when the run hit no failure (N went past the last allocation).
bool FaultyParse(const Fixture& fixture, std::uint64_t failAt, Mode mode) {
  BrindlexFaultArm(failAt, mode == Mode::kPersistent);
  const std::int32_t result = Parse(fixture.block);
  const std::uint64_t allocations = BrindlexFaultAllocations();
  const bool hit = BrindlexFaultFailures() > 0;
  const Records records = Observe();
  EXPECT_EQ(BrindlexFaultAllocations(), allocations) << "queries must not allocate";
  BrindlexFaultArm(0, 0);
  EXPECT_EQ(result, hit ? BRINDLEX_FAILURE : BRINDLEX_SUCCESS) << Name(mode) << " N=" << failAt;
  if (hit) {
    EXPECT_TRUE(fixture.IsPrefix(records)) << Name(mode) << " N=" << failAt
                                           << ": records no prefix of the block explains";
  } else {
    EXPECT_EQ(records, fixture.Full());
  }
  return !hit;
}

// A clean parse and a release: the thread's parser back to holding
// nothing but itself.
void Settle(const Fixture& fixture) {
  BrindlexFaultArm(0, 0);
  ASSERT_EQ(Parse(fixture.block), BRINDLEX_SUCCESS);
  ASSERT_EQ(Observe(), fixture.Full());
  ASSERT_EQ(VyrReleaseTagData(), BRINDLEX_SUCCESS);
}

constexpr std::uint64_t kGiveUp = 100000;  // far above any parse's allocations

// On the calling thread: fails allocation N = 1, 2, ... of `fixture`'s
// parse, each run after `before` (false stops), until a run hits no
// failure; after every run the thread must hold exactly the blocks it held
// before the first. Returns the N of the clean run.
template <class Before>
std::uint64_t FailEveryAllocation(const Fixture& fixture, Mode mode, const char* what,
                                  Before before) {
  Settle(fixture);
  const std::int64_t settled = BrindlexFaultLiveBlocks();
  std::uint64_t failAt = 1;
  for (; failAt < kGiveUp; ++failAt) {
    if (!before()) break;
    const bool clean = FaultyParse(fixture, failAt, mode);
    Settle(fixture);
    const std::int64_t live = BrindlexFaultLiveBlocks();
    EXPECT_EQ(live, settled) << Name(mode) << " N=" << failAt << " leaked";
    if (clean || live != settled) break;
  }
  std::printf("%s, %s: %llu allocation points\n", what, Name(mode),
              static_cast<unsigned long long>(failAt));
  return failAt;
}

// Runs `body` on a new thread and leaves that thread parked until the end
// of the test, so that no later thread is handed its id (and its entry):
// each really is a thread's first parse.
class ParkedThreads {
 public:
  template <class Body>
  void Run(Body body) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool done = false;
    threads_.emplace_back([this, body, &done] {
      body();
      std::unique_lock<std::mutex> inner(mutex_);
      done = true;
      changed_.notify_all();
      changed_.wait(inner, [this] { return released_; });
    });
    changed_.wait(lock, [&done] { return done; });
  }
  ~ParkedThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::vector<std::thread> threads_;
};

class FaultInjection : public ::testing::TestWithParam<Mode> {};

// A large block: 230 distinct tags, 24 repeats, the end tag.
TEST_P(FaultInjection, ParseOfAManyTagBlock) {
  const Fixture fixture(ManyTags(230, 24, 3), true);
  std::thread([&] {
    const std::uint64_t failAt =
        FailEveryAllocation(fixture, GetParam(), "many-tag parse", [] { return true; });
    // After a release: one run for the index and every tag's node and last
    // value (the 24 repeats, each a byte longer than its tag's first value,
    // need nothing more), then the clean run.
    EXPECT_EQ(failAt, 1u + 1u);
  }).join();
}

// A thread's first parse: allocation 1 is its registry entry.
TEST_P(FaultInjection, FirstParseOfAThread) {
  const Fixture fixture(ManyTags(40, 6, 11), true);
  ParkedThreads parked;
  std::uint64_t failAt = 1;
  for (bool clean = false; !clean && failAt < kGiveUp; ++failAt) {
    const std::int64_t before = BrindlexFaultLiveBlocks();
    parked.Run([&] {
      ASSERT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE) << "a new thread has no entry";
      clean = FaultyParse(fixture, failAt, GetParam());
      if (failAt == 1 && !clean) {
        EXPECT_EQ(VyrReleaseTagData(), BRINDLEX_FAILURE) << "the failed entry must not exist";
      }
      Settle(fixture);
    });
    // What a thread keeps for good once it released: its entry alone.
    ASSERT_EQ(BrindlexFaultLiveBlocks(), before + 1)
        << Name(GetParam()) << " N=" << failAt << " leaked";
  }
  std::printf("first parse of a thread, %s: %llu allocation points\n", Name(GetParam()),
              static_cast<unsigned long long>(failAt - 1));
}

// A re-parse over the records of an earlier parse, with more distinct tags
// than the earlier one (so some nodes are new) and other values.
TEST_P(FaultInjection, ReparseOverExistingRecords) {
  const Fixture earlier(ManyTags(120, 10, 5), false);
  const Fixture later(ManyTags(150, 30, 9), true);
  std::thread([&] {
    FailEveryAllocation(later, GetParam(), "re-parse over records", [&] {
      const bool parsed = Parse(earlier.block) == BRINDLEX_SUCCESS;
      EXPECT_TRUE(parsed) << "the earlier block must parse";
      return parsed;
    });
  }).join();
}

// A re-parse of a block of the same shape (the same tags in the same order
// with values of the same lengths, repeated tags included) stores every
// value where the last one was: not one allocation. (An empty value leaves
// its record no buffer, so a tag given again after an empty value of its
// own needs a new one; this block has no empty values.)
TEST(ValueMemory, ReparseOfTheSameShapeAllocatesNothing) {
  std::vector<Element> elements = ManyTags(230, 24, 3);
  for (Element& element : elements)
    if (element.value.empty()) element.value.push_back(0x5A);
  const Fixture first(elements, true);
  for (Element& element : elements)
    for (std::uint8_t& byte : element.value) byte = static_cast<std::uint8_t>(~byte);
  const Fixture second(elements, true);
  std::thread([&] {
    BrindlexFaultArm(0, 0);
    ASSERT_EQ(Parse(first.block), BRINDLEX_SUCCESS);
    for (const Fixture* fixture : {&second, &first, &second}) {
      const std::uint64_t before = BrindlexFaultAllocations();
      ASSERT_EQ(Parse(fixture->block), BRINDLEX_SUCCESS);
      EXPECT_EQ(BrindlexFaultAllocations(), before);
      EXPECT_EQ(Observe(), fixture->Full());
    }
    ASSERT_EQ(VyrReleaseTagData(), BRINDLEX_SUCCESS);
  }).join();
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultInjection, ::testing::Values(Mode::kTransient, Mode::kPersistent),
                         [](const ::testing::TestParamInfo<Mode>& param) {
                           return std::string(Name(param.param));
                         });

}  // namespace

// Many threads at once, for ThreadSanitizer: each worker parses blocks of
// its own, asks sizes and bytes and releases, in an order drawn from its
// own seed, and checks every answer against its own model, so that seeing
// another thread's records fails. Workers are started and joined while
// others run, so the registry grows under load. Threads that never parse
// run the whole time and must always be refused. Bounded by operation
// counts; nothing here measures time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "block_model.h"
#include "brindlex.h"
#include "exported_calls.h"

namespace {

using brindlex_model::BlockModel;
using brindlex_model::Bytes;
using brindlex_test::Parse;
using brindlex_test::SizeOf;

constexpr unsigned kWorkers = 96;
constexpr unsigned kAliveAtOnce = 16;
constexpr unsigned kOperations = 20000;
constexpr unsigned kBystanders = 3;
constexpr unsigned kBlocksPerWorker = 4;

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % bound;
  }

 private:
  std::uint32_t state_;
};

// Block `index` of worker `worker`: a few tags whose values carry the
// worker's number, some blocks cut short so that the parse fails part-way.
Bytes WorkerBlock(unsigned worker, unsigned index) {
  Bytes block;
  const unsigned tags = 3 + (worker + index) % 9;
  for (unsigned i = 0; i < tags; ++i) {
    block.push_back(static_cast<std::uint8_t>((worker * 31u + index * 7u + i * 13u) % 255u));
    const unsigned length = (worker + i * 3u + index) % 12u;
    block.push_back(static_cast<std::uint8_t>(length));
    for (unsigned j = 0; j < length; ++j)
      block.push_back(static_cast<std::uint8_t>(j == 0 ? worker : index * 16u + j));
  }
  if (index % 2 == 0) block.push_back(0xFF);
  if (index == 3) block.resize(block.size() - 2);  // the last element runs past the end
  return block;
}

struct Outcome {
  std::atomic<unsigned> mismatches{0};
  std::atomic<unsigned long> operations{0};
};

void Work(unsigned worker, Outcome& outcome) {
  Random random(worker);
  std::vector<Bytes> blocks;
  for (unsigned i = 0; i < kBlocksPerWorker; ++i) blocks.push_back(WorkerBlock(worker, i));
  BlockModel model;
  unsigned mismatches = 0;
  auto expect = [&mismatches](bool ok) { mismatches += ok ? 0 : 1; };
  auto pickTag = [&]() -> std::uint16_t {
    if (model.records.empty() || random.Next(4) == 0) return static_cast<std::uint16_t>(random.Next(256));
    auto it = model.records.begin();
    for (std::uint32_t i = random.Next(static_cast<std::uint32_t>(model.records.size())); i > 0; --i) ++it;
    return it->first;
  };

  for (unsigned op = 0; op < kOperations; ++op) {
    // The first operation parses: a new thread may have been handed the id
    // (and the records) of one that ended.
    const std::uint32_t choice = op == 0 ? 0 : random.Next(10);
    if (choice < 2) {
      const Bytes& block = blocks[random.Next(kBlocksPerWorker)];
      const bool ok = model.Parse(block.data(), block.size(), 1, 1);
      expect(Parse(block) == (ok ? BRINDLEX_SUCCESS : BRINDLEX_FAILURE));
    } else if (choice < 5) {
      const std::uint16_t tag = pickTag();
      std::uint16_t size = 0xFFFF;
      const std::int32_t result = SizeOf(tag, &size);
      auto it = model.records.find(tag);
      if (tag == BRINDLEX_END_TAG) {
        expect(result == BRINDLEX_SUCCESS && size == 0);
      } else if (it == model.records.end()) {
        expect(result == BRINDLEX_FAILURE && size == 0xFFFF);
      } else {
        expect(result == BRINDLEX_SUCCESS && size == it->second.size());
      }
    } else if (choice < 9) {
      const std::uint16_t tag = pickTag();
      auto it = model.records.find(tag);
      const std::uint16_t capacity =
          it == model.records.end() ? 4 : static_cast<std::uint16_t>(it->second.size());
      std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
      for (std::uint16_t i = 0; i < capacity; ++i) buffer[i] = 0xEE;
      const std::int32_t result = VyrGetTagData(&tag, buffer.get(), &capacity);
      if (it == model.records.end()) {
        expect(result == BRINDLEX_FAILURE);
        for (std::uint16_t i = 0; i < capacity; ++i) expect(buffer[i] == 0xEE);
      } else {
        expect(result == BRINDLEX_SUCCESS);
        expect(Bytes(buffer.get(), buffer.get() + capacity) == it->second);
      }
    } else {
      expect(VyrReleaseTagData() == BRINDLEX_SUCCESS);
      model.Release();
    }
  }
  outcome.mismatches += mismatches;
  outcome.operations += kOperations;
}

// A thread that never parses: every query and release is refused, however
// busy the others are.
void StandBy(const std::atomic<bool>& workersDone, Outcome& outcome) {
  unsigned long rounds = 0;
  unsigned mismatches = 0;
  while (!workersDone.load() || rounds < 500) {
    for (std::uint16_t tag : {std::uint16_t{1}, std::uint16_t{255}}) {
      std::uint16_t size = 0x7777;
      std::uint8_t byte = 0xEE;
      const std::uint16_t capacity = 1;
      mismatches += SizeOf(tag, &size) == BRINDLEX_FAILURE && size == 0x7777 ? 0 : 1;
      mismatches += VyrGetTagData(&tag, &byte, &capacity) == BRINDLEX_FAILURE && byte == 0xEE ? 0 : 1;
    }
    mismatches += VyrReleaseTagData() == BRINDLEX_FAILURE ? 0 : 1;
    ++rounds;
    std::this_thread::yield();
  }
  outcome.mismatches += mismatches;
  outcome.operations += rounds * 5;
}

TEST(Stress, ThreadsOnlyEverSeeTheirOwnRecords) {
  Outcome outcome;
  std::atomic<bool> workersDone{false};
  // Bystanders start first, before any thread has ended, so that none of
  // them can be handed the id of a thread that parsed.
  std::vector<std::thread> bystanders;
  for (unsigned i = 0; i < kBystanders; ++i)
    bystanders.emplace_back(StandBy, std::cref(workersDone), std::ref(outcome));

  std::vector<std::thread> workers;
  for (unsigned w = 0; w < kWorkers; ++w) {
    workers.emplace_back(Work, w, std::ref(outcome));
    if (w >= kAliveAtOnce) workers[w - kAliveAtOnce].join();  // one ends as another starts
  }
  for (unsigned w = kWorkers - kAliveAtOnce; w < kWorkers; ++w) workers[w].join();
  workersDone = true;
  for (std::thread& bystander : bystanders) bystander.join();

  EXPECT_EQ(outcome.mismatches.load(), 0u);
  std::printf("stress: %u workers x %u operations, %u bystanders, %lu calls in all\n", kWorkers,
              kOperations, kBystanders, outcome.operations.load());
}

}  // namespace

// A process that forks. The child starts with an empty registry of its own:
// its thread has never parsed there, whatever its parent's threads did, and
// nothing it inherited (the registry's lock held, a parser half-way through
// a change) can get in its way, on the way out either.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "brindlex.h"
#include "exported_calls.h"

namespace {

using brindlex_test::Bytes;
using brindlex_test::DataOf;
using brindlex_test::Parse;
using brindlex_test::SizeOf;

const Bytes kParentBlock = {0x05, 0x02, 0xAA, 0xBB, 0xFF};
const Bytes kChildBlock = {0x05, 0x01, 0xCC};

// What the child checks, one bit per check that went wrong; its exit code.
enum ChildFault {
  kSawParentSize = 1 << 0,
  kSawParentData = 1 << 1,
  kSawParentEndTag = 1 << 2,
  kReleasedParentRecords = 1 << 3,
  kOwnParseFailed = 1 << 4,
  kOwnValueWrong = 1 << 5,
  kForkFailed = 1 << 6,
  kGrandchildNotEnded = 1 << 7,
};

int ChildChecks() {
  int faults = 0;
  std::uint16_t size = 0x7777;
  std::uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  if (SizeOf(5, &size) != BRINDLEX_FAILURE || size != 0x7777) faults |= kSawParentSize;
  if (DataOf(5, buffer, sizeof buffer) != BRINDLEX_FAILURE || buffer[0] != 0xEE)
    faults |= kSawParentData;
  if (SizeOf(BRINDLEX_END_TAG, &size) != BRINDLEX_FAILURE) faults |= kSawParentEndTag;
  if (VyrReleaseTagData() != BRINDLEX_FAILURE) faults |= kReleasedParentRecords;

  if (Parse(kChildBlock) != BRINDLEX_SUCCESS) faults |= kOwnParseFailed;
  if (SizeOf(5, &size) != BRINDLEX_SUCCESS || size != 1 ||
      DataOf(5, buffer, sizeof buffer) != BRINDLEX_SUCCESS || buffer[0] != 0xCC)
    faults |= kOwnValueWrong;
  return faults;
}

// This toolchain's sanitizer runtimes are not fork-safe: a child that
// allocates can wait for ever, about once in a few hundred forks, on a lock
// of the runtime that one of the parent's other threads held at the fork,
// whatever the library does. (The C library's own allocator holds its
// locks across a fork.)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_WHERE_THE_ALLOCATOR_IS_NOT_FORK_SAFE() \
  GTEST_SKIP() << "the sanitizer's runtime does not survive a fork amid allocations"
#else
#define SKIP_WHERE_THE_ALLOCATOR_IS_NOT_FORK_SAFE() static_cast<void>(0)
#endif

// Waits for `child`; false when it has not ended after `patience` (it is
// then killed).
bool Reap(pid_t child, int* status, std::chrono::seconds patience) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (waitpid(child, status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGKILL);
  waitpid(child, status, 0);
  return false;
}

TEST(Fork, TheChildHasNoParserOfItsParentsThread) {
  ASSERT_EQ(Parse(kParentBlock), BRINDLEX_SUCCESS);
  std::uint16_t size = 0;
  ASSERT_EQ(SizeOf(5, &size), BRINDLEX_SUCCESS);  // the parent's thread now remembers its parser
  ASSERT_EQ(size, 2);

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  // exit(), not _exit(), so that a coverage build writes the child's profile.
  if (child == 0) std::exit(ChildChecks());

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "faults seen in the child (bits of ChildFault)";

  // The parent keeps its own records whatever the child did.
  std::uint8_t buffer[2] = {};
  EXPECT_EQ(SizeOf(5, &size), BRINDLEX_SUCCESS);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(DataOf(5, buffer, sizeof buffer), BRINDLEX_SUCCESS);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[1], 0xBB);
}

// A child that forks again: the grandchild starts empty too, sees none of
// the child's records, and the registries of the parent and of the child
// stay as they were, reachable, in the grandchild. Run under valgrind's
// memcheck (the valgrind preset), whose leak check at each process's exit
// fails the generation that lost one: its exit code is then memcheck's
// error code, 1.
int GrandchildChecks() {
  int faults = 0;
  std::uint16_t size = 0x7777;
  if (SizeOf(5, &size) != BRINDLEX_FAILURE || size != 0x7777) faults |= kSawParentSize;
  if (VyrReleaseTagData() != BRINDLEX_FAILURE) faults |= kReleasedParentRecords;
  const Bytes ownBlock = {0x05, 0x01, 0xDD};
  std::uint8_t buffer[1] = {};
  if (Parse(ownBlock) != BRINDLEX_SUCCESS) faults |= kOwnParseFailed;
  if (DataOf(5, buffer, sizeof buffer) != BRINDLEX_SUCCESS || buffer[0] != 0xDD) faults |= kOwnValueWrong;
  return faults;
}

int ChildThatForksAgain() {
  int faults = ChildChecks();
  const pid_t grandchild = fork();
  if (grandchild == -1) return kForkFailed;
  if (grandchild == 0) std::exit(GrandchildChecks());
  int status = 0;
  if (waitpid(grandchild, &status, 0) != grandchild || !WIFEXITED(status)) return kGrandchildNotEnded;
  faults |= WEXITSTATUS(status);
  // The child's own records, whatever the grandchild did.
  std::uint8_t buffer[1] = {};
  if (DataOf(5, buffer, sizeof buffer) != BRINDLEX_SUCCESS || buffer[0] != 0xCC) faults |= kOwnValueWrong;
  return faults;
}

TEST(Fork, EveryGenerationStartsEmptyAndKeepsWhatItInherited) {
  ASSERT_EQ(Parse(kParentBlock), BRINDLEX_SUCCESS);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) std::exit(ChildThatForksAgain());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "faults seen in the child or the grandchild";
  std::uint16_t size = 0;
  EXPECT_EQ(SizeOf(5, &size), BRINDLEX_SUCCESS);
  EXPECT_EQ(size, 2);
}

// Other threads keep creating registry entries (each takes the registry's
// lock) while this one forks again and again; every child must be able to
// parse. A child that inherited the lock held would hang instead.
TEST(Fork, AChildNeverInheritsTheRegistryLockTaken) {
  SKIP_WHERE_THE_ALLOCATOR_IS_NOT_FORK_SAFE();
  std::atomic<bool> stop{false};
  std::vector<std::thread> churners;
  for (int i = 0; i < 4; ++i) {
    churners.emplace_back([&stop] {
      while (!stop.load()) std::thread([] { Parse(kChildBlock); }).join();
    });
  }
  int hung = 0;
  int failed = 0;
  for (int round = 0; round < 200; ++round) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(Parse(kChildBlock) == BRINDLEX_SUCCESS ? 0 : 1);
    int status = 0;
    if (!Reap(child, &status, std::chrono::seconds(10))) {
      ++hung;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  stop.store(true);
  for (auto& churner : churners) churner.join();
  EXPECT_EQ(hung, 0) << "children that hung on the registry's lock";
  EXPECT_EQ(failed, 0) << "children whose parse failed";
}

// Threads of the parent keep parsing, querying and releasing while it
// forks; any of them may be half-way through changing its parser at the
// instant of a fork. Each child parses, checks its answer and exits through
// exit(), which runs the library's exit handling: none may crash.
TEST(Fork, ChildrenExitCleanlyWhileTheParentsThreadsParse) {
  SKIP_WHERE_THE_ALLOCATOR_IS_NOT_FORK_SAFE();
  static const std::uint8_t kBlock[] = {0x01, 0x02, 0xAA, 0xBB, 0x02, 0x01, 0xCC};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i) {
    workers.emplace_back([&stop] {
      const std::uint16_t length = sizeof kBlock;
      std::uint16_t size = 0;
      while (!stop.load()) {
        VyrTagParse(kBlock, &length);
        SizeOf(1, &size);
        VyrReleaseTagData();
      }
    });
  }
  constexpr int kChildren = 1000;
  int crashed = 0;
  int faulty = 0;
  int hung = 0;
  for (int round = 0; round < kChildren; ++round) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) std::exit(ChildChecks());
    int status = 0;
    if (!Reap(child, &status, std::chrono::seconds(10))) {
      ++hung;
    } else if (WIFSIGNALED(status)) {
      ++crashed;
    } else if (WEXITSTATUS(status) != 0) {
      ++faulty;
    }
  }
  stop.store(true);
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(crashed, 0) << "children ended by a signal, of " << kChildren;
  EXPECT_EQ(faulty, 0) << "children that saw a fault (bits of ChildFault), of " << kChildren;
  EXPECT_EQ(hung, 0);
}

}  // namespace

// Many load-parse-unload cycles with dlopen, with threads that parsed in
// one cycle still alive in the next: every reload starts with an empty
// registry (for new threads and for those that parsed before the unload),
// and the parsers of the last cycle are gone. Run under LeakSanitizer or
// valgrind, whatever a cycle left behind is reported as a leak.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "loaded_library.h"

#ifndef BRINDLEX_LIBRARY_PATH
#error "BRINDLEX_LIBRARY_PATH must name the shared library"
#endif

namespace {

constexpr int kCycles = 40;
constexpr unsigned kResidents = 4;     // threads alive across every reload
constexpr unsigned kShortLived = 3;    // threads of one cycle only

using brindlex_test::LoadedLibrary;

bool IsLoaded() { return LoadedLibrary::IsLoaded(BRINDLEX_LIBRARY_PATH); }

// The calling thread has no entry in the registry of `lib`.
void ExpectNoEntry(const LoadedLibrary& lib, const char* who, int cycle) {
  const std::uint16_t tag = 255;
  std::uint16_t size = 0x7777;
  EXPECT_EQ(lib.size(&tag, &size), BRINDLEX_FAILURE) << who << ", cycle " << cycle << ": stale entry";
  EXPECT_EQ(size, 0x7777);
  EXPECT_EQ(lib.release(), BRINDLEX_FAILURE) << who << ", cycle " << cycle;
}

// Parses a block whose one value names the thread and the cycle, and
// reads it back.
void ParseAndCheck(const LoadedLibrary& lib, std::uint8_t who, int cycle) {
  const std::uint8_t block[] = {0x07, 0x02, who, static_cast<std::uint8_t>(cycle), 0xFF};
  const std::uint16_t length = sizeof block;
  ASSERT_EQ(lib.parse(block, &length), BRINDLEX_SUCCESS);
  const std::uint16_t tag = 7;
  const std::uint16_t capacity = 2;
  std::uint8_t value[2] = {0, 0};
  ASSERT_EQ(lib.data(&tag, value, &capacity), BRINDLEX_SUCCESS);
  EXPECT_EQ(value[0], who);
  EXPECT_EQ(value[1], static_cast<std::uint8_t>(cycle));
}

// A thread that lives through every cycle and runs what it is handed.
class Resident {
 public:
  Resident() : thread_([this] { Loop(); }) {}
  ~Resident() {
    Run(nullptr);
    thread_.join();
  }
  // Runs `task` on this thread and waits for it; null ends the thread.
  void Run(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = std::move(task);
    pending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !pending_; });
  }

 private:
  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return pending_; });
      std::function<void()> task = std::move(task_);
      if (task) task();
      pending_ = false;
      changed_.notify_all();
      if (!task) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool pending_ = false;
  std::thread thread_;
};

TEST(ReloadCycles, EveryReloadStartsEmptyAndNothingLeaks) {
  std::vector<std::unique_ptr<Resident>> residents;
  for (unsigned i = 0; i < kResidents; ++i) residents.push_back(std::make_unique<Resident>());

  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_FALSE(IsLoaded());
    LoadedLibrary lib(BRINDLEX_LIBRARY_PATH);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();

    // Threads that parsed before the unload (and remember their parser in
    // thread-local storage) find nothing in the new registry.
    ExpectNoEntry(lib, "main thread", cycle);
    for (unsigned i = 0; i < kResidents; ++i) {
      residents[i]->Run([&lib, i, cycle] {
        ExpectNoEntry(lib, "resident", cycle);
        ParseAndCheck(lib, static_cast<std::uint8_t>(i), cycle);
      });
    }
    std::vector<std::thread> shortLived;
    for (unsigned i = 0; i < kShortLived; ++i) {
      shortLived.emplace_back([&lib, i, cycle] {
        ParseAndCheck(lib, static_cast<std::uint8_t>(100 + i), cycle);
        if (i == 0) {
          EXPECT_EQ(lib.release(), BRINDLEX_SUCCESS);
        }
      });
    }
    for (std::thread& thread : shortLived) thread.join();
    ParseAndCheck(lib, 200, cycle);

    ASSERT_TRUE(lib.Close());
    ASSERT_FALSE(IsLoaded()) << "cycle " << cycle << ": the library must really unload";
  }
  std::printf("reload: %d load-unload cycles, %u resident and %u short-lived threads each\n",
              kCycles, kResidents, kShortLived);
}

// The library's fork handler goes with it: a fork after the last unload
// must not call into unmapped code.
TEST(ReloadCycles, ForkAfterUnloadIsSafe) {
  LoadedLibrary lib(BRINDLEX_LIBRARY_PATH);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  ParseAndCheck(lib, 1, 0);
  ASSERT_TRUE(lib.Close());
  ASSERT_FALSE(IsLoaded());
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

// Many load-parse-unload cycles with dlopen, with threads that parsed in
// one cycle still alive in the next: every reload starts with an empty
// registry (for new threads and for those that parsed before the unload),
// and the parsers of the last cycle are gone. Run under LeakSanitizer or
// valgrind, whatever a cycle left behind is reported as a leak.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#ifndef BRINDLEX_LIBRARY_PATH
#error "BRINDLEX_LIBRARY_PATH must name the shared library"
#endif

namespace {

constexpr int kCycles = 40;
constexpr unsigned kResidents = 4;     // threads alive across every reload
constexpr unsigned kShortLived = 3;    // threads of one cycle only
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = INT32_MIN;

struct Library {
  void* handle = nullptr;
  std::int32_t (*parse)(const std::uint8_t*, const std::uint16_t*) = nullptr;
  std::int32_t (*size)(const std::uint16_t*, std::uint16_t*) = nullptr;
  std::int32_t (*data)(const std::uint16_t*, std::uint8_t*, const std::uint16_t*) = nullptr;
  std::int32_t (*release)() = nullptr;
};

template <class F>
void Resolve(void* handle, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(handle, name));
}

Library Open() {
  Library lib;
  lib.handle = dlopen(BRINDLEX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) return lib;
  Resolve(lib.handle, "VyrTagParse", &lib.parse);
  Resolve(lib.handle, "VyrGetTagDataSize", &lib.size);
  Resolve(lib.handle, "VyrGetTagData", &lib.data);
  Resolve(lib.handle, "VyrReleaseTagData", &lib.release);
  return lib;
}

bool IsLoaded() {
  void* handle = dlopen(BRINDLEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// The calling thread has no entry in the registry of `lib`.
void ExpectNoEntry(const Library& lib, const char* who, int cycle) {
  const std::uint16_t tag = 255;
  std::uint16_t size = 0x7777;
  EXPECT_EQ(lib.size(&tag, &size), kFailure) << who << ", cycle " << cycle << ": stale entry";
  EXPECT_EQ(size, 0x7777);
  EXPECT_EQ(lib.release(), kFailure) << who << ", cycle " << cycle;
}

// Parses a block whose one value names the thread and the cycle, and
// reads it back.
void ParseAndCheck(const Library& lib, std::uint8_t who, int cycle) {
  const std::uint8_t block[] = {0x07, 0x02, who, static_cast<std::uint8_t>(cycle), 0xFF};
  const std::uint16_t length = sizeof block;
  ASSERT_EQ(lib.parse(block, &length), kSuccess);
  const std::uint16_t tag = 7;
  const std::uint16_t capacity = 2;
  std::uint8_t value[2] = {0, 0};
  ASSERT_EQ(lib.data(&tag, value, &capacity), kSuccess);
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
    const Library lib = Open();
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_TRUE(lib.parse && lib.size && lib.data && lib.release);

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
          EXPECT_EQ(lib.release(), kSuccess);
        }
      });
    }
    for (std::thread& thread : shortLived) thread.join();
    ParseAndCheck(lib, 200, cycle);

    ASSERT_EQ(dlclose(lib.handle), 0);
    ASSERT_FALSE(IsLoaded()) << "cycle " << cycle << ": the library must really unload";
  }
  std::printf("reload: %d load-unload cycles, %u resident and %u short-lived threads each\n",
              kCycles, kResidents, kShortLived);
}

// The library's fork handler goes with it: a fork after the last unload
// must not call into unmapped code.
TEST(ReloadCycles, ForkAfterUnloadIsSafe) {
  const Library lib = Open();
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  ParseAndCheck(lib, 1, 0);
  ASSERT_EQ(dlclose(lib.handle), 0);
  ASSERT_FALSE(IsLoaded());
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

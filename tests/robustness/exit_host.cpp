// A host that ends while its threads are still inside the library: main
// returns (so the process runs its exit handlers and the destructors of
// loaded modules) while workers parse, query and release. Returning from
// main with threads running is a legal way for a program to end.
//
//   exit_host in-flight   eight threads loop from the start
//   exit_host arrivals    new threads keep arriving for their first call
//
// Exit status 0 unless a worker saw a wrong answer (3); a crash shows as a
// signal, a hang as a process that does not end.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "brindlex.h"

// Under ThreadSanitizer: threads still running at exit are the point here,
// not a leak to report. Under AddressSanitizer: a worker that touches a
// frame that has returned (main's, above all) is reported whatever
// ASAN_OPTIONS says.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace {

constexpr int kWorkers = 8;
constexpr int kWrongAnswer = 3;

// Set by the first worker that is ready. At namespace scope, not in main:
// workers go on starting after main has returned and its frame is gone.
// An atomic has no destructor, so the exit handlers leave it alone.
std::atomic<bool> g_started{false};

// Tags 0..39, each a value of 40 bytes derived from the worker's number.
std::vector<std::uint8_t> BlockOf(unsigned worker) {
  std::vector<std::uint8_t> block;
  for (unsigned tag = 0; tag < 40; ++tag) {
    block.push_back(static_cast<std::uint8_t>(tag));
    block.push_back(40);
    for (unsigned i = 0; i < 40; ++i) block.push_back(static_cast<std::uint8_t>(worker * 31 + tag + i));
  }
  return block;
}

void Check(bool good) {
  if (!good) _exit(kWrongAnswer);
}

// One round: parse, then every tag's size and bytes, then release.
void Round(unsigned worker, const std::vector<std::uint8_t>& block) {
  const auto length = static_cast<std::uint16_t>(block.size());
  Check(VyrTagParse(block.data(), &length) == BRINDLEX_SUCCESS);
  for (std::uint16_t tag = 0; tag < 40; ++tag) {
    std::uint16_t size = 0;
    std::uint8_t value[40];
    Check(VyrGetTagDataSize(&tag, &size) == BRINDLEX_SUCCESS && size == 40);
    Check(VyrGetTagData(&tag, value, &size) == BRINDLEX_SUCCESS);
    for (unsigned i = 0; i < 40; ++i) Check(value[i] == static_cast<std::uint8_t>(worker * 31 + tag + i));
  }
  Check(VyrReleaseTagData() == BRINDLEX_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) {
  const bool arrivals = argc > 1 && std::strcmp(argv[1], "arrivals") == 0;
  for (unsigned worker = 0; worker < kWorkers; ++worker) {
    // Captures by value only: main's frame does not outlive the workers.
    std::thread([worker, arrivals] {
      const std::vector<std::uint8_t> block = BlockOf(worker);
      g_started = true;
      if (!arrivals) {
        for (;;) Round(worker, block);
      }
      // Each arrival is a thread whose first call comes now, up to the exit.
      // It borrows `block`, which outlives it: the worker joins it first.
      for (;;) std::thread([worker, &block] { Round(worker, block); }).join();
    }).detach();
  }
  while (!g_started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}

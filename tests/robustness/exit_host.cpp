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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "exit/library_calls.h"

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

// Set by the first worker that is ready. At namespace scope, not in main:
// workers go on starting after main has returned and its frame is gone.
// An atomic has no destructor, so the exit handlers leave it alone.
std::atomic<bool> g_started{false};

}  // namespace

int main(int argc, char** argv) {
  const bool arrivals = argc > 1 && std::strcmp(argv[1], "arrivals") == 0;
  for (unsigned worker = 0; worker < kWorkers; ++worker) {
    // Captures by value only: main's frame does not outlive the workers.
    std::thread([worker, arrivals] {
      const brindlex_test::LibraryFunctions calls = brindlex_test::LibraryFunctions::Linked();
      const std::vector<std::uint8_t> block = exit_hosts::BlockOf(worker);
      g_started = true;
      if (!arrivals) {
        for (;;) exit_hosts::Round(calls, worker, block);
      }
      // Each arrival is a thread whose first call comes now, up to the exit.
      // It borrows `calls` and `block`, which outlive it: the worker joins it
      // first.
      for (;;) {
        std::thread([&calls, worker, &block] { exit_hosts::Round(calls, worker, block); }).join();
      }
    }).detach();
  }
  while (!g_started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}

// A host whose first registry entries are made while exit() runs: four
// threads wait for main to call exit(0), then make their first calls and
// go on parsing, querying and checking. The host's own destructor, which
// the exit runs before the library's, waits until every one of them has
// made its first entry, so that the entries come during the exit.
//
//   exit_entry_host linked   the host is linked with the library
//   exit_entry_host opened   main opens it with dlopen first
//
// Exit status 0 unless a worker saw a wrong answer (3); a crash shows as a
// signal.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "library_calls.h"

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }
#endif

namespace {

constexpr unsigned kWorkers = 4;
std::atomic<bool> g_exitBegun{false};
std::atomic<unsigned> g_firstEntriesMade{0};

__attribute__((destructor)) void WaitForTheFirstEntries() {
  if (!g_exitBegun.load()) return;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (g_firstEntriesMade.load() < kWorkers && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::yield();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool opened = argc > 1 && std::strcmp(argv[1], "opened") == 0;
  static const brindlex_test::LibraryFunctions calls = opened
      ? exit_hosts::OpenedLibraryCalls(BRINDLEX_LIBRARY_SONAME_PATH)
      : brindlex_test::LibraryFunctions::Linked();
  for (unsigned worker = 0; worker < kWorkers; ++worker) {
    std::thread([worker] {
      const std::vector<std::uint8_t> block = exit_hosts::BlockOf(worker);
      while (!g_exitBegun.load()) std::this_thread::yield();
      exit_hosts::Round(calls, worker, block);
      g_firstEntriesMade.fetch_add(1);
      for (;;) exit_hosts::Round(calls, worker, block);
    }).detach();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  g_exitBegun.store(true);
  std::exit(0);
}

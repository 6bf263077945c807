// A host whose first registry entry was made before main, by the
// constructor of a library it is linked with (startup_library.cpp). main
// starts eight threads that parse, query and check without pause and calls
// exit(0) about 5 ms later, while they are inside the library.
//
// Exit status 0 unless a worker saw a wrong answer (3); a crash shows as a
// signal.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "library_calls.h"

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }
#endif

extern "C" const brindlex_test::LibraryFunctions* StartupLibraryCalls();

int main() {
  const brindlex_test::LibraryFunctions& calls = *StartupLibraryCalls();
  constexpr unsigned kWorkers = 8;
  static std::atomic<unsigned> started{0};
  for (unsigned worker = 0; worker < kWorkers; ++worker) {
    std::thread([&calls, worker] {
      const std::vector<std::uint8_t> block = exit_hosts::BlockOf(worker);
      started.fetch_add(1);
      for (;;) exit_hosts::Round(calls, worker, block);
    }).detach();
  }
  while (started.load() < kWorkers) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::exit(0);
}

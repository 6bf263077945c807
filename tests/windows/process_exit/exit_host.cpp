// A Windows host that ends while its threads are inside a DLL: it loads the
// DLL named on its command line, starts eight threads that parse and query
// in a loop, and once all of them run, returns from main 150 ms later,
// which ends the process with the threads still running. With "check" it
// also checks every answer (exit status 3 on a wrong one); the control DLL
// gives no real answers.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "exit_host_support.h"

namespace {

using exit_host::Check;

brindlex_test::LibraryFunctions g_library;

constexpr unsigned kWorkers = 8;
constexpr unsigned kTags = 40;

DWORD WINAPI Worker(void* argument) {
  const auto worker = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(argument));
  std::uint8_t block[kTags * 42];
  std::uint16_t length = 0;
  exit_host::CountRunning();
  for (unsigned tag = 0; tag < kTags; ++tag) {
    block[length++] = static_cast<std::uint8_t>(tag);
    block[length++] = 40;
    for (unsigned i = 0; i < 40; ++i) block[length++] = static_cast<std::uint8_t>(worker * 31 + tag + i);
  }
  for (;;) {
    Check(g_library.parse(block, &length) == BRINDLEX_SUCCESS);
    for (std::uint16_t tag = 0; tag < kTags; ++tag) {
      std::uint16_t size = 0;
      std::uint8_t value[40] = {};
      Check(g_library.size(&tag, &size) == BRINDLEX_SUCCESS && size == 40);
      Check(g_library.data(&tag, value, &size) == BRINDLEX_SUCCESS);
      Check(value[39] == static_cast<std::uint8_t>(worker * 31 + tag + 39));
    }
    Check(g_library.release() == BRINDLEX_SUCCESS);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  exit_host::g_checking = argc > 2 && std::strcmp(argv[2], "check") == 0;
  if (!exit_host::Load(argv[1], &g_library)) return 66;
  if (!exit_host::StartWorkers(kWorkers, Worker)) return 70;
  Sleep(150);
  return 0;
}

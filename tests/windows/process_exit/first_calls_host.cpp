// A Windows host that calls ExitProcess while its threads are in their first
// calls into a DLL: it loads the DLL named on its command line and starts
// eight threads; once all of them run, it lets them go at once into their
// first parse of the longest block there is (255 tags of 255 bytes), then
// queries of every tag and a release, over and over, and calls
// ExitProcess(0) 0 to 13 ms later (a different delay from run to run). With
// "check" it also checks every answer (exit status 3 on a wrong one); the
// control DLL gives no real answers.
//
// The threads are let go only when all of them run their own code (see
// exit_host::StartWorkers).
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "exit_host_support.h"

namespace {

using exit_host::Check;

brindlex_test::LibraryFunctions g_library;

constexpr unsigned kWorkers = 8;
constexpr unsigned kTags = 255;
constexpr std::uint16_t kValueBytes = 255;
constexpr unsigned kElementBytes = 2 + kValueBytes;
constexpr std::uint16_t kBlockBytes = kTags * kElementBytes;
constexpr DWORD kLongestDelayMs = 13;

std::uint8_t g_blocks[kWorkers][kBlockBytes];
HANDLE g_go;

std::uint8_t ValueByte(unsigned worker, unsigned tag, unsigned i) {
  return static_cast<std::uint8_t>(worker * 31 + tag + i);
}

DWORD WINAPI Worker(void* argument) {
  const auto worker = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(argument));
  const std::uint8_t* block = g_blocks[worker];
  const std::uint16_t length = kBlockBytes;
  exit_host::CountRunning();
  WaitForSingleObject(g_go, INFINITE);
  for (;;) {
    Check(g_library.parse(block, &length) == BRINDLEX_SUCCESS);
    for (std::uint16_t tag = 0; tag < kTags; ++tag) {
      std::uint16_t size = 0;
      std::uint8_t value[kValueBytes] = {};
      Check(g_library.size(&tag, &size) == BRINDLEX_SUCCESS && size == kValueBytes);
      Check(g_library.data(&tag, value, &size) == BRINDLEX_SUCCESS);
      Check(value[0] == ValueByte(worker, tag, 0) && value[kValueBytes - 1] == ValueByte(worker, tag, kValueBytes - 1));
    }
    Check(g_library.release() == BRINDLEX_SUCCESS);
  }
}

void FillBlock(unsigned worker) {
  for (unsigned tag = 0; tag < kTags; ++tag) {
    std::uint8_t* element = g_blocks[worker] + tag * kElementBytes;
    element[0] = static_cast<std::uint8_t>(tag);
    element[1] = static_cast<std::uint8_t>(kValueBytes);
    for (unsigned i = 0; i < kValueBytes; ++i) element[2 + i] = ValueByte(worker, tag, i);
  }
}

// Runs follow each other too closely for a clock in milliseconds to differ;
// the performance counter's low bits do.
DWORD ThisRunsDelayMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<DWORD>(now.QuadPart % (kLongestDelayMs + 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  exit_host::g_checking = argc > 2 && std::strcmp(argv[2], "check") == 0;
  if (!exit_host::Load(argv[1], &g_library)) return 66;
  g_go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_go == nullptr) return 70;

  for (unsigned worker = 0; worker < kWorkers; ++worker) FillBlock(worker);
  if (!exit_host::StartWorkers(kWorkers, Worker)) return 70;
  const DWORD delay = ThisRunsDelayMs();
  SetEvent(g_go);
  Sleep(delay);
  ExitProcess(0);
}

// brindlex.dll as a Windows host loads it at run time: LoadLibrary, the five
// functions found by name and by ordinal, called as caller-pops (x86), two
// threads of the Windows thread API parsing at once, FreeLibrary and a fresh
// load, and a process that has no TLS index left. The functions are called
// through the header's pointer types; on x86, whether they really are
// caller-pops is measured, not taken from the header. (x64 has one calling
// convention, and the caller always owns the stack.)
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "brindlex.h"

namespace {

// The header's pointer types are the ones a host casts GetProcAddress's
// answer to; they must fit the functions the header declares.
static_assert(std::is_convertible_v<decltype(&VyrTagParse), VyrTagParseFn>);
static_assert(std::is_convertible_v<decltype(&VyrGetTagDataSize), VyrGetTagDataSizeFn>);
static_assert(std::is_convertible_v<decltype(&VyrGetTagData), VyrGetTagDataFn>);
static_assert(std::is_convertible_v<decltype(&VyrReleaseTagData), VyrReleaseTagDataFn>);
static_assert(std::is_convertible_v<decltype(&VyrbrindlexVer), VyrbrindlexVerFn>);

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = static_cast<std::int32_t>(0x80000000u);

struct Export {
  const char* name;
  WORD ordinal;
};
const Export kExports[] = {
    {"VyrGetTagData", 1},     {"VyrGetTagDataSize", 2}, {"VyrReleaseTagData", 3},
    {"VyrTagParse", 4},       {"VyrbrindlexVer", 5},
};

// The DLL beside this program, by full path, so that no other copy is found.
std::wstring DllPath() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"brindlex.dll";
}

struct Library {
  HMODULE module = nullptr;
  VyrTagParseFn parse = nullptr;
  VyrGetTagDataSizeFn size = nullptr;
  VyrGetTagDataFn data = nullptr;
  VyrReleaseTagDataFn release = nullptr;
  VyrbrindlexVerFn version = nullptr;
};

template <class Fn>
Fn Function(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

Library Load() {
  Library lib;
  lib.module = LoadLibraryW(DllPath().c_str());
  if (lib.module == nullptr) return lib;
  lib.parse = Function<VyrTagParseFn>(lib.module, "VyrTagParse");
  lib.size = Function<VyrGetTagDataSizeFn>(lib.module, "VyrGetTagDataSize");
  lib.data = Function<VyrGetTagDataFn>(lib.module, "VyrGetTagData");
  lib.release = Function<VyrReleaseTagDataFn>(lib.module, "VyrReleaseTagData");
  lib.version = Function<VyrbrindlexVerFn>(lib.module, "VyrbrindlexVer");
  return lib;
}

bool IsLoaded() { return GetModuleHandleW(L"brindlex.dll") != nullptr; }

TEST(LoadedDll, FindsEachFunctionByNameAndByOrdinalAtOneAddress) {
  ASSERT_FALSE(IsLoaded());
  HMODULE module = LoadLibraryW(DllPath().c_str());
  ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
  for (const Export& entry : kExports) {
    const FARPROC byName = GetProcAddress(module, entry.name);
    const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal));
    EXPECT_NE(byName, nullptr) << entry.name;
    EXPECT_EQ(byName, byOrdinal) << entry.name << " is not ordinal " << entry.ordinal;
  }
  // Only the undecorated names: not the names a compiler gives cdecl or
  // stdcall functions in object files.
  EXPECT_EQ(GetProcAddress(module, "_VyrTagParse"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "VyrTagParse@8"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "_VyrTagParse@8"), nullptr);
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(6)), nullptr);
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(IsLoaded());
}

#if defined(__i386__)
// Calls function(first, second, third) and answers how many bytes of
// arguments the function took off the stack itself: 0 for a caller-pops
// (cdecl) function, 4 per argument for a callee-pops (stdcall) one. Written
// in assembly so that no compiler adjusts the stack pointer behind the
// measurement.
extern "C" int CalleePoppedBytes(void* function, const void* first, const void* second,
                                 const void* third);
asm(".text\n"
    ".globl _CalleePoppedBytes\n"
    "_CalleePoppedBytes:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl 20(%ebp)\n"      // third
    "  pushl 16(%ebp)\n"      // second
    "  pushl 12(%ebp)\n"      // first
    "  call *8(%ebp)\n"       // function
    "  leal 12(%esp), %eax\n" // where the stack pointer is once the caller pops
    "  subl %ebp, %eax\n"     // 0 unless the function popped some itself
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");

// The measurement itself, on functions of this program whose conventions
// are known.
int __stdcall CalleePops(const void*, const void*, const void*) { return 0; }
int __cdecl CallerPops(const void*, const void*, const void*) { return 0; }

TEST(CalleePoppedBytes, TellsTheTwoConventionsApart) {
  EXPECT_EQ(CalleePoppedBytes(reinterpret_cast<void*>(&CalleePops), nullptr, nullptr, nullptr), 12);
  EXPECT_EQ(CalleePoppedBytes(reinterpret_cast<void*>(&CallerPops), nullptr, nullptr, nullptr), 0);
}

// Each function leaves its arguments for the caller to remove, and still
// does its work when called that way.
TEST(LoadedDll, EveryFunctionIsCallerPops) {
  Library lib = Load();
  ASSERT_NE(lib.module, nullptr);
  ASSERT_TRUE(lib.parse && lib.size && lib.data && lib.release && lib.version);
  const std::uint8_t block[] = {0x01, 0x02, 0xAA, 0xBB};
  const std::uint16_t length = sizeof block;
  const std::uint16_t tag = 1;
  std::uint16_t size = 0;
  std::uint8_t buffer[2] = {0, 0};
  const std::uint16_t capacity = sizeof buffer;
  auto raw = [](auto function) { return reinterpret_cast<void*>(function); };

  EXPECT_EQ(CalleePoppedBytes(raw(lib.parse), block, &length, nullptr), 0);
  EXPECT_EQ(CalleePoppedBytes(raw(lib.size), &tag, &size, nullptr), 0);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(CalleePoppedBytes(raw(lib.data), &tag, buffer, &capacity), 0);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[1], 0xBB);
  EXPECT_EQ(CalleePoppedBytes(raw(lib.release), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lib.size(&tag, &size), kFailure) << "the release did not run";
  EXPECT_EQ(CalleePoppedBytes(raw(lib.version), nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(FreeLibrary(lib.module));
}

#endif  // __i386__

TEST(LoadedDll, TheVersionWordThroughTheLoadedFunction) {
  Library lib = Load();
  ASSERT_NE(lib.version, nullptr);
  EXPECT_EQ(lib.version(), BRINDLEX_TEST_VERSION_WORD);
  EXPECT_TRUE(FreeLibrary(lib.module));
}

// Two threads parse different blocks, then both query once both have
// parsed: each must get back its own values.
struct ThreadJob {
  const Library* lib;
  std::vector<std::uint8_t> block;
  std::uint8_t expectedFirst;
  HANDLE bothParsed;  // manual-reset event the main thread sets
  HANDLE parsed;      // set by the thread once its parse returned
  std::int32_t parseResult = kFailure;
  std::int32_t sizeResult = kFailure;
  std::int32_t dataResult = kFailure;
  std::uint16_t size = 0;
  std::vector<std::uint8_t> value = std::vector<std::uint8_t>(4, 0xEE);
  DWORD threadId = 0;
};

DWORD WINAPI RunJob(LPVOID argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  job->threadId = GetCurrentThreadId();
  const auto length = static_cast<std::uint16_t>(job->block.size());
  job->parseResult = job->lib->parse(job->block.data(), &length);
  SetEvent(job->parsed);
  WaitForSingleObject(job->bothParsed, INFINITE);
  const std::uint16_t tag = 1;
  const auto capacity = static_cast<std::uint16_t>(job->value.size());
  job->sizeResult = job->lib->size(&tag, &job->size);
  job->dataResult = job->lib->data(&tag, job->value.data(), &capacity);
  return 0;
}

// Waits for `count` threads. One still running after ten seconds fails the
// test, yet the wait goes on: each thread writes into its ThreadJob on the
// caller's stack, which must outlive it.
void Join(const HANDLE* threads, DWORD count) {
  if (WaitForMultipleObjects(count, threads, TRUE, 10000) == WAIT_OBJECT_0) return;
  ADD_FAILURE() << "a thread was still running after 10 s";
  WaitForMultipleObjects(count, threads, TRUE, INFINITE);
}

TEST(LoadedDll, TwoWindowsThreadsEachSeeTheirOwnRecords) {
  Library lib = Load();
  ASSERT_NE(lib.module, nullptr);
  ASSERT_TRUE(lib.parse && lib.size && lib.data && lib.release && lib.version);
  HANDLE bothParsed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ThreadJob jobs[2] = {
      {&lib, {0x01, 0x02, 0x11, 0x12, 0xFF}, 0x11, bothParsed, CreateEventW(nullptr, TRUE, FALSE, nullptr)},
      {&lib, {0x01, 0x03, 0x21, 0x22, 0x23}, 0x21, bothParsed, CreateEventW(nullptr, TRUE, FALSE, nullptr)},
  };
  HANDLE threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = CreateThread(nullptr, 0, RunJob, &jobs[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  HANDLE parsed[2] = {jobs[0].parsed, jobs[1].parsed};
  EXPECT_EQ(WaitForMultipleObjects(2, parsed, TRUE, 10000), WAIT_OBJECT_0);
  SetEvent(bothParsed);
  Join(threads, 2);

  EXPECT_NE(jobs[0].threadId, jobs[1].threadId);
  for (const ThreadJob& job : jobs) {
    EXPECT_EQ(job.parseResult, kSuccess);
    EXPECT_EQ(job.sizeResult, kSuccess);
    EXPECT_EQ(job.dataResult, kSuccess);
    EXPECT_EQ(job.size, job.block[1]);
    EXPECT_EQ(job.value[0], job.expectedFirst);
    EXPECT_EQ(job.value[job.size - 1u], job.block[1u + job.size]);
    EXPECT_EQ(job.value[job.size], 0xEE) << "wrote past the value";
  }
  // The main thread never parsed: it has no records of either thread.
  const std::uint16_t tag = 1;
  std::uint16_t size = 0;
  EXPECT_EQ(lib.size(&tag, &size), kFailure);
  EXPECT_EQ(lib.release(), kFailure);

  for (HANDLE handle : threads) CloseHandle(handle);
  for (const ThreadJob& job : jobs) CloseHandle(job.parsed);
  CloseHandle(bothParsed);
  EXPECT_TRUE(FreeLibrary(lib.module));
  EXPECT_FALSE(IsLoaded());
}

// FreeLibrary destroys the registry: once loaded again, a thread that had
// parsed before the unload has no parser, and parses afresh.
TEST(LoadedDll, UnloadDestroysEveryParser) {
  const std::uint8_t block[] = {0x07, 0x01, 0x77};
  const std::uint16_t length = sizeof block;
  const std::uint16_t tag = 7;
  std::uint16_t size = 0;
  {
    Library lib = Load();
    ASSERT_NE(lib.module, nullptr);
    ASSERT_EQ(lib.parse(block, &length), kSuccess);
    ASSERT_EQ(lib.size(&tag, &size), kSuccess);
    ASSERT_TRUE(FreeLibrary(lib.module));
    ASSERT_FALSE(IsLoaded());
  }
  Library again = Load();
  ASSERT_NE(again.module, nullptr);
  size = 0x7777;
  EXPECT_EQ(again.size(&tag, &size), kFailure);
  EXPECT_EQ(size, 0x7777);
  EXPECT_EQ(again.release(), kFailure);
  EXPECT_EQ(again.parse(block, &length), kSuccess);
  EXPECT_EQ(again.size(&tag, &size), kSuccess);
  EXPECT_EQ(size, 1);
  EXPECT_TRUE(FreeLibrary(again.module));
}

// A process with no TLS index left still gets a working library: the
// calling thread's parser is then found through the registry every time.
TEST(LoadedDll, WorksWhenTheProcessHasNoTlsIndexLeft) {
  std::vector<DWORD> taken;
  for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) {
    taken.push_back(index);
  }
  ASSERT_FALSE(taken.empty());
  Library lib = Load();
  const bool loaded = lib.module != nullptr && lib.parse && lib.size && lib.data;
  ThreadJob job{&lib, {0x01, 0x02, 0x31, 0x32}, 0x31, CreateEventW(nullptr, TRUE, TRUE, nullptr),
                CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::int32_t mainParse = kFailure;
  std::int32_t mainSize = kFailure;
  std::uint16_t mainValueSize = 0;
  if (loaded) {
    const std::uint8_t block[] = {0x01, 0x01, 0x41};
    const std::uint16_t length = sizeof block;
    const std::uint16_t tag = 1;
    mainParse = lib.parse(block, &length);
    HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
    if (thread != nullptr) {
      Join(&thread, 1);
      CloseHandle(thread);
    }
    mainSize = lib.size(&tag, &mainValueSize);
    FreeLibrary(lib.module);
  }
  CloseHandle(job.bothParsed);
  CloseHandle(job.parsed);
  for (DWORD index : taken) TlsFree(index);

  ASSERT_TRUE(loaded);
  EXPECT_EQ(mainParse, kSuccess);
  EXPECT_EQ(mainSize, kSuccess);
  EXPECT_EQ(mainValueSize, 1);
  EXPECT_EQ(job.parseResult, kSuccess);
  EXPECT_EQ(job.sizeResult, kSuccess);
  EXPECT_EQ(job.dataResult, kSuccess);
  EXPECT_EQ(job.size, 2);
  EXPECT_EQ(job.value[1], 0x32);
}

// The host's last-error code survives a call into the library.
TEST(LoadedDll, LeavesTheHostsLastErrorAlone) {
  Library lib = Load();
  ASSERT_NE(lib.module, nullptr);
  const std::uint8_t block[] = {0x01, 0x00};
  const std::uint16_t length = sizeof block;
  const std::uint16_t tag = 1;
  std::uint16_t size = 0;
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(lib.parse(block, &length), kSuccess);
  EXPECT_EQ(lib.size(&tag, &size), kSuccess);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(lib.module));
}

}  // namespace

// The platform layer's thread slot and thread id on Windows, from its own
// source and entry point: below index 64 the slot is read and written
// straight in the thread's block (through fs on x86, gs on x64), above
// through TlsGetValue and TlsSetValue. Either way it must be the very slot
// those two use, per thread, and leave the thread's last-error code as it
// was. The id, read from the same block, must be GetCurrentThreadId's.
#include <gtest/gtest.h>

#include <vector>

#include "boundary/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

namespace platform = brindlex::platform;

// The highest index TlsGetValue answers: 64 in the thread's block, 1024 in
// its expansion slots.
constexpr DWORD kIndexLimit = TLS_MINIMUM_AVAILABLE + 1024;

// The TLS index whose value, for this thread, is `marker`.
DWORD IndexHolding(void* marker) {
  for (DWORD index = 0; index < kIndexLimit; ++index) {
    if (TlsGetValue(index) == marker) return index;
  }
  return TLS_OUT_OF_INDEXES;
}

// The module attached as the loader attaches it, and detached as
// FreeLibrary does, which gives its index back.
struct Attached {
  Attached() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }
  ~Attached() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
};

// TLS indexes held while alive: every one below `limit`, or all there are.
struct IndexesTaken {
  explicit IndexesTaken(DWORD limit) {
    for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) {
      held.push_back(index);
      if (index + 1 >= limit) break;
    }
  }
  ~IndexesTaken() {
    for (DWORD index : held) TlsFree(index);
  }
  std::vector<DWORD> held;
};

struct OtherThread {
  DWORD index;
  void* seen = reinterpret_cast<void*>(1);
  void* afterSet = nullptr;
  int marker = 0;
};

DWORD WINAPI ReadInOtherThread(LPVOID argument) {
  auto* job = static_cast<OtherThread*>(argument);
  job->seen = platform::ThreadSlot();
  TlsSetValue(job->index, &job->marker);
  job->afterSet = platform::ThreadSlot();
  return 0;
}

// The slot is TlsGetValue's slot of the index the module took, for this
// thread and for another; reading it keeps the last-error code. Answers
// that index.
DWORD CheckSlotIsTheTlsSlot() {
  int first = 0;
  int second = 0;
  EXPECT_EQ(platform::ThreadSlot(), nullptr);
  platform::SetThreadSlot(&first);
  const DWORD index = IndexHolding(&first);
  EXPECT_NE(index, static_cast<DWORD>(TLS_OUT_OF_INDEXES)) << "SetThreadSlot wrote no TLS slot";
  if (index == TLS_OUT_OF_INDEXES) return index;
  EXPECT_EQ(platform::ThreadSlot(), &first);
  TlsSetValue(index, &second);
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::ThreadSlot(), &second);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  OtherThread job{index};
  HANDLE thread = CreateThread(nullptr, 0, ReadInOtherThread, &job, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  EXPECT_EQ(job.seen, nullptr) << "another thread saw this thread's slot";
  EXPECT_EQ(job.afterSet, &job.marker);
  EXPECT_EQ(platform::ThreadSlot(), &second);
  return index;
}

TEST(ThreadSlot, ReadFromTheThreadsBlockIsTheTlsSlot) {
  Attached module;
  EXPECT_LT(CheckSlotIsTheTlsSlot(), static_cast<DWORD>(TLS_MINIMUM_AVAILABLE));
}

TEST(ThreadSlot, AnIndexAbove64IsTheTlsSlotToo) {
  IndexesTaken low(TLS_MINIMUM_AVAILABLE);
  ASSERT_GE(low.held.back() + 1, static_cast<DWORD>(TLS_MINIMUM_AVAILABLE));
  Attached module;
  const DWORD index = CheckSlotIsTheTlsSlot();
  EXPECT_GE(index, static_cast<DWORD>(TLS_MINIMUM_AVAILABLE));
  EXPECT_NE(index, static_cast<DWORD>(TLS_OUT_OF_INDEXES));
}

DWORD WINAPI CompareIdsInOtherThread(LPVOID argument) {
  *static_cast<bool*>(argument) = platform::CurrentThreadId() == GetCurrentThreadId();
  return 0;
}

TEST(ThreadId, IsGetCurrentThreadIdsOnEveryThread) {
  EXPECT_EQ(platform::CurrentThreadId(), GetCurrentThreadId());
  for (int i = 0; i < 4; ++i) {
    bool same = false;
    HANDLE thread = CreateThread(nullptr, 0, CompareIdsInOtherThread, &same, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(same) << "thread " << i;
  }
}

TEST(ThreadSlot, StaysEmptyWhenNoIndexIsLeft) {
  IndexesTaken all(kIndexLimit);
  ASSERT_EQ(TlsAlloc(), static_cast<DWORD>(TLS_OUT_OF_INDEXES));
  Attached module;
  int marker = 0;
  platform::SetThreadSlot(&marker);
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::ThreadSlot(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

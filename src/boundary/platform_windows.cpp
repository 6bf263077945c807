// The platform layer on Windows.
//
// Thread id and slot are read and written in the thread's own block (the
// TEB, which fs points at on x86 and gs on x64), where GetCurrentThreadId,
// TlsGetValue and TlsSetValue find them, without calling those functions:
// on a brand-new thread each call runs code of another DLL that the thread
// finds cold, about 0.2 us (GetCurrentThreadId) and 0.3 us (TlsSetValue)
// of a first parse under Wine, against a few nanoseconds for the read or
// write itself. The id costs no system call either way, so it is asked
// afresh every time.
//
// Thread slot: one TLS index taken from the loader when the module is
// attached and given back when it is detached. Reaching a TLS index
// allocates nothing; a C++ thread_local would, since this toolchain
// emulates it with memory handed out on a thread's first touch. Should the
// process have no index left, the slot stays unused and every call goes
// through the registry, which gives the same answers.
//
// Load and unload: the loader's process attach and detach. A detach with a
// non-null `reserved` is the process ending: the loader has already killed
// every other thread, perhaps one holding the heap's lock, so the library
// frees nothing then. (The runtime linked into the DLL still runs its exit
// functions and frees their table at that detach; beside a DLL with no
// runtime at all, under the same host, that made no difference to how often
// such an exit hangs, so the runtime's entry point stays as it is. Nor did
// an entry point that skips the runtime at that detach: the hangs came from
// the C runtime DLL's own detach, waiting on its heap's lock that a killed
// thread held, which is why the library allocates from a heap of its own;
// see parser/memory.cpp.)
// A detach with a null `reserved` is FreeLibrary, after which the module
// is gone: everything is freed, that heap included.
#include "boundary/platform.h"
#include "boundary/registry.h"

#include <winternl.h>

#include <cstddef>

#include "parser/memory.h"

namespace brindlex::platform {
namespace {

DWORD g_slotIndex = TLS_OUT_OF_INDEXES;

void TakeSlot() noexcept { g_slotIndex = TlsAlloc(); }

void GiveBackSlot() noexcept {
  if (g_slotIndex == TLS_OUT_OF_INDEXES) return;
  TlsFree(g_slotIndex);
  g_slotIndex = TLS_OUT_OF_INDEXES;
}

}  // namespace

#if defined(__i386__) || defined(__x86_64__)
// The thread's block starts with its NT_TIB (winnt.h), then the
// environment pointer, then the client id: the process id and the thread
// id, a pointer's width each.
constexpr std::size_t kThreadIdOffset = sizeof(NT_TIB) + 2 * sizeof(void*);
static_assert(kThreadIdOffset == (sizeof(void*) == 4 ? 0x24 : 0x48), "the thread id's place in the TEB");
#endif

std::uint32_t CurrentThreadId() noexcept {
#if defined(__i386__)
  std::uint32_t id;
  __asm__("movl %%fs:%c1, %0" : "=r"(id) : "i"(kThreadIdOffset));
  return id;
#elif defined(__x86_64__)
  std::uint64_t id;
  __asm__("movq %%gs:%c1, %0" : "=r"(id) : "i"(kThreadIdOffset));
  return static_cast<std::uint32_t>(id);
#else
  return static_cast<std::uint32_t>(GetCurrentThreadId());
#endif
}

// DllMain tells a process exit from FreeLibrary by itself.
void PrepareForNewEntry() noexcept {}

void* ThreadSlot() noexcept {
  const DWORD index = g_slotIndex;
#if defined(__i386__) || defined(__x86_64__)
  // The first 64 indexes live in the thread's own block (TEB::TlsSlots),
  // which fs (x86) or gs (x64) points at, and where TlsGetValue reads them
  // too. Read there directly, the slot costs one load and leaves the
  // thread's last-error code alone (TlsGetValue clears it on success).
  if (index < TLS_MINIMUM_AVAILABLE) {
    void* value;
#if defined(__i386__)
    // volatile: the slot changes behind the compiler's back (SetThreadSlot,
    // TlsSetValue), so two reads must not be merged into one.
    __asm__ volatile("movl %%fs:%c1(,%2,4), %0"
                     : "=r"(value)
                     : "i"(offsetof(TEB, TlsSlots)), "r"(index));
#else
    __asm__ volatile("movq %%gs:%c1(,%2,8), %0"
                     : "=r"(value)
                     : "i"(offsetof(TEB, TlsSlots)), "r"(static_cast<std::uintptr_t>(index)));
#endif
    return value;
  }
#endif
  if (index == TLS_OUT_OF_INDEXES) return nullptr;
  // Any other index: the host's own code must not see its last-error code
  // change across a call into the library.
  const DWORD hostError = GetLastError();
  void* value = TlsGetValue(index);
  SetLastError(hostError);
  return value;
}

void SetThreadSlot(void* value) noexcept {
  const DWORD index = g_slotIndex;
#if defined(__i386__) || defined(__x86_64__)
  // The same slot in the thread's block, written as TlsSetValue writes it.
  if (index < TLS_MINIMUM_AVAILABLE) {
#if defined(__i386__)
    __asm__ volatile("movl %0, %%fs:%c1(,%2,4)"
                     :
                     : "r"(value), "i"(offsetof(TEB, TlsSlots)), "r"(index)
                     : "memory");
#else
    __asm__ volatile("movq %0, %%gs:%c1(,%2,8)"
                     :
                     : "r"(value), "i"(offsetof(TEB, TlsSlots)), "r"(static_cast<std::uintptr_t>(index))
                     : "memory");
#endif
    return;
  }
#endif
  if (index == TLS_OUT_OF_INDEXES) return;
  TlsSetValue(index, value);
}

}  // namespace brindlex::platform

// The loader's notifications. Thread attach and detach change nothing: a
// thread's parser stays in the registry after the thread ends. Every
// notification reports success, so a load never fails here.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      brindlex::platform::TakeSlot();
      brindlex::registry::OnModuleLoad();
      break;
    case DLL_PROCESS_DETACH:
      if (reserved != nullptr) break;  // the process is ending
      brindlex::registry::OnModuleUnload();
      brindlex::ReleaseHeap();
      brindlex::platform::GiveBackSlot();
      break;
    default:
      break;
  }
  return TRUE;
}

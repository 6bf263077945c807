// The platform layer on Windows.
//
// Thread id: GetCurrentThreadId, which reads the thread's own block and
// costs no system call, so it is asked afresh every time.
// Thread slot: one TLS index taken from the loader when the module is
// attached and given back when it is detached. Reaching a TLS index
// allocates nothing; a C++ thread_local would, since this toolchain
// emulates it with memory handed out on a thread's first touch. Should the
// process have no index left, the slot stays unused and every call goes
// through the registry, which gives the same answers.
// Load and unload: DllMain's process attach and detach, which the loader
// sends on LoadLibrary and FreeLibrary, and at process start and exit for a
// DLL the program was linked against.
#include "boundary/platform.h"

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

std::uint32_t CurrentThreadId() noexcept { return static_cast<std::uint32_t>(GetCurrentThreadId()); }

void* ThreadSlot() noexcept {
  if (g_slotIndex == TLS_OUT_OF_INDEXES) return nullptr;
  // TlsGetValue clears the thread's last-error code on success; the host's
  // own code must not see it change across a call into the library.
  const DWORD hostError = GetLastError();
  void* value = TlsGetValue(g_slotIndex);
  SetLastError(hostError);
  return value;
}

void SetThreadSlot(void* value) noexcept {
  if (g_slotIndex == TLS_OUT_OF_INDEXES) return;
  TlsSetValue(g_slotIndex, value);
}

}  // namespace brindlex::platform

// The loader's notifications. Thread attach and detach change nothing: a
// thread's parser stays in the registry after the thread ends. Every
// notification reports success, so a load never fails here.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      brindlex::platform::TakeSlot();
      brindlex::OnModuleLoad();
      break;
    case DLL_PROCESS_DETACH:
      // The same whether FreeLibrary unloads the module or the process ends.
      brindlex::OnModuleUnload();
      brindlex::platform::GiveBackSlot();
      break;
    default:
      break;
  }
  return TRUE;
}

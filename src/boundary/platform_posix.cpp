// The platform layer on Linux.
//
// Thread id: the kernel's thread id. Asking for it is a system call, so each
// thread keeps its id, and the parser it found, in initial-exec TLS: a few
// bytes placed when the module is loaded, reached with one instruction, and
// never allocated on a thread's first touch the way dynamic TLS is.
//
// Load and unload: an ELF constructor and destructor. The constructor runs
// on dlopen and at process start; the destructor on the dlclose that
// unloads the module, and also at process exit, when other threads may
// still be inside the library. So the destructor must tell the two apart.
// Before the registry's first entry is made, an exit handler is
// registered. At process exit the C library runs the exit handlers
// registered after the program's start-up (so those of a first entry made
// from main or later) before the destructors of loaded modules; the dlclose that unloads the
// module runs its destructor first and only then the exit handlers
// registered from it. A destructor that finds the handler already run is
// at process exit and leaves everything where it is: the memory goes back
// with the process, and threads still at work keep valid parsers to the
// end. One that finds no handler registered has no entry to free.
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

#include "boundary/platform.h"

extern "C" {
int __cxa_atexit(void (*function)(void*), void* argument, void* module);
extern void* __dso_handle;
}

namespace brindlex::platform {
namespace {

struct ThreadCache {
  std::uint32_t threadId;  // 0 until asked; the kernel never hands out 0
  void* slot;
};

__thread ThreadCache t_cache __attribute__((tls_model("initial-exec")));

// Set at load once the fork handler is in place; without it the cache
// stays unused, since a forked child could not be told to forget it.
bool g_cacheUsable = false;

// What the destructor does.
enum Teardown : int {
  kNothingToFree,  // no entry was ever made: there is nothing to free
  kAtUnload,       // the exit handler is registered and has not run
  kProcessExiting  // the exit handler ran: leave everything as it is
};
std::atomic<int> g_teardown{kNothingToFree};

void OnProcessExit(void*) { g_teardown.store(kProcessExiting); }

// No entry is being made while the process forks: should the C library's
// allocator not be fork-safe (some sanitizers' are not), the child then
// cannot inherit a heap lock that the registry's own allocation held.
void PrepareFork() { OnForkPrepare(); }
void ResumeParent() { OnForkParent(); }

// A forked child runs under a new thread id: it must not use what its
// parent's thread found, and it starts with an empty registry.
void ResumeChild() {
  t_cache = ThreadCache{};
  OnForkedChild();
}

__attribute__((constructor)) void LoadModule() {
  OnModuleLoad();
  g_cacheUsable = pthread_atfork(PrepareFork, ResumeParent, ResumeChild) == 0;
}

__attribute__((destructor)) void UnloadModule() {
  if (g_teardown.load() != kAtUnload) return;
  OnModuleUnload();
  t_cache = ThreadCache{};
}

}  // namespace

std::uint32_t CurrentThreadId() noexcept {
  if (t_cache.threadId != 0) return t_cache.threadId;
  const auto id = static_cast<std::uint32_t>(gettid());
  if (g_cacheUsable) t_cache.threadId = id;
  return id;
}

bool PrepareForFirstEntry() noexcept {
  if (g_teardown.load() != kNothingToFree) return true;
  // Registered as this module's own (the C++ ABI's __cxa_atexit with the
  // module's handle), so that unloading the module runs it and forgets it.
  if (__cxa_atexit(OnProcessExit, nullptr, &__dso_handle) != 0) return false;
  g_teardown.store(kAtUnload);
  return true;
}

void* ThreadSlot() noexcept { return t_cache.slot; }

void SetThreadSlot(void* value) noexcept {
  if (g_cacheUsable) t_cache.slot = value;
}

}  // namespace brindlex::platform

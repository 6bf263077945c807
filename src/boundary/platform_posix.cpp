// The platform layer on Linux.
//
// Thread id: the kernel's thread id. Asking for it is a system call, so each
// thread keeps its id, and the parser it found, in initial-exec TLS: a few
// bytes placed when the module is loaded, reached with one instruction, and
// never allocated on a thread's first touch the way dynamic TLS is.
// Load and unload: an ELF constructor and destructor, which run on dlopen
// and dlclose and at process start and exit.
#include <sys/types.h>
#include <unistd.h>

#include "boundary/platform.h"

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

void PrepareFork() { OnForkPrepare(); }

void ResumeParent() { OnForkDone(); }

// A forked child runs under a new thread id and must not use what its
// parent's thread found.
void ResumeChild() {
  OnForkDone();
  t_cache = ThreadCache{};
}

__attribute__((constructor)) void LoadModule() {
  OnModuleLoad();
  g_cacheUsable = pthread_atfork(PrepareFork, ResumeParent, ResumeChild) == 0;
}

__attribute__((destructor)) void UnloadModule() {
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

void* ThreadSlot() noexcept { return t_cache.slot; }

void SetThreadSlot(void* value) noexcept {
  if (g_cacheUsable) t_cache.slot = value;
}

}  // namespace brindlex::platform

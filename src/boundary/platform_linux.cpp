// The platform layer on Linux.
//
// Thread id: the kernel's thread id (gettid). Asking for it is a system
// call, so each thread keeps its id, and the parser it found, in
// initial-exec TLS: a few bytes placed when the module is loaded, reached
// with one instruction, and never allocated on a thread's first touch the
// way dynamic TLS is.
//
// Load and unload: an ELF constructor and destructor. The constructor runs
// at process start or on the dlopen that loads the module; the destructor
// on the dlclose that unloads it, and also at process exit, when other
// threads may still be inside the library and go on calling it until the
// process is gone. So the destructor frees the registry only when it knows
// it runs for an unload:
//
// - A module loaded at start-up, as a dependency of the program or of a
//   library loaded with it, is never unloaded: dlclose leaves such a module
//   in place. Its destructor runs at process exit only, and frees nothing.
//   The constructor knows it is such a module when the program's own scope,
//   dlopen(nullptr), finds this module's symbols there: a module opened with
//   dlopen is not in that scope while its constructor runs (RTLD_GLOBAL adds
//   it only afterwards).
//
// - A module opened with dlopen registers an exit handler in its own name
//   (the C++ ABI's __cxa_atexit with the module's __dso_handle), from its
//   constructor and again before each of its first kEntryHandlers registry
//   entries is made. The C library
//   runs exit handlers last registered first; the dynamic linker's exit
//   work, which runs the destructors of loaded modules, is one of them,
//   registered by the C library's start-up code after the constructors of
//   the libraries loaded with the program and before the program's own
//   constructors and main. So at exit every handler registered after that
//   has run before this destructor, while dlclose runs the module's
//   handlers only after its destructor. A destructor that finds a handler
//   run is at exit and frees nothing.
//   For a module opened after start-up, the handler its constructor
//   registered is enough, whenever its entries are made. A module opened
//   during start-up (from another library's constructor) registered that
//   one too early; the one registered for the first entry that any thread
//   makes after start-up serves instead. When all of its first
//   kEntryHandlers entries came before main or during the exit itself, its
//   destructor cannot tell, and frees everything as at an unload.
//   Why no more than that: the C library keeps the handlers in blocks of 32
//   that an unload marks unused but never frees, and every later
//   registration in the process, the host's own too, walks the unused
//   blocks in front of the first one in use. A handler for every entry left
//   a block behind for every 32 threads: after an unload of a module with
//   10,000 entries, a new thread's first parse in the next load took about
//   15 us instead of 5.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

#include "boundary/platform.h"
#include "boundary/registry.h"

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

// Set at load: the module came with the program and is never unloaded.
bool g_loadedAtStartUp = false;

// How many registry entries register the exit handler again (see the top
// of this file), and how many have so far, counted under the registry's
// lock.
constexpr unsigned kEntryHandlers = 16;
unsigned g_entryHandlers = 0;

// Set by the exit handler: at process exit, or (after the destructor) on
// the dlclose that unloads the module.
std::atomic<bool> g_exitHandlerRan{false};

void OnExitHandler(void*) { g_exitHandlerRan.store(true); }

// Registered as this module's own, so that unloading the module runs it
// and forgets it, and nothing is left pointing into the unloaded code.
bool RegisterExitHandler() noexcept { return __cxa_atexit(OnExitHandler, nullptr, &__dso_handle) == 0; }

void UnloadModule();

bool InTheProgramsScope() noexcept {
  void* program = dlopen(nullptr, RTLD_LAZY);
  if (program == nullptr) return false;
  void* found = dlsym(program, "VyrbrindlexVer");
  dlclose(program);
  Dl_info foundIn{};
  Dl_info self{};
  return found != nullptr && dladdr(found, &foundIn) != 0 &&
         dladdr(reinterpret_cast<void*>(&UnloadModule), &self) != 0 &&
         foundIn.dli_fbase == self.dli_fbase;
}

// No entry is being made while the process forks: should the C library's
// allocator not be fork-safe (some sanitizers' are not), the child then
// cannot inherit a heap lock that the registry's own allocation held.
void PrepareFork() { registry::OnForkPrepare(); }
void ResumeParent() { registry::OnForkParent(); }

// A forked child runs under a new thread id: it must not use what its
// parent's thread found, and it starts with an empty registry.
void ResumeChild() {
  t_cache = ThreadCache{};
  registry::OnForkedChild();
}

__attribute__((constructor)) void LoadModule() {
  registry::OnModuleLoad();
  g_cacheUsable = pthread_atfork(PrepareFork, ResumeParent, ResumeChild) == 0;
  g_loadedAtStartUp = InTheProgramsScope();
  if (!g_loadedAtStartUp) RegisterExitHandler();  // and again before each entry
}

__attribute__((destructor)) void UnloadModule() {
  if (g_loadedAtStartUp || g_exitHandlerRan.load()) return;  // process exit
  registry::OnModuleUnload();
  t_cache = ThreadCache{};
}

}  // namespace

std::uint32_t CurrentThreadId() noexcept {
  if (t_cache.threadId != 0) return t_cache.threadId;
  const auto id = static_cast<std::uint32_t>(gettid());
  if (g_cacheUsable) t_cache.threadId = id;
  return id;
}

// The entry is made whether or not the handler could be registered: once
// the exit has run its handlers, none can be, and a thread's first parse
// must succeed all the same. A handler that is missing only narrows the
// cases this module can tell an exit in.
void PrepareForNewEntry() noexcept {
  if (g_loadedAtStartUp || g_entryHandlers == kEntryHandlers) return;
  if (RegisterExitHandler()) ++g_entryHandlers;
}

void* ThreadSlot() noexcept { return t_cache.slot; }

void SetThreadSlot(void* value) noexcept {
  if (g_cacheUsable) t_cache.slot = value;
}

}  // namespace brindlex::platform

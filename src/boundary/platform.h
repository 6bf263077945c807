// What the library needs from the operating system, behind the library's own
// names: the calling thread's id, one per-thread slot that needs no memory
// to reach, a lock that needs no memory to create, and the module's load and
// unload notifications, which it hands to the registry's hooks
// (registry.h). One source per platform implements it (platform_windows.cpp,
// platform_linux.cpp); the rest is written once.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace brindlex::platform {

// The calling thread's id: the same on every call from one thread, distinct
// among threads alive at the same time, reusable once a thread has ended.
std::uint32_t CurrentThreadId() noexcept;

// Called under the registry's lock before the registry makes an entry, so
// that the platform can go on telling a process exit (after which nothing
// is freed) from an unload (which frees every entry).
void PrepareForNewEntry() noexcept;

// The calling thread's slot, null until set. Reaching it allocates nothing
// and takes no lock. Cleared in the child after fork, where the thread id
// changes.
void* ThreadSlot() noexcept;
void SetThreadSlot(void* value) noexcept;

// A lock created without allocating.
//
// On Windows, a critical section without debug information (the part
// whose creation would allocate). A thread's first call takes the lock
// once, and under Wine a critical section took 0.3-0.6 us less of a
// brand-new thread's first parse than an SRW lock: Wine's SRW release
// goes on to its address-wake function, whose shared wait queue the
// thread finds cold, even when nothing waits, where leaving a critical
// section nobody waits for is one atomic decrement.
//
// On Linux, a statically initialised mutex.
class Mutex {
 public:
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

#if defined(_WIN32)
  Mutex() noexcept { InitializeCriticalSectionEx(&lock_, 0, CRITICAL_SECTION_NO_DEBUG_INFO); }
  ~Mutex() { DeleteCriticalSection(&lock_); }
  void lock() noexcept { EnterCriticalSection(&lock_); }
  void unlock() noexcept { LeaveCriticalSection(&lock_); }

 private:
  CRITICAL_SECTION lock_;
#else
  Mutex() noexcept = default;
  void lock() noexcept { pthread_mutex_lock(&lock_); }
  void unlock() noexcept { pthread_mutex_unlock(&lock_); }

 private:
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

}  // namespace brindlex::platform

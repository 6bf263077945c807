// A platform layer for tests of the registry: the test chooses each
// thread's id, so that it can hand one id to two threads in turn, as an
// operating system does once a thread has ended.
#include "fake_platform.h"

#include "boundary/platform.h"

namespace {
thread_local std::uint32_t t_threadId = 0;
thread_local void* t_slot = nullptr;
int g_idRequests = 0;
}  // namespace

namespace brindlex::platform {

std::uint32_t CurrentThreadId() noexcept {
  ++g_idRequests;
  return t_threadId;
}
void PrepareForNewEntry() noexcept {}
void* ThreadSlot() noexcept { return t_slot; }
void SetThreadSlot(void* value) noexcept { t_slot = value; }

}  // namespace brindlex::platform

namespace fake_platform {

void SetThreadId(std::uint32_t id) {
  t_threadId = id;
  t_slot = nullptr;
}
int IdRequests() { return g_idRequests; }

}  // namespace fake_platform

#pragma once

#include <cstdint>

namespace fake_platform {

// The id the calling thread reports from now on; the thread starts over
// with an empty slot, as a new thread with that id would.
void SetThreadId(std::uint32_t id);

// How often the library asked for a thread id so far.
int IdRequests();

}  // namespace fake_platform

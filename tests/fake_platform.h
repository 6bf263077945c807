#pragma once

#include <cstdint>

namespace fake_platform {

// The id the calling thread reports from now on.
void SetThreadId(std::uint32_t id);

// How often the library asked for a thread id so far.
int IdRequests();

}  // namespace fake_platform

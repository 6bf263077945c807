// The calling thread's parser, found once through the registry and then
// remembered in the thread's own slot: entries never move or go while the
// module is loaded, so later calls need neither the thread id nor the lock.
#pragma once

#include "boundary/platform.h"
#include "parser/tag_parser.h"

namespace brindlex {

enum class Lookup { kFind, kFindOrCreate };

// The first call of a thread (or the first after a fork): asks for the
// thread id, looks it up under the registry's lock and remembers what it
// found.
CMProfTagParser* LookUpCallingThreadParser(Lookup lookup) noexcept;

// Null when the thread has no parser (kFind) or memory ran out. Inline, so
// that every later call is one read of the thread's slot.
inline CMProfTagParser* CallingThreadParser(Lookup lookup) noexcept {
  if (void* cached = platform::ThreadSlot()) return static_cast<CMProfTagParser*>(cached);
  return LookUpCallingThreadParser(lookup);
}

}  // namespace brindlex

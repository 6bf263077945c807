// The per-thread parser registry: one parser per thread id that ever parsed,
// created at load, destroyed with every parser in it at unload.
//
// The exported functions ask it for the calling thread's parser; it asks
// the platform layer (platform.h) for the thread's id and slot, and nothing
// it calls calls back into it. The platform layer's load, unload and fork
// notifications come in through the hooks at the end.
#pragma once

#include "boundary/platform.h"
#include "parser/tag_parser.h"

namespace brindlex::registry {

enum class Lookup { kFind, kFindOrCreate };

// The first call of a thread (or its first after a fork): asks for the
// thread id, finds (kFind) or finds or creates (kFindOrCreate) the thread's
// parser under the registry's lock, and keeps it in the thread's slot. A
// parser is created with widths 1 and 1 and no records. Null when the
// thread has no parser (kFind) or memory ran out, the registry then left
// as it was. Never in line: the query exports, which are flattened, would
// otherwise take in its lock and search.
__attribute__((noinline)) CMProfTagParser* LookUpCallingThread(Lookup lookup) noexcept;

// The calling thread's parser, or null as above. Entries never move or go
// while the module is loaded, so once a thread has found its parser, every
// later call is one read of the thread's slot: no thread id, no lock.
inline CMProfTagParser* CallingThreadParser(Lookup lookup) noexcept {
  if (void* cached = platform::ThreadSlot()) return static_cast<CMProfTagParser*>(cached);
  return LookUpCallingThread(lookup);
}

// Called by the platform layer when the module is loaded, before any
// exported function can run, and when it is unloaded, after the last one.
void OnModuleLoad() noexcept;
void OnModuleUnload() noexcept;

// Called around fork() where the platform has it. The parent holds the
// registry's lock across the fork; the child starts with an empty registry
// of its own and leaves the inherited one, lock included, untouched.
void OnForkPrepare() noexcept;
void OnForkParent() noexcept;
void OnForkedChild() noexcept;

}  // namespace brindlex::registry

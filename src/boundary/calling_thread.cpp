/*
 * Slow path of CallingThreadParser, run while the thread's slot reads null.
 */
#include "boundary/calling_thread.h"

#include "boundary/registry.h"

namespace brindlex {

CMProfTagParser* LookUpCallingThreadParser(Lookup lookup) noexcept {
  const std::uint32_t threadId = platform::CurrentThreadId();
  CMProfTagParser* parser = lookup == Lookup::kFindOrCreate ? registry::FindOrCreate(threadId)
                                                            : registry::Find(threadId);
  // A miss leaves the slot as it was, so the next call searches again.
  if (parser != nullptr) platform::SetThreadSlot(parser);
  return parser;
}

}  // namespace brindlex

#include "boundary/calling_thread.h"

#include "boundary/platform.h"
#include "boundary/registry.h"

namespace brindlex {

CMProfTagParser* CallingThreadParser(Lookup lookup) noexcept {
  if (void* cached = platform::ThreadSlot()) return static_cast<CMProfTagParser*>(cached);
  const std::uint32_t threadId = platform::CurrentThreadId();
  CMProfTagParser* parser = lookup == Lookup::kFindOrCreate ? registry::FindOrCreate(threadId)
                                                            : registry::Find(threadId);
  if (parser != nullptr) platform::SetThreadSlot(parser);
  return parser;
}

}  // namespace brindlex

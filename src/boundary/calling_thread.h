// The calling thread's parser, found once through the registry and then
// remembered in the thread's own slot: entries never move or go while the
// module is loaded, so later calls need neither the thread id nor the lock.
#pragma once

#include "parser/tag_parser.h"

namespace brindlex {

enum class Lookup { kFind, kFindOrCreate };

// Null when the thread has no parser (kFind) or memory ran out.
CMProfTagParser* CallingThreadParser(Lookup lookup) noexcept;

}  // namespace brindlex

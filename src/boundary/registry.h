// The per-thread parser registry: one parser per thread id that ever parsed,
// created at load, destroyed with every parser in it at unload.
#pragma once

#include <cstdint>

#include "parser/tag_parser.h"

namespace brindlex::registry {

// The parser of thread `threadId`, or null when it has none.
CMProfTagParser* Find(std::uint32_t threadId) noexcept;

// The parser of thread `threadId`, created (widths 1 and 1, no records)
// when it has none. Null only when memory ran out; the registry is then
// left as it was.
CMProfTagParser* FindOrCreate(std::uint32_t threadId) noexcept;

}  // namespace brindlex::registry

#include "parser/memory.h"

#include <cstdlib>

namespace brindlex {

void* AllocateBytes(std::size_t size) noexcept { return std::malloc(size); }

void FreeBytes(void* block) noexcept { std::free(block); }

}  // namespace brindlex

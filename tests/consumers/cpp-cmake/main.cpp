// A C++ host that found brindlex through find_package: parses a block, asks
// a tag's size and then its bytes, and prints them with the version it was
// built against and the version of the library it loaded.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "brindlex.h"

// The imported target brindlex::brindlex carries it; on Windows it selects
// dllimport.
#if !defined(BRINDLEX_SHARED)
#error "BRINDLEX_SHARED is not defined: brindlex::brindlex's usage requirements were not applied"
#endif

int main() {
  static const std::uint8_t block[] = {0x01, 0x02, 0xAA, 0xBB, 0xFF};
  const std::uint16_t length = sizeof block;
  const std::uint16_t tag = 1;
  std::uint16_t size = 0;
  const std::uint32_t loaded = VyrbrindlexVer();

  if (VyrTagParse(block, &length) != BRINDLEX_SUCCESS) return 1;
  if (VyrGetTagDataSize(&tag, &size) != BRINDLEX_SUCCESS) return 1;
  std::vector<std::uint8_t> value(size);
  if (VyrGetTagData(&tag, value.data(), &size) != BRINDLEX_SUCCESS || value.size() != 2) return 1;
  if (VyrReleaseTagData() != BRINDLEX_SUCCESS) return 1;

  std::printf("built against %s, loaded %u.%u.%u.%u\n", BRINDLEX_VERSION_STRING,
              static_cast<unsigned>(loaded >> 24), static_cast<unsigned>((loaded >> 16) & 0xFF),
              static_cast<unsigned>((loaded >> 8) & 0xFF), static_cast<unsigned>(loaded & 0xFF));
  std::printf("tag %u: %u bytes: %02x %02x\n", static_cast<unsigned>(tag),
              static_cast<unsigned>(size), static_cast<unsigned>(value[0]),
              static_cast<unsigned>(value[1]));
  return 0;
}

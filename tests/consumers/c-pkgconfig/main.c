/* A C99 host that found brindlex through pkg-config: parses a block, asks a
 * tag's size and then its bytes, and prints them with the version it was
 * built against and the version of the library it loaded. */
#include <stdint.h>
#include <stdio.h>

#include "brindlex.h"

/* The pkg-config file's Cflags carry it; on Windows it selects dllimport. */
#if !defined(BRINDLEX_SHARED)
#error "BRINDLEX_SHARED is not defined: the package's compile flags were not applied"
#endif

int main(void) {
  static const uint8_t block[] = {0x01, 0x02, 0xAA, 0xBB, 0xFF};
  const uint16_t length = sizeof block;
  const uint16_t tag = 1;
  uint16_t size = 0;
  uint8_t value[2] = {0, 0};
  const uint32_t loaded = VyrbrindlexVer();

  if (VyrTagParse(block, &length) != BRINDLEX_SUCCESS) return 1;
  if (VyrGetTagDataSize(&tag, &size) != BRINDLEX_SUCCESS || size != sizeof value) return 1;
  if (VyrGetTagData(&tag, value, &size) != BRINDLEX_SUCCESS) return 1;
  if (VyrReleaseTagData() != BRINDLEX_SUCCESS) return 1;

  printf("built against %s, loaded %u.%u.%u.%u\n", BRINDLEX_VERSION_STRING,
         (unsigned)(loaded >> 24), (unsigned)((loaded >> 16) & 0xFF),
         (unsigned)((loaded >> 8) & 0xFF), (unsigned)(loaded & 0xFF));
  printf("tag %u: %u bytes: %02x %02x\n", (unsigned)tag, (unsigned)size, (unsigned)value[0],
         (unsigned)value[1]);
  return 0;
}

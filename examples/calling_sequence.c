/* The calling sequence of a host: parse, ask a tag's size, allocate, ask
 * its bytes, release. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "brindlex.h"

int main(void) {
  static const uint8_t block[] = {0x01, 0x02, 0xAA, 0xBB, 0xFF};
  const uint16_t length = sizeof block;
  const uint16_t tag = 1;
  uint16_t size = 0;
  uint8_t *value;

  if (VyrTagParse(block, &length) != BRINDLEX_SUCCESS) return 1;
  if (VyrGetTagDataSize(&tag, &size) != BRINDLEX_SUCCESS) return 1;
  value = malloc(size > 0 ? size : 1);
  if (value == NULL) return 1;
  if (VyrGetTagData(&tag, value, &size) != BRINDLEX_SUCCESS) return 1;
  printf("tag %u: %u bytes, first %02x\n", (unsigned)tag, (unsigned)size, (unsigned)value[0]);
  free(value);
  VyrReleaseTagData();
  return 0;
}

/* The public header compiled as C99, and a C host calling the library. */
#include "brindlex.h"

#include <stdio.h>

/* Raised by each CHECK that fails; main turns any nonzero count into exit status 1. */
static int failures = 0;

/* Reports a false condition and carries on, so one run can show several failures. The do/while (0)
   makes it a single statement, usable in an unbraced if/else. */
#define CHECK(condition)                                                       \
  do {                                                                         \
    if (!(condition)) {                                                        \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,        \
              #condition);                                                     \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

int main(void) {
  /* Tag 1, length 2, value AA BB, then 0xFF (255) as the end tag: five bytes in all. */
  static const uint8_t block[] = {0x01, 0x02, 0xAA, 0xBB, 0xFF};
  const uint16_t length = sizeof block;
  const uint16_t tag = 1;
  const uint16_t endTag = BRINDLEX_END_TAG;
  const uint16_t capacity = 2;
  uint16_t size = 0;
  uint8_t buffer[2] = {0, 0};
  /* Calling through a pointer makes the compiler check the declared signature and calling
     convention. */
  int32_t (BRINDLEX_CALL *parse)(const uint8_t *, const uint16_t *) = VyrTagParse;

  CHECK(VyrbrindlexVer() == BRINDLEX_VERSION_WORD);
  /* Must stay ahead of the parse: release is expected to fail while nothing has been parsed. */
  CHECK(VyrReleaseTagData() == BRINDLEX_FAILURE);
  CHECK(parse(block, &length) == BRINDLEX_SUCCESS);
  CHECK(VyrGetTagDataSize(&tag, &size) == BRINDLEX_SUCCESS && size == 2);
  CHECK(VyrGetTagData(&tag, buffer, &capacity) == BRINDLEX_SUCCESS);
  CHECK(buffer[0] == 0xAA && buffer[1] == 0xBB);
  CHECK(VyrGetTagData(&endTag, buffer, &capacity) == BRINDLEX_SUCCESS);
  CHECK(VyrReleaseTagData() == BRINDLEX_SUCCESS);
  /* The same query succeeded before the release. */
  CHECK(VyrGetTagDataSize(&tag, &size) == BRINDLEX_FAILURE);
  if (failures == 0) printf("c host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}

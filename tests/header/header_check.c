/* Compiled as C and as C++ in every language level the header promises,
 * with the warnings a careful caller turns on. Each macro is used where the
 * language needs a constant expression, so a value or a constant-ness that
 * went wrong stops the compile. */
#include "brindlex.h"

#define BRINDLEX_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

BRINDLEX_CHECK(success_is_zero, BRINDLEX_SUCCESS == 0);
BRINDLEX_CHECK(failure_is_int32_min, BRINDLEX_FAILURE == -2147483647 - 1);
BRINDLEX_CHECK(failure_is_negative, BRINDLEX_FAILURE < 0);
BRINDLEX_CHECK(result_codes_are_32_bits,
               sizeof(BRINDLEX_SUCCESS) == 4 && sizeof(BRINDLEX_FAILURE) == 4);
BRINDLEX_CHECK(version_word_is_unsigned_32_bits,
               sizeof(BRINDLEX_VERSION_WORD) == 4 && BRINDLEX_VERSION_WORD * 0 - 1 > 0);
BRINDLEX_CHECK(version_word_packs_the_components,
               BRINDLEX_VERSION_WORD == ((BRINDLEX_VERSION_MAJOR * 256u + BRINDLEX_VERSION_MINOR) * 256u +
                                         BRINDLEX_VERSION_PATCH) * 256u + BRINDLEX_VERSION_TWEAK);
BRINDLEX_CHECK(end_tag_is_255, BRINDLEX_END_TAG == 255 && sizeof(BRINDLEX_END_TAG) == 2);

#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert(noexcept(VyrbrindlexVer()), "the functions are declared noexcept");
#endif

/* Every declaration called once, with the types the header gives. */
int brindlex_header_check(void);
int brindlex_header_check(void) {
  const uint8_t block[] = {1, 0, 255};
  const uint16_t block_size = sizeof block;
  const uint16_t tag = 1;
  uint16_t size = 0;
  uint16_t capacity = 0;
  int32_t results[4];
  results[0] = VyrTagParse(block, &block_size);
  results[1] = VyrGetTagDataSize(&tag, &size);
  results[2] = VyrGetTagData(&tag, 0, &capacity);
  results[3] = VyrReleaseTagData();
  return results[0] == BRINDLEX_SUCCESS && results[1] != BRINDLEX_FAILURE &&
         results[2] == BRINDLEX_SUCCESS && results[3] == BRINDLEX_SUCCESS &&
         VyrbrindlexVer() == BRINDLEX_VERSION_WORD;
}

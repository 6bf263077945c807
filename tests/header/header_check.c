/* Compiled as C and as C++ in every language level the header promises,
 * with the warnings a careful caller turns on. Each macro is used where the
 * language needs a constant expression, so a value or a constant-ness that
 * went wrong stops the compile; where the language can name a type, the
 * macros' types are checked too. */
#include "brindlex.h"

#define BRINDLEX_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

BRINDLEX_CHECK(success_is_zero, BRINDLEX_SUCCESS == 0);
BRINDLEX_CHECK(failure_is_int32_min, BRINDLEX_FAILURE == -2147483647 - 1);
BRINDLEX_CHECK(result_codes_are_32_bits,
               sizeof(BRINDLEX_SUCCESS) == 4 && sizeof(BRINDLEX_FAILURE) == 4);
BRINDLEX_CHECK(version_word_is_unsigned_32_bits,
               sizeof(BRINDLEX_VERSION_WORD) == 4 && BRINDLEX_VERSION_WORD * 0 - 1 > 0);
BRINDLEX_CHECK(version_word_packs_the_components,
               BRINDLEX_VERSION_WORD == ((BRINDLEX_VERSION_MAJOR * 256u + BRINDLEX_VERSION_MINOR) * 256u +
                                         BRINDLEX_VERSION_PATCH) * 256u + BRINDLEX_VERSION_TWEAK);
BRINDLEX_CHECK(end_tag_is_255, BRINDLEX_END_TAG == 255 && sizeof(BRINDLEX_END_TAG) == 2);

/* The exact types, where the language can tell. */
#if defined(__cplusplus) && __cplusplus >= 201103L
template <typename A, typename B> struct same_type { static constexpr bool value = false; };
template <typename A> struct same_type<A, A> { static constexpr bool value = true; };
static_assert(same_type<decltype(BRINDLEX_SUCCESS), int32_t>::value, "BRINDLEX_SUCCESS is an int32_t");
static_assert(same_type<decltype(BRINDLEX_FAILURE), int32_t>::value, "BRINDLEX_FAILURE is an int32_t");
static_assert(same_type<decltype(BRINDLEX_VERSION_WORD), uint32_t>::value,
              "BRINDLEX_VERSION_WORD is a uint32_t");
static_assert(same_type<decltype(BRINDLEX_END_TAG), uint16_t>::value, "BRINDLEX_END_TAG is a uint16_t");
static_assert(noexcept(VyrbrindlexVer()), "the functions are declared noexcept");
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define BRINDLEX_IS(type, value) _Generic((value), type: 1, default: 0)
BRINDLEX_CHECK(success_type, BRINDLEX_IS(int32_t, BRINDLEX_SUCCESS));
BRINDLEX_CHECK(failure_type, BRINDLEX_IS(int32_t, BRINDLEX_FAILURE));
BRINDLEX_CHECK(version_word_type, BRINDLEX_IS(uint32_t, BRINDLEX_VERSION_WORD));
BRINDLEX_CHECK(end_tag_type, BRINDLEX_IS(uint16_t, BRINDLEX_END_TAG));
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

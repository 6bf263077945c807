// The five exported functions. Each one checks its pointers, finds the
// calling thread's parser, runs the parser operations the call needs and
// turns their 1 or 0 into BRINDLEX_SUCCESS or BRINDLEX_FAILURE. Nothing
// here throws.
#include "brindlex.h"
#include "boundary/registry.h"
#include "parser/first_call.h"

namespace {

using brindlex::registry::CallingThreadParser;
using brindlex::registry::Lookup;

constexpr int32_t ResultOf(int answer) { return answer == 1 ? BRINDLEX_SUCCESS : BRINDLEX_FAILURE; }

}  // namespace

extern "C" {

// The two queries are flattened: every call they make that the compiler can
// take in (the parser's look-up and copy, the thread slot's read; with LTO,
// across files) is compiled into them, which leaves out only what is kept
// out of line on purpose (LookUpCallingThread, FindInMap, the SSE2 copy of
// a 32-bit build). Query pair at 255 tags ÷ bare map pair, interleaved runs
// under Wine 8: 32-bit DLL 0.65 → 0.57; the 64-bit DLL and Linux already
// had it all in line and stayed as they were.
__attribute__((flatten))
BRINDLEX_API int32_t BRINDLEX_CALL VyrGetTagData(const uint16_t* tag, uint8_t* buffer,
                                                 const uint16_t* capacity) noexcept {
  if (tag == nullptr || capacity == nullptr) return BRINDLEX_FAILURE;
  const CMProfTagParser* parser = CallingThreadParser(Lookup::kFind);
  if (parser == nullptr) return BRINDLEX_FAILURE;
  // The size first, then the copy, as GetTagDataSize and GetTagData give
  // them, from one look-up of the record where the two would make one
  // each: the compiler cannot merge them, since a search of the map counts
  // its comparisons. Query pair at 255 tags ÷ bare map pair, batches
  // taking turns, Linux: 0.64–0.65 with two look-ups, 0.52–0.58 with one.
  const CTagInfo* record = parser->FindRecord(*tag);
  if (record == nullptr) return BRINDLEX_FAILURE;
  if (*capacity < record->size) return BRINDLEX_FAILURE;
  if (buffer == nullptr && record->size > 0) return BRINDLEX_FAILURE;
  record->CopyTo(buffer);
  return BRINDLEX_SUCCESS;
}

__attribute__((flatten))
BRINDLEX_API int32_t BRINDLEX_CALL VyrGetTagDataSize(const uint16_t* tag, uint16_t* size) noexcept {
  if (size == nullptr || tag == nullptr) return BRINDLEX_FAILURE;
  const CMProfTagParser* parser = CallingThreadParser(Lookup::kFind);
  if (parser == nullptr) return BRINDLEX_FAILURE;
  if (*tag == BRINDLEX_END_TAG) {
    *size = 0;
    return BRINDLEX_SUCCESS;
  }
  return ResultOf(parser->GetTagDataSize(*tag, size));
}

BRINDLEX_API int32_t BRINDLEX_CALL VyrReleaseTagData(void) noexcept {
  CMProfTagParser* parser = CallingThreadParser(Lookup::kFind);
  if (parser == nullptr) return BRINDLEX_FAILURE;
  parser->ReleaseTagData();
  return BRINDLEX_SUCCESS;
}

BRINDLEX_FIRST_CALL BRINDLEX_API int32_t BRINDLEX_CALL VyrTagParse(const uint8_t* block, const uint16_t* blockSize) noexcept {
  if (blockSize == nullptr) return BRINDLEX_FAILURE;
  const uint16_t length = *blockSize;
  if (block == nullptr && length > 0) return BRINDLEX_FAILURE;
  CMProfTagParser* parser = CallingThreadParser(Lookup::kFindOrCreate);
  if (parser == nullptr) return BRINDLEX_FAILURE;
  return ResultOf(parser->TagParse(block, length));
}

BRINDLEX_API uint32_t BRINDLEX_CALL VyrbrindlexVer(void) noexcept { return BRINDLEX_VERSION_WORD; }

}  // extern "C"

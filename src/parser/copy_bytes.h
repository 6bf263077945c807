// Copying a value: out to the caller's buffer in a data query, and into
// a record's own buffer when a parse fills or refills it.
//
// A Windows build reaches memcpy in the system's msvcrt.dll through the
// import table, and under Wine that is two calls deep in 64-bit code and
// three in 32-bit code (memcpy, memmove there, then an SSE2 copy that
// starts and ends with single string moves). So there a value of up to 255
// bytes, every value of a block with one-byte length fields, is copied
// here: in 16-byte moves, the last one overlapping the one before, or
// below 16 bytes in two overlapping moves of 8 or 4 bytes, or bytewise.
// Query pair at 255 tags of 255 bytes ÷ a bare map pair (which copies with
// that memcpy), interleaved runs under Wine 8: 32-bit DLL 0.84 → 0.65,
// 64-bit DLL 0.73 → 0.53–0.57. What did not pay there: `rep movsb` (0.89
// in the 32-bit DLL, 0.86 in the 64-bit one), 32-bit general-purpose moves
// in a 32-bit build (0.94), 32 bytes a step (the same as 16). A longer
// value (only two-byte length fields make one) is left to memcpy, whose
// calls cost little beside such a copy.
//
// Other builds call memcpy: glibc's was faster than this loop for 255-byte
// values (Linux query pair ÷ map pair 0.62 with it, 0.75 with the loop).
//
// In a parse's refill the length is known to be under 256, and GCC would
// expand such a copy into `rep movs`, whose start-up alone costs about
// what either of the copies above takes for the whole value. Maximal
// re-parse ÷ walk-and-copy, in batches taking turns with the floor's:
// Linux 1.34–1.38 with `rep movsq`, 0.95–0.98 with glibc's memcpy; 32-bit
// DLL 1.36–1.40 → 1.17–1.22 and 64-bit DLL 1.37–1.48 → 1.09–1.10 with the
// loop here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "parser/first_call.h"

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
#define BRINDLEX_COPY_IN_LINE 1
#include <emmintrin.h>
#if !defined(__SSE2__)
#include <cpuid.h>
#endif
#endif

namespace brindlex {

#if defined(BRINDLEX_COPY_IN_LINE)
namespace copy_bytes_detail {

#if defined(__SSE2__)
#define BRINDLEX_SSE2_COPY inline
#else
// A 32-bit build targets processors without SSE2 too: the loop is compiled
// for SSE2 apart and runs only where the processor has it.
// Of internal linkage, a copy in each file that copies, so that the
// parser's can be kept with the code of a thread's first parse
// (first_call.h), which copies with it too.
#define BRINDLEX_SSE2_COPY __attribute__((target("sse2"), noinline)) BRINDLEX_FIRST_CALL static

inline bool ProcessorHasSse2() noexcept {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
}

// Asked once, while the module's static objects are constructed; until
// then it reads false, and memcpy copies.
inline const bool kProcessorHasSse2 = ProcessorHasSse2();
#endif

// `count` is at most 255; `to` and `from` do not overlap.
BRINDLEX_SSE2_COPY void CopyShort(std::uint8_t* to, const std::uint8_t* from, std::size_t count) noexcept {
  if (count >= 16) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16));
    std::uint8_t* const lastTo = to + count - 16;
    for (std::size_t done = 16; done < count; done += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
      to += 16;
      from += 16;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lastTo), last);
  } else if (count >= 8) {
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + count - 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), head);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + count - 8), tail);
  } else if (count >= 4) {
    std::uint32_t head = 0, tail = 0;
    __builtin_memcpy(&head, from, 4);
    __builtin_memcpy(&tail, from + count - 4, 4);
    __builtin_memcpy(to, &head, 4);
    __builtin_memcpy(to + count - 4, &tail, 4);
  } else if (count > 0) {
    const std::uint8_t first = from[0], middle = from[count / 2], end = from[count - 1];
    to[0] = first;
    to[count / 2] = middle;
    to[count - 1] = end;
  }
}

#undef BRINDLEX_SSE2_COPY

}  // namespace copy_bytes_detail
#endif

// Whether a value of a cache line or more is copied faster from a line's
// start, where the first parse then puts it. glibc's memcpy, moving 32
// bytes at a time, was; the loop above, moving 16, was not (see the first
// parse in tag_parser.cpp for the figures).
#if defined(BRINDLEX_COPY_IN_LINE)
constexpr bool kCopiesFasterFromLineStart = false;
#else
constexpr bool kCopiesFasterFromLineStart = true;
#endif

// Copies `count` bytes from `from` to `to`, which do not overlap.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) noexcept {
#if defined(BRINDLEX_COPY_IN_LINE)
#if defined(__SSE2__)
  const bool inLine = count <= 0xFF;
#else
  const bool inLine = count <= 0xFF && copy_bytes_detail::kProcessorHasSse2;
#endif
  if (inLine) {
    copy_bytes_detail::CopyShort(to, from, count);
    return;
  }
#else
  // Hidden from the compiler, a length it knows to be under 256 keeps the
  // call instead of becoming `rep movs` (see the top of this file).
  asm("" : "+r"(count));
#endif
  std::memcpy(to, from, count);
}

}  // namespace brindlex

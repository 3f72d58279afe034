// Skipping to the next byte a scan reacts to.
//
// A scan that has a rule for only a few byte values spends most of its time
// on bytes it has no rule for. SkipToAny finds the next byte of a small set,
// sixteen bytes at a time where the machine allows, so the scan runs its
// per-byte step only where a step can do something.
#pragma once

#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wp::files {

// The first position from `i` on, below `end`, whose byte is one of `Set`;
// `end` when there is none (`i` itself when it is
// past `end`). Reads only bytes[i] to bytes[end - 1].
template <std::uint8_t... Set>
std::uint32_t SkipToAny(const std::uint8_t* bytes, std::uint32_t i, std::uint32_t end) {
  static_assert(sizeof...(Set) > 0);
#if defined(__SSE2__)
  while (i < end && end - i >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(Set))))), ...);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < end; ++i) {
    const std::uint8_t b = bytes[i];
    if (((b == Set) || ...)) return i;
  }
  return i;
}

}  // namespace wp::files

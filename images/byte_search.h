// Forward searches for the next byte a scan reacts to, sixteen bytes at a
// time where SSE2 is there. Every load stays inside the view: a block is read
// only when all of its sixteen bytes lie before the view's end, and the rest
// is walked byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/buffer.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WP_BYTE_SEARCH_SSE2 1
#endif

namespace wp::search {

// The first position in [from, end) that holds `a`; `end` when none.
inline std::uint32_t FindBefore(ByteView text, std::uint32_t from, std::uint32_t end,
                                std::uint8_t a) {
  if (end > text.size) end = text.size;
  if (from >= end) return end;
#ifdef WP_BYTE_SEARCH_SSE2
  // Inline: most searches here end within a few bytes, where a call costs more.
  std::uint32_t i = from;
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  while (end - i >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, va));
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
  for (; i < end; ++i)
    if (text.data[i] == a) return i;
  return end;
#else
  const void* hit = std::memchr(text.data + from, a, end - from);
  return hit ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - text.data) : end;
#endif
}

// The first position at or after `from` that holds `a`; text.size when none.
inline std::uint32_t Find(ByteView text, std::uint32_t from, std::uint8_t a) {
  return FindBefore(text, from, text.size, a);
}

// The first position at or after `from` that holds `a` or `b`; text.size when none.
inline std::uint32_t FindEither(ByteView text, std::uint32_t from, std::uint8_t a, std::uint8_t b) {
  std::uint32_t i = from;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  while (i < text.size && text.size - i >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)));
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < text.size; ++i) {
    const std::uint8_t c = text.data[i];
    if (c == a || c == b) return i;
  }
  return text.size;
}

// How many bytes of the view equal `a`.
inline std::uint64_t Count(ByteView text, std::uint8_t a) {
  std::uint64_t count = 0;
  std::uint32_t i = 0;
#ifdef WP_BYTE_SEARCH_SSE2
  // Byte lanes count the hits of up to 255 blocks; then they are summed up.
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  while (text.size - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int blocks = 0; blocks < 255 && text.size - i >= 16; ++blocks, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, va));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < text.size; ++i) count += text.data[i] == a;
  return count;
}

}  // namespace wp::search

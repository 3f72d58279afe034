// Skipping, inside a tag, to the next byte a table scan must look at.
//
// Inside a tag the table scans react to a few bytes wherever they stand (the
// '<' and '>', the '/' of an end tag, the '-' that may end a comment) and to
// the start of a name they read, but only where it follows a separator
// (white space before an attribute, also an apostrophe or a ';' before a
// style declaration). The stops are found sixteen bytes a step
// where SSE2 is there.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "frame/byte_search.h"

namespace wp::tables {

// Every byte of `always`, and the start of each name of `names` where it
// follows one of `separators`. A name is given by its first two letters,
// in lower case ("co" for colspan), and the names start with different
// letters: a stop is the first letter (in either case) where the byte after
// it is the second one (in either case). Other bytes that start no name the
// scan reads, so passing over them loses nothing.
template <std::size_t kAlways, std::size_t kLetters, std::size_t kSeparators>
class TagStops {
 public:
  static_assert(kLetters % 2 == 0, "names are given by two letters");

  constexpr TagStops(const char (&always)[kAlways + 1], const char (&names)[kLetters + 1],
                     const char (&separators)[kSeparators + 1]) {
    for (std::size_t k = 0; k < kAlways; ++k) {
      const auto b = static_cast<std::uint8_t>(always[k]);
      is_always_[b] = true;
      for (std::uint8_t& lane : always_[k]) lane = b;
    }
    for (std::size_t k = 0; k < kLetters; k += 2) {
      const auto b = static_cast<std::uint8_t>(names[k]);
      second_[b] = second_[b - 32] = static_cast<std::uint8_t>(names[k + 1]);
    }
    for (std::size_t k = 0; k < kSeparators; ++k) {
      const auto b = static_cast<std::uint8_t>(separators[k]);
      is_separator_[b] = true;
      for (std::uint8_t& lane : separators_[k]) lane = b;
    }
  }

  // The byte at i (below `end`) is a stop; a name at 0 follows no
  // separator, and one whose second letter would lie at `end` is none.
  bool At(const std::uint8_t* data, std::uint32_t i, std::uint32_t end) const {
    if (is_always_[data[i]]) return true;
    const std::uint8_t second = second_[data[i]];
    return second != 0 && i > 0 && is_separator_[data[i - 1]] && i + 1 < end &&
           Fold(data[i + 1]) == second;
  }

  // The first stop in [p, end), or `end`. Every index read lies in
  // [p - 1, end) and inside [0, end).
  std::uint32_t Next(const std::uint8_t* data, std::uint32_t p, std::uint32_t end) const {
    std::uint32_t i = p;
    if (i == 0 && i < end) {
      if (At(data, 0, end)) return 0;
      i = 1;
    }
    if (i < end && At(data, i, end)) return i;  // a stop right at hand is common
#ifdef WP_BYTE_SEARCH_SSE2
    while (i < end && end - i >= 16) {
      // The candidates are the stops and every byte after a separator; a
      // candidate is a stop when it is one of the bytes or starts a name.
      unsigned mask = Candidates(data + i);
      while (mask != 0) {
        const std::uint32_t at = i + static_cast<std::uint32_t>(std::countr_zero(mask));
        if (At(data, at, end)) return at;
        mask &= mask - 1;
      }
      i += 16;
    }
#endif
    while (i < end && !At(data, i, end)) ++i;
    return i;
  }

 private:
  using Lanes = std::uint8_t[16];

#ifdef WP_BYTE_SEARCH_SSE2
  // One bit for each byte of the sixteen at `at` that is in `always` or
  // follows a separator.
  unsigned Candidates(const std::uint8_t* at) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_setzero_si128();
    for (std::size_t k = 0; k < kAlways; ++k)
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, Row(always_[k])));
    if constexpr (kLetters > 0) {
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
      for (std::size_t k = 0; k < kSeparators; ++k)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(before, Row(separators_[k])));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }

  static __m128i Row(const Lanes& lanes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  }
#endif

  // Each byte of the sets repeated sixteen times, for the block compares.
  alignas(16) Lanes always_[kAlways] = {};
  alignas(16) Lanes separators_[kSeparators > 0 ? kSeparators : 1] = {};
  std::array<bool, 256> is_always_{};
  std::array<std::uint8_t, 256> second_{};  // by a name's first letter: its second, else 0
  std::array<bool, 256> is_separator_{};
};

// The '<' at i begins a comment or a table, row or cell tag, start or end:
// it is followed by a 't' (in either case), by "!-" or by "/t" (either
// case), or stands too close to `end` for the bytes after it.
inline bool TableMarkupAt(const std::uint8_t* data, std::uint32_t i, std::uint32_t end) {
  if (end - i < 3) return true;
  const std::uint8_t second = data[i + 1], third = data[i + 2];
  return (second | 0x20) == 't' || (second == '!' && third == '-') ||
         (second == '/' && (third | 0x20) == 't');
}

// The first '<' in [from, end) at which TableMarkupAt holds, or `end`. Every
// index read lies inside [from, end).
inline std::uint32_t NextTableMarkup(const std::uint8_t* data, std::uint32_t from,
                                     std::uint32_t end) {
  // The next '<' is most often one of them: it is found in one search.
  std::uint32_t i = FindByte(ByteView{data, end}, from, '<');
  if (i >= end || TableMarkupAt(data, i, end)) return i;
  ++i;
#ifdef WP_BYTE_SEARCH_SSE2
  // Past a '<' that is none, sixteen positions a step.
  const __m128i open = _mm_set1_epi8('<');
  const __m128i fold = _mm_set1_epi8(0x20);  // bit 5 folds only 'T' onto 't'
  const __m128i t = _mm_set1_epi8('t');
  const __m128i bang = _mm_set1_epi8('!');
  const __m128i dash = _mm_set1_epi8('-');
  const __m128i slash = _mm_set1_epi8('/');
  while (i < end && end - i >= 18) {
    const auto at = [&](std::uint32_t k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k));
    };
    const __m128i first = at(0), second = at(1), third = at(2);
    const __m128i comment =
        _mm_and_si128(_mm_cmpeq_epi8(second, bang), _mm_cmpeq_epi8(third, dash));
    const __m128i end_tag =
        _mm_and_si128(_mm_cmpeq_epi8(second, slash), _mm_cmpeq_epi8(_mm_or_si128(third, fold), t));
    const __m128i named =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(second, fold), t), _mm_or_si128(comment, end_tag));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, open), named)));
    if (mask != 0) return i + static_cast<std::uint32_t>(std::countr_zero(mask));
    i += 16;
  }
#endif
  for (; i < end; ++i)
    if (data[i] == '<' && TableMarkupAt(data, i, end)) return i;
  return end;
}

template <std::size_t kA, std::size_t kL, std::size_t kS>
TagStops(const char (&)[kA], const char (&)[kL], const char (&)[kS])
    -> TagStops<kA - 1, kL - 1, kS - 1>;

}  // namespace wp::tables

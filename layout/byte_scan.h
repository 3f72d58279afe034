// Skipping helpers of the layout scans beyond the byte tables of the frame: a
// scan in a given state reacts to a few bytes only, so it jumps from one of
// them to the next instead of running every matcher at every byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"

namespace wp {

// The first position at or after `p` holding '<' or '>', or where a name
// could begin: its first two letters (given in lower case) in either case.
// A letter followed by anything else cannot start the name, so it is passed
// over. Returns text.size when there is none.
inline std::uint32_t SkipToTagOrName(ByteView text, std::uint32_t p, const char* name) {
  const std::uint8_t first = static_cast<std::uint8_t>(name[0]);
  const std::uint8_t second = static_cast<std::uint8_t>(name[1]);
  const std::uint8_t* data = text.data;
  const std::uint32_t size = text.size;
#ifdef WP_BYTE_SEARCH_SSE2
  if (p < size) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i close = _mm_set1_epi8('>');
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8(static_cast<char>(first));
    const __m128i b = _mm_set1_epi8(static_cast<char>(second));
    // Sixteen positions a round while their bytes and the ones after them
    // lie inside the view.
    while (size - p >= 17) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
      const __m128i name_hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, lower), a),
                                             _mm_cmpeq_epi8(_mm_or_si128(w, lower), b));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)), name_hit);
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0)
        return p + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
      p += 16;
    }
  }
#endif
  for (; p < size; ++p) {
    const std::uint8_t c = data[p];
    if (c == '<' || c == '>') return p;
    // Setting bit 5 folds a letter to lower case and makes no other byte a
    // lower-case letter.
    if ((c | 0x20) == first && (text.at(std::uint64_t{p} + 1) | 0x20) == second) return p;
  }
  return size;
}

namespace detail {

// ForEachTag and ForEachTagOrName: with kNames, the two names' starts are
// stops too.
template <bool kNames, class Visit>
void ForEachStop(ByteView text, std::uint32_t p, const char* one, const char* other, Visit visit) {
  const std::uint8_t a1 = static_cast<std::uint8_t>(one[0]);
  const std::uint8_t a2 = static_cast<std::uint8_t>(one[1]);
  const std::uint8_t b1 = static_cast<std::uint8_t>(other[0]);
  const std::uint8_t b2 = static_cast<std::uint8_t>(other[1]);
  const std::uint8_t* data = text.data;
  const std::uint32_t size = text.size;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i open = _mm_set1_epi8('<');
  const __m128i close = _mm_set1_epi8('>');
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i va1 = _mm_set1_epi8(static_cast<char>(a1));
  const __m128i va2 = _mm_set1_epi8(static_cast<char>(a2));
  const __m128i vb1 = _mm_set1_epi8(static_cast<char>(b1));
  const __m128i vb2 = _mm_set1_epi8(static_cast<char>(b2));
  // A block of sixteen positions while their bytes and the ones after them
  // lie inside the view.
  while (p < size && size - p >= 17) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close));
    if constexpr (kNames) {
      const __m128i fv = _mm_or_si128(v, lower);
      const __m128i fw =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1)), lower);
      hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(fv, va1), _mm_cmpeq_epi8(fw, va2)));
      if (a1 != b1 || a2 != b2)
        hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(fv, vb1), _mm_cmpeq_epi8(fw, vb2)));
    }
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    std::uint32_t next = p + 16;
    while (mask != 0) {
      const std::uint32_t q = p + static_cast<std::uint32_t>(std::countr_zero(mask));
      const std::uint32_t resume = visit(q);
      if (resume >= p + 16) {
        next = resume;
        break;
      }
      mask &= ~0u << (resume - p);  // the positions before resume are done
    }
    p = next;
  }
#endif
  while (p < size) {
    const std::uint8_t c = data[p];
    // Setting bit 5 folds a letter to lower case and makes no other byte a
    // lower-case letter.
    const std::uint8_t fc = c | 0x20;
    const std::uint8_t fn = text.at(std::uint64_t{p} + 1) | 0x20;
    if (c == '<' || c == '>' || (kNames && ((fc == a1 && fn == a2) || (fc == b1 && fn == b2)))) {
      p = visit(p);
    } else {
      ++p;
    }
  }
}

}  // namespace detail

// Calls `visit(q)` at each position q from `p` on, in increasing order, that
// holds '<' or '>' or where one of two names could begin: its first two
// letters (given in lower case) in either case. The names may be the same.
// `visit` returns where the search goes on, at least q + 1. For a scan that
// reacts to few bytes in every state: the positions come from one pass of
// sixteen-byte blocks, without a search being set up for each.
template <class Visit>
void ForEachTagOrName(ByteView text, std::uint32_t p, const char* one, const char* other,
                      Visit visit) {
  detail::ForEachStop<true>(text, p, one, other, visit);
}

// The same for one name.
template <class Visit>
void ForEachTagOrName(ByteView text, std::uint32_t p, const char* name, Visit visit) {
  detail::ForEachStop<true>(text, p, name, name, visit);
}

// The same for '<' and '>' alone.
template <class Visit>
void ForEachTag(ByteView text, std::uint32_t p, Visit visit) {
  detail::ForEachStop<false>(text, p, "<<", "<<", visit);
}

// A word of one to sixteen bytes, written in lower case, matched with its
// letters in either case: At() says what MatchNoCaseAt says, in a load or two
// of eight bytes. Setting bit 5 of a byte whose pattern byte is a letter
// folds it as Fold does for that comparison; other bytes are compared as
// they are. Made once, as a constant: constexpr FoldedWord kStyle("style=").
template <std::size_t N>
class FoldedWord {
 public:
  static constexpr std::size_t kLength = N - 1;
  static_assert(kLength >= 1 && kLength <= 16, "one to sixteen bytes");

  constexpr explicit FoldedWord(const char (&word)[N]) {
    for (std::size_t k = 0; k < kLength; ++k) {
      const auto c = static_cast<std::uint8_t>(word[k]);
      pattern_[k / 8] |= std::uint64_t{c} << (8 * (k % 8));
      if (c >= 'a' && c <= 'z') fold_[k / 8] |= std::uint64_t{0x20} << (8 * (k % 8));
    }
  }

  // Whether the word stands at p (a pattern byte never matches past the view).
  bool At(ByteView text, std::uint64_t p) const {
    if (p > text.size || text.size - p < kLength) return false;
    if (!Chunk<0>(text.data + p)) return false;
    if constexpr (kLength > 8) return Chunk<1>(text.data + p);
    return true;
  }

 private:
  template <std::size_t kChunk>
  bool Chunk(const std::uint8_t* at) const {
    constexpr std::size_t kFirst = 8 * kChunk;
    constexpr std::size_t kCount = kLength - kFirst < 8 ? kLength - kFirst : 8;
    std::uint64_t bytes = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&bytes, at + kFirst, kCount);
    } else {
      for (std::size_t k = 0; k < kCount; ++k) bytes |= std::uint64_t{at[kFirst + k]} << (8 * k);
    }
    return (bytes | fold_[kChunk]) == pattern_[kChunk];
  }

  std::uint64_t pattern_[2] = {};
  std::uint64_t fold_[2] = {};
};

template <std::size_t N>
FoldedWord(const char (&)[N]) -> FoldedWord<N>;

// The first position at or after `p` (below `length`) whose mark is not
// kKeep, or `length`.
inline std::uint32_t SkipKept(const std::uint8_t* marks, std::uint32_t p, std::uint32_t length) {
  constexpr std::uint64_t kKeepWord = 0x0101010101010101u * kKeep;
  // Eight marks a round while eight remain.
  while (p < length && length - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, marks + p, sizeof word);
    if (word != kKeepWord) break;
    p += 8;
  }
  while (p < length && marks[p] == kKeep) ++p;
  return p;
}

// Copies the kept bytes of `data` (the first `length`) forward over the
// dropped ones: `drops` holds the ranges to drop, first..last inclusive, in
// increasing order, not overlapping, inside the first `length` bytes. Returns
// the count kept.
template <class Ranges>
std::uint32_t CompactRangesInPlace(std::uint8_t* data, std::uint32_t length, const Ranges& drops) {
  std::uint32_t write = 0;
  std::uint32_t read = 0;
  for (const auto& range : drops) {
    const std::uint32_t keep = range.first - read;
    if (write != read && keep > 0) std::memmove(data + write, data + read, keep);
    write += keep;
    read = range.last + 1;
  }
  const std::uint32_t keep = length - read;
  if (write != read && keep > 0) std::memmove(data + write, data + read, keep);
  return write + keep;
}

}  // namespace wp

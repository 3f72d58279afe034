// Byte sets that scans jump between. A scan in a given state reacts to a few
// bytes only: it passes over every other byte without stepping it, so a set
// must hold each byte at which some test of that state could succeed (a
// delimiter, or the first byte of a pattern, in both cases for a folding
// matcher).
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define WP_BYTE_TABLE_SSE2 1
#endif

#include "frame/buffer.h"
#include "frame/matchers.h"

namespace wp {

// A set of bytes as a 256-entry table. A set of one to four members also
// keeps them in rows of sixteen, for a search that compares sixteen bytes at
// once (SkipTo).
class ByteTable {
 public:
  constexpr ByteTable() = default;
  constexpr explicit ByteTable(const char* members) { Add(members); }

  constexpr void Add(std::uint8_t b) {
    if (table_[b]) return;
    table_[b] = true;
    // The first member fills every row; each later one (up to the fourth)
    // takes its own row.
    for (int k = count_; k < 4 && (count_ == 0 || k == count_); ++k)
      for (int j = 0; j < 16; ++j) splat_[k][j] = b;
    ++count_;
  }
  constexpr void Add(const char* members) {
    for (const char* m = members; *m != 0; ++m) Add(static_cast<std::uint8_t>(*m));
  }
  // Every byte that a folding matcher compares equal to the pattern byte.
  constexpr void AddFolded(char pattern_byte) {
    for (int b = 0; b < 256; ++b)
      if (Fold(static_cast<std::uint8_t>(b)) == static_cast<std::uint8_t>(pattern_byte))
        Add(static_cast<std::uint8_t>(b));
  }

  constexpr bool Has(std::uint8_t b) const { return table_[b]; }

  constexpr ByteTable operator|(const ByteTable& other) const {
    ByteTable both = *this;
    for (int i = 0; i < 256; ++i)
      if (other.table_[i]) both.Add(static_cast<std::uint8_t>(i));
    return both;
  }

  // The first index from `i` on, below `end` (at most the view's size), whose
  // byte is in the set; `end` when there is none. A table walk, for sets
  // whose bytes come a few apart.
  std::uint32_t Next(ByteView text, std::uint32_t i, std::uint32_t end) const {
    const std::uint8_t* d = text.data;
    // Four bytes a test while none of them is in the set.
    while (std::uint64_t{i} + 4 <= end &&
           !(table_[d[i]] | table_[d[i + 1]] | table_[d[i + 2]] | table_[d[i + 3]]))
      i += 4;
    while (i < end && !table_[d[i]]) ++i;
    return i;
  }

  constexpr bool Small() const { return count_ >= 1 && count_ <= 4; }
  // Member i (the first again past the last) repeated sixteen times.
  const std::uint8_t* Splat(int i) const { return splat_[i]; }

 private:
  bool table_[256] = {};
  alignas(16) std::uint8_t splat_[4][16] = {};
  int count_ = 0;
};

// The first position at or after `p` whose byte is in `set`, or text.size.
// Sixteen bytes a step for a small set where SSE2 is there.
inline std::uint32_t SkipTo(ByteView text, std::uint32_t p, const ByteTable& set) {
  const std::uint8_t* data = text.data;
  const std::uint32_t size = text.size;
#ifdef WP_BYTE_TABLE_SSE2
  if (set.Small() && p < size) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(set.Splat(0)));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(set.Splat(1)));
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(set.Splat(2)));
    const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(set.Splat(3)));
    // Sixteen bytes a round while sixteen remain inside the view.
    while (size - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0)
        return p + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
      p += 16;
    }
  }
#endif
  // Four bytes a round while four remain, then one at a time; every index
  // stays below size.
  while (p < size && size - p >= 4) {
    if (set.Has(data[p])) return p;
    if (set.Has(data[p + 1])) return p + 1;
    if (set.Has(data[p + 2])) return p + 2;
    if (set.Has(data[p + 3])) return p + 3;
    p += 4;
  }
  while (p < size && !set.Has(data[p])) ++p;
  return p;
}

}  // namespace wp

// Skipping to the next byte a scan can react to.
//
// A scan that reacts only to a few bytes in its current state passes over
// the others in bulk: sixteen bytes per step where SSE2 is there, one at a
// time otherwise. A block is loaded only when all of its sixteen bytes lie
// before the end of the search; the rest is walked byte by byte, so every
// read stays inside [from, end).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/buffer.h"
#include "frame/matchers.h"

// GCC and Clang define __SSE2__ for x86-64 and for i686 with -msse2 (MinGW
// too); MSVC says so with _M_X64, or _M_IX86_FP for /arch:SSE2 on x86.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define WP_BYTE_SEARCH_SSE2 1
#endif

namespace wp {

// A set of `kCount` bytes, named when it is made: ByteSet stops{'<', '>'}.
// Making one fills a 256-entry table, so a scan keeps its sets outside its
// loop (as constants, or locals made once per document).
template <std::size_t kCount>
class ByteSet {
 public:
  static_assert(kCount >= 1 && kCount <= 12, "one to twelve bytes");

  template <class... Bytes>
  explicit ByteSet(Bytes... bytes) : keys_{static_cast<std::uint8_t>(bytes)...} {
    for (bool& member : members_) member = false;
    for (std::uint8_t key : keys_) members_[key] = true;
#ifdef WP_BYTE_SEARCH_SSE2
    for (std::size_t k = 0; k < kCount; ++k)
      vectors_[k] = _mm_set1_epi8(static_cast<char>(keys_[k]));
#endif
  }

  bool Has(std::uint8_t b) const {
    return members_[b];
  }

  // The first position in [from, size) whose byte is in the set, or `size`.
  std::uint32_t Next(const std::uint8_t* data, std::uint32_t from, std::uint32_t size) const {
    if (from >= size) return size;
    std::uint32_t i = from;
#ifdef WP_BYTE_SEARCH_SSE2
    if (members_[data[i]]) return i;  // a stop right at hand is common
    while (size - i >= 16) {
      const unsigned mask = Hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
      if (mask != 0) return i + static_cast<std::uint32_t>(std::countr_zero(mask));
      i += 16;
    }
#endif
    while (i < size && !members_[data[i]]) ++i;
    return i;
  }

  // Copies the bytes from `from` up to the next stop (or `size`) to `out`
  // at `length`, which it advances, and returns the stop. `out` must have
  // room for size - from bytes at `length`: in a copy that never grows
  // (length <= from, `out` as large as the input) that always holds. Bytes
  // past the stop may be written too; the copy goes on over them.
  std::uint32_t CopyToNext(const std::uint8_t* data, std::uint32_t from, std::uint32_t size,
                           std::uint8_t* out, std::uint32_t& length) const {
    std::uint32_t i = from;
#ifdef WP_BYTE_SEARCH_SSE2
    while (i < size && size - i >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), v);
      const unsigned mask = Hits(v);
      if (mask != 0) {
        const auto ahead = static_cast<std::uint32_t>(std::countr_zero(mask));
        length += ahead;
        return i + ahead;
      }
      i += 16;
      length += 16;
    }
#endif
    while (i < size && !members_[data[i]]) out[length++] = data[i++];
    return i;
  }

 private:
#ifdef WP_BYTE_SEARCH_SSE2
  // One bit for each byte of `v` that is in the set.
  unsigned Hits(__m128i v) const {
    __m128i hit = _mm_cmpeq_epi8(v, vectors_[0]);
    for (std::size_t k = 1; k < kCount; ++k)
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, vectors_[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }

  __m128i vectors_[kCount];
#endif
  std::uint8_t keys_[kCount];
  bool members_[256];
};

template <class... Bytes>
ByteSet(Bytes...) -> ByteSet<sizeof...(Bytes)>;

// The first position in [from, end) that holds `byte`; `end` when there is
// none. An `end` past the view counts as the view's size.
inline std::uint32_t FindByte(ByteView text, std::uint32_t from, std::uint32_t end,
                              std::uint8_t byte) {
  if (end > text.size) end = text.size;
  if (from >= end) return end;
#ifdef WP_BYTE_SEARCH_SSE2
  // Most searches end within a few bytes, where a call costs more than the
  // search: the first block is tested here, and only a longer search goes on
  // in memchr, which takes wider steps where the machine has them.
  if (end - from < 16) {
    for (std::uint32_t i = from; i < end; ++i)
      if (text.data[i] == byte) return i;
    return end;
  }
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + from));
  const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(byte))));
  if (mask != 0)
    return from + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
  from += 16;
  if (from == end) return end;
#endif
  const void* hit = std::memchr(text.data + from, byte, end - from);
  return hit == nullptr
             ? end
             : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - text.data);
}

// The first position at or after `from` that holds `byte`; the view's size
// when there is none.
inline std::uint32_t FindByte(ByteView text, std::uint32_t from, std::uint8_t byte) {
  return FindByte(text, from, text.size, byte);
}

// The last position in [from, end) that holds `byte`; `end` when there is
// none. An `end` past the view counts as the view's size. Sixteen bytes a
// step from the end where SSE2 is there.
inline std::uint32_t FindLastByte(ByteView text, std::uint32_t from, std::uint32_t end,
                                  std::uint8_t byte) {
  if (end > text.size) end = text.size;
  if (from >= end) return end;
  std::uint32_t i = end;  // [from, i) is left to search
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  while (i - from >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i - 16));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (mask != 0) return i - 16 + static_cast<std::uint32_t>(std::bit_width(mask)) - 1;
    i -= 16;
  }
#endif
  while (i > from) {
    --i;
    if (text.data[i] == byte) return i;
  }
  return end;
}

// The last position in [from, end) holding '<' or '>', or `end` when there
// is none (an `end` past the view counts as the view's size). Sixteen bytes
// a step from the end where SSE2 is there. A scan that passes over tags
// without stepping them asks it whether a position lies inside one.
inline std::uint32_t FindLastTagMark(ByteView text, std::uint32_t from, std::uint32_t end) {
  if (end > text.size) end = text.size;
  if (from >= end) return end;
  std::uint32_t i = end;  // [from, i) is left to search
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i open = _mm_set1_epi8('<');
  const __m128i close = _mm_set1_epi8('>');
  while (i - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i - 16));
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close))));
    if (mask != 0) return i - 16 + static_cast<std::uint32_t>(std::bit_width(mask)) - 1;
    i -= 16;
  }
#endif
  while (i > from) {
    --i;
    if (text.data[i] == '<' || text.data[i] == '>') return i;
  }
  return end;
}

// How many bytes of the view equal `byte`.
inline std::uint64_t CountByte(ByteView text, std::uint8_t byte) {
  std::uint64_t count = 0;
  std::uint32_t i = 0;
#ifdef WP_BYTE_SEARCH_SSE2
  // Byte lanes count the hits of up to 255 blocks; then they are summed up.
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  while (text.size - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int blocks = 0; blocks < 255 && text.size - i >= 16; ++blocks, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, wanted));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < text.size; ++i) count += text.data[i] == byte;
  return count;
}

// A set of any bytes as a 256-entry table, for scans whose sets are larger
// than a ByteSet's or made up at run time. A scan in a given state passes
// over every byte outside its set without stepping it, so the set must hold
// each byte at which some test of that state could succeed (a delimiter, or
// the first byte of a pattern, in both cases for a folding matcher).
// A set of one to four members also keeps them in rows of sixteen, for a
// search that compares sixteen bytes at once (SkipTo).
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
#ifdef WP_BYTE_SEARCH_SSE2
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

namespace detail {

// The first position from `from` on where `first` stands and the byte after
// it, with the bits of `fold` set, is `second`; the view's size when there is
// none. Thirty-two positions a round while the pair is rare, then sixteen,
// where SSE2 is there.
inline std::uint32_t FindPair(ByteView text, std::uint32_t from, std::uint8_t first,
                              std::uint8_t second, std::uint8_t fold) {
  std::uint32_t i = from;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i key = _mm_set1_epi8(static_cast<char>(first));
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(second));
  const __m128i folding = _mm_set1_epi8(static_cast<char>(fold));
  // The pairs that start at the sixteen positions from `at` (bytes at to at + 16).
  const auto pairs = [&](std::uint32_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at));
    const __m128i next = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at + 1)), folding);
    return _mm_and_si128(_mm_cmpeq_epi8(here, key), _mm_cmpeq_epi8(next, wanted));
  };
  while (i < text.size && text.size - i >= 33) {
    if (_mm_movemask_epi8(_mm_or_si128(pairs(i), pairs(i + 16))) != 0) break;
    i += 32;
  }
  // Sixteen positions a round while the byte after the last is inside the view.
  while (i < text.size && text.size - i >= 17) {
    const int mask = _mm_movemask_epi8(pairs(i));
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < text.size && text.size - i >= 2; ++i)
    if (text.data[i] == first && (text.data[i + 1] | fold) == second) return i;
  return text.size;
}

}  // namespace detail

// The first position p from `from` on where `first` stands and the byte
// after it is `letter` (a lower-case ASCII letter) in either case; the view's
// size when there is none. For a scan that reacts to a few tag names only:
// "<i" finds the image tags without a stop at every other tag.
inline std::uint32_t FindBeforeLetter(ByteView text, std::uint32_t from, std::uint8_t first,
                                      std::uint8_t letter) {
  // Bit 5 folds only the letter's upper case onto a lower-case letter.
  return detail::FindPair(text, from, first, letter, 0x20);
}

// The first position at or after `from` where `first` stands and `second`
// follows it, exactly; the view's size when there is none.
inline std::uint32_t FindBytePair(ByteView text, std::uint32_t from, std::uint8_t first,
                                  std::uint8_t second) {
  return detail::FindPair(text, from, first, second, 0);
}

// Sixty-four bytes of a text compared at once, for a scan that takes its
// stops from bit masks rather than from one search per stop: bit k of a mask
// stands for byte base + k. A scan makes the masks of a block once and then
// walks their set bits with the state it is in, so a stop costs a few
// instructions and no new search. The block at the text's end is read from a
// zero-filled copy: a mask of a byte other than 0 has no bit past the end.
class ByteMasks64 {
 public:
  ByteMasks64(ByteView text, std::uint64_t base) {
    const std::uint8_t* p = text.data + base;
    if (text.size - base < 64) {
      std::memset(tail_, 0, sizeof tail_);
      std::memcpy(tail_, p, static_cast<std::size_t>(text.size - base));
      p = tail_;
    }
#ifdef WP_BYTE_SEARCH_SSE2
    for (int k = 0; k < 4; ++k)
      vectors_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
#else
    bytes_ = p;
#endif
  }
  ByteMasks64(const ByteMasks64&) = delete;
  ByteMasks64& operator=(const ByteMasks64&) = delete;

  // The bytes equal to `b`.
  std::uint64_t Equal(std::uint8_t b) const {
#ifdef WP_BYTE_SEARCH_SSE2
    const __m128i key = _mm_set1_epi8(static_cast<char>(b));
    return Bits(_mm_cmpeq_epi8(vectors_[0], key), _mm_cmpeq_epi8(vectors_[1], key),
                _mm_cmpeq_epi8(vectors_[2], key), _mm_cmpeq_epi8(vectors_[3], key));
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= std::uint64_t{bytes_[k] == b} << k;
    return mask;
#endif
  }
  // The bytes equal to any of `bytes`.
  template <class... Bytes>
  std::uint64_t EqualAny(Bytes... bytes) const {
#ifdef WP_BYTE_SEARCH_SSE2
    __m128i hits[4];
    for (int k = 0; k < 4; ++k) {
      hits[k] = _mm_setzero_si128();
      ((hits[k] = _mm_or_si128(
            hits[k], _mm_cmpeq_epi8(vectors_[k], _mm_set1_epi8(static_cast<char>(bytes))))),
       ...);
    }
    return Bits(hits[0], hits[1], hits[2], hits[3]);
#else
    return (Equal(static_cast<std::uint8_t>(bytes)) | ...);
#endif
  }
  // The bytes equal to any of `letters` (lower-case ASCII letters) once 'A'
  // to 'Z' are folded to lower case.
  template <class... Letters>
  std::uint64_t EqualAnyFolded(Letters... letters) const {
#ifdef WP_BYTE_SEARCH_SSE2
    // Setting bit 5 folds only the upper-case letters onto a lower-case one.
    const __m128i fold = _mm_set1_epi8(0x20);
    __m128i hits[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i folded = _mm_or_si128(vectors_[k], fold);
      hits[k] = _mm_setzero_si128();
      ((hits[k] = _mm_or_si128(hits[k],
                               _mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(letters))))),
       ...);
    }
    return Bits(hits[0], hits[1], hits[2], hits[3]);
#else
    return ((Equal(static_cast<std::uint8_t>(letters)) |
             Equal(static_cast<std::uint8_t>(letters - 32))) |
            ...);
#endif
  }
  // The bytes below `b` (the zero fill past the end too).
  std::uint64_t Below(std::uint8_t b) const {
#ifdef WP_BYTE_SEARCH_SSE2
    // x < b exactly when min(x, b - 1) is x.
    const __m128i top = _mm_set1_epi8(static_cast<char>(b - 1));
    __m128i hits[4];
    for (int k = 0; k < 4; ++k)
      hits[k] = _mm_cmpeq_epi8(_mm_min_epu8(vectors_[k], top), vectors_[k]);
    return Bits(hits[0], hits[1], hits[2], hits[3]);
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= std::uint64_t{bytes_[k] < b} << k;
    return mask;
#endif
  }

 private:
#ifdef WP_BYTE_SEARCH_SSE2
  static std::uint64_t Bits(__m128i a, __m128i b, __m128i c, __m128i d) {
    const auto bits = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
  }
  __m128i vectors_[4];
#else
  const std::uint8_t* bytes_;
#endif
  std::uint8_t tail_[64];
};

// The bits of a 64-bit mask from `k` up (none for k >= 64).
inline std::uint64_t BitsFrom(std::uint64_t k) {
  return k >= 64 ? 0 : ~std::uint64_t{0} << k;
}
// The bits of a 64-bit mask below `k` (all for k >= 64): the bytes of a
// block that lie inside a text of size - base bytes from the block on.
inline std::uint64_t BitsBelow(std::uint64_t k) {
  return ~BitsFrom(k);
}

// The '>' of a block that close a "-->": those with a '-' in each of the two
// bytes before, the dashes of the block before counting for the first two.
inline std::uint64_t CommentCloseBits(std::uint64_t closes, std::uint64_t dashes,
                                      std::uint64_t dashes_before) {
  return closes & (dashes << 1 | dashes_before >> 63) & (dashes << 2 | dashes_before >> 62);
}

}  // namespace wp

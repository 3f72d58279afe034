// Skipping to the next byte a scan can react to.
//
// A scan that reacts only to a few bytes in its current state passes over
// the others in bulk: sixteen bytes per step where SSE2 is there, one at a
// time otherwise. Every read stays inside [from, size).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define WP_BYTE_SKIP_SSE2 1
#endif

namespace wp {

// A set of `kCount` bytes, named when it is made: ByteSet stops{'<', '>'}.
template <std::size_t kCount>
class ByteSet {
 public:
  static_assert(kCount >= 1 && kCount <= 8, "one to eight bytes");

  template <class... Bytes>
  explicit ByteSet(Bytes... bytes) : keys_{static_cast<std::uint8_t>(bytes)...} {
    for (bool& member : members_) member = false;
    for (std::uint8_t key : keys_) members_[key] = true;
#ifdef WP_BYTE_SKIP_SSE2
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
#ifdef WP_BYTE_SKIP_SSE2
    if (members_[data[i]]) return i;  // a stop right at hand is common
    while (size - i >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      __m128i hit = _mm_cmpeq_epi8(v, vectors_[0]);
      for (std::size_t k = 1; k < kCount; ++k)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, vectors_[k]));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(mask));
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
#ifdef WP_BYTE_SKIP_SSE2
    while (i < size && size - i >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), v);
      __m128i hit = _mm_cmpeq_epi8(v, vectors_[0]);
      for (std::size_t k = 1; k < kCount; ++k)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, vectors_[k]));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) {
        const auto ahead = static_cast<std::uint32_t>(__builtin_ctz(mask));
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
#ifdef WP_BYTE_SKIP_SSE2
  __m128i vectors_[kCount];
#endif
  std::uint8_t keys_[kCount];
  bool members_[256];
};

template <class... Bytes>
ByteSet(Bytes...) -> ByteSet<sizeof...(Bytes)>;

}  // namespace wp

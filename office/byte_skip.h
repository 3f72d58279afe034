// Skipping to the next byte a scan can react to.
//
// A scan that reacts only to a few bytes in its current state passes over
// the others in bulk: sixteen bytes per step where SSE2 is there, one at a
// time otherwise. Every read stays inside [from, size).
#pragma once

#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define WP_BYTE_SKIP_SSE2 1
#endif

namespace wp {

// A set of up to eight bytes.
class ByteSet {
 public:
  static constexpr int kMaxBytes = 8;

  // Bytes past the eighth are ignored; an empty list gives the set {0}.
  ByteSet(std::initializer_list<std::uint8_t> bytes) {
    int count = 0;
    std::uint8_t first = bytes.size() > 0 ? *bytes.begin() : 0;
    for (std::uint8_t& key : keys_) key = first;  // repeats are harmless
    for (std::uint8_t b : bytes) {
      if (count == kMaxBytes) break;
      keys_[count++] = b;
    }
    for (bool& member : members_) member = false;
    for (int k = 0; k < kMaxBytes; ++k) members_[keys_[k]] = true;
#ifdef WP_BYTE_SKIP_SSE2
    for (int k = 0; k < kMaxBytes; ++k) vectors_[k] = _mm_set1_epi8(static_cast<char>(keys_[k]));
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
    if (i < size && members_[data[i]]) return i;  // a stop right at hand is common
    while (size - i >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      __m128i hit = _mm_cmpeq_epi8(v, vectors_[0]);
      for (int k = 1; k < kMaxBytes; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, vectors_[k]));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(mask));
      i += 16;
    }
#endif
    while (i < size && !members_[data[i]]) ++i;
    return i;
  }

 private:
#ifdef WP_BYTE_SKIP_SSE2
  __m128i vectors_[kMaxBytes];
#endif
  std::uint8_t keys_[kMaxBytes];
  bool members_[256];
};

}  // namespace wp

#include "files/name_starts.h"

#include "frame/byte_search.h"

namespace wp::files {
namespace {

// The first position from `i` on, below `end`, where `first` stands and
// `second` follows it (a `second` at `end` is never looked for: the caller
// keeps end + 1 inside the text). `end` when there is none (`i` itself when
// it is past `end`).
std::uint32_t SkipToPair(const std::uint8_t* bytes, std::uint32_t i, std::uint32_t end,
                         std::uint8_t first, std::uint8_t second) {
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i a = _mm_set1_epi8(static_cast<char>(first));
  const __m128i b = _mm_set1_epi8(static_cast<char>(second));
  // The pairs that start at the sixteen positions from `at` (bytes at to at + 16).
  const auto pairs = [&](std::uint32_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
    return _mm_and_si128(_mm_cmpeq_epi8(here, a), _mm_cmpeq_epi8(next, b));
  };
  // Thirty-two starts a round, tested at once, while the pairs are rare.
  while (i < end && end - i >= 32) {
    if (_mm_movemask_epi8(_mm_or_si128(pairs(i), pairs(i + 16))) != 0) break;
    i += 32;
  }
  while (i < end && end - i >= 16) {
    // Bytes i to i + 16: the pair may start at any of the first sixteen.
    const int mask = _mm_movemask_epi8(pairs(i));
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < end; ++i)
    if (bytes[i] == first && bytes[i + 1] == second) return i;
  return i;
}

}  // namespace

NameStarts::NameStarts(ByteView text, const char* name, std::uint32_t length)
    : size_(text.size), bits_(text.size / 64 + 1, 0) {
  std::uint32_t m = 0;
  while (m < length && name[m] != 0) ++m;
  if (m < length && m != length - 1) return;  // a zero byte inside: never found
  const auto* p = reinterpret_cast<const std::uint8_t*>(name);
  if (m == 0) {
    for (std::uint32_t i = 0; i < text.size; ++i) Set(i);
    return;
  }
  if (m > text.size) return;
  // border[k]: the longest proper border of the first k + 1 pattern bytes.
  std::vector<std::uint32_t> border(m, 0);
  for (std::uint32_t k = 1, b = 0; k < m; ++k) {
    while (b > 0 && p[k] != p[b]) b = border[b - 1];
    if (p[k] == p[b]) ++b;
    border[k] = b;
  }
  // With nothing matched, the automaton stays put until the name's first
  // byte (for a longer name: its first two bytes) comes; those stretches are
  // passed over at once. A match needs m bytes, so none begins after
  // size - m.
  const std::uint32_t last_start = text.size - m;
  for (std::uint32_t i = 0, matched = 0; i < text.size; ++i) {
    if (matched == 0) {
      if (i > last_start) return;
      if (m == 1) {
        i = FindByte(text, i, p[0]);
      } else {
        i = SkipToPair(text.data, i, last_start + 1, p[0], p[1]);
      }
      if (i > last_start) return;
    }
    const std::uint8_t c = text.data[i];
    while (matched > 0 && c != p[matched]) matched = border[matched - 1];
    if (c == p[matched]) ++matched;
    if (matched == m) {
      Set(i + 1 - m);
      matched = border[m - 1];
    }
  }
}

}  // namespace wp::files

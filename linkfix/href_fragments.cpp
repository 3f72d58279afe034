// linkprep: turns %23 back into '#' inside href values.
//
// The library stands alone: its read, rewrite and write cycle is its own.
// Only the operating-system layer below it is shared with webprep's build.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "linkprep.h"
#include "platform/platform.h"

namespace linkfix {
namespace {

struct Release {
  std::size_t size;
  void operator()(std::uint8_t* p) const { wp::platform::Release(p, size); }
};
using Bytes = std::unique_ptr<std::uint8_t[], Release>;

Bytes Allocate(std::size_t size) {
  return Bytes(static_cast<std::uint8_t*>(wp::platform::AllocZeroed(size)), Release{size});
}

// "href" in any case, followed by '=' and preceded by a space, TAB, LF or CR.
bool MatchHrefAt(const std::uint8_t* text, std::uint32_t n, std::uint32_t i) {
  if (i == 0 || i + 4 >= n) return false;
  const std::uint8_t before = text[i - 1];
  if (before != ' ' && before != '\t' && before != '\n' && before != '\r') return false;
  static constexpr char kName[] = "href";
  for (std::uint32_t k = 0; k < 4; ++k) {
    std::uint8_t b = text[i + k];
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + 32);
    if (b != static_cast<std::uint8_t>(kName[k])) return false;
  }
  return text[i + 4] == '=';
}

// The first position from `i` on, below `end`, whose byte is `a`, `b` or `c`;
// `end` when there is none (`i` itself when it is past `end`). Sixteen bytes
// at a time where the machine allows.
std::uint32_t SkipToAny(const std::uint8_t* text, std::uint32_t i, std::uint32_t end,
                        std::uint8_t a, std::uint8_t b, std::uint8_t c) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
  while (i < end && end - i >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)),
                     _mm_cmpeq_epi8(block, vc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < end; ++i)
    if (text[i] == a || text[i] == b || text[i] == c) return i;
  return i;
}

// Rewrites the n - 2 file bytes of `text` in place; returns the new length.
// Each %23 becomes one '#', so the output never runs ahead of the input: the
// kept bytes move down only when a %23 is converted, and only into bytes that
// no later step reads (a step looks at most one byte back, and two bytes of
// every %23 are dropped).
std::uint32_t RepairHrefs(std::uint8_t* text, std::uint32_t n, bool convert) {
  struct {
    bool in_tag = false;
    bool in_href = false;
    bool after_equals = false;
    int quotes = 0;
  } state;
  const std::uint32_t end = n - 2;  // the file's bytes
  std::uint32_t out = 0;            // text[0, out) is the output so far
  std::uint32_t pending = 0;        // text[pending, i) is kept and not yet moved down
  for (std::uint32_t i = 0; i < end; ++i) {
    // Only the bytes a step can react to are visited: outside a tag its '<';
    // inside one its '>' and, by the state of the href value, the first byte
    // of "href", the '=' or the value's '%' and double quotes.
    if (!state.in_tag) {
      i = SkipToAny(text, i, end, '<', '<', '<');
    } else if (!state.in_href) {
      i = SkipToAny(text, i, end, '>', 'h', 'H');
    } else if (!state.after_equals) {
      i = SkipToAny(text, i, end, '>', '=', '=');
    } else {
      i = SkipToAny(text, i, end, '>', '"', convert ? '%' : '"');
    }
    if (i >= end) break;
    const std::uint8_t b = text[i];
    if (b == '<') state.in_tag = true;
    if (b == '>') state.in_tag = false;
    if (!state.in_tag) continue;
    if (!state.in_href && MatchHrefAt(text, n, i)) {
      state.in_href = true;
      state.after_equals = false;
      state.quotes = 0;
    }
    if (state.in_href && !state.after_equals) {
      if (b == '=') state.after_equals = true;
    } else if (state.in_href) {
      // Inside the value, which ends only at its second double quote.
      if (convert && b == '%' && text[i + 1] == '2' && text[i + 2] == '3') {
        std::memmove(text + out, text + pending, i - pending);
        out += i - pending;
        text[out++] = '#';
        pending = i + 3;
        i += 2;  // the "23", which no step reacts to
        continue;
      }
      if (b == '"' && ++state.quotes == 2) state.in_href = false;
    }
  }
  std::memmove(text + out, text + pending, end - pending);
  return out + (end - pending);
}

int Run(const char* source, const char* target, int options) {
  using wp::platform::File;
  std::uint64_t size = 0;
  File in;
  if (!in.Open(source, File::Mode::kExistingReadWrite) || !in.Size(size)) return 0;
  if (size > std::numeric_limits<std::uint32_t>::max() - 2u) return 0;
  const auto n = static_cast<std::uint32_t>(size + 2);
  Bytes text = Allocate(n);
  if (!text || !in.ReadAll(text.get(), n - 2)) return 0;
  in.Close();

  const std::uint32_t length = RepairHrefs(text.get(), n, (options & 1) != 0);

  File file;
  if (!file.Open(target, File::Mode::kOpenAlways)) return 0;
  return file.WriteAll(text.get(), length) && file.Truncate(length) ? 1 : 0;
}

}  // namespace
}  // namespace linkfix

extern "C" LINKPREP_API int LINKPREP_CALL fChangeHTMLHrefString(const char* source,
                                                                const char* target, int options,
                                                                int) {
  try {
    return linkfix::Run(source, target, options);
  } catch (...) {
    return 0;
  }
}

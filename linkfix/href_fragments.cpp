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

// Sixty-four bytes of the text compared at once: bit k of a mask stands for
// byte base + k (the library's own, as it shares no scanning code). A block that runs past the end
// is read from a zero-filled copy, so its masks (of bytes other than 0) have no bits past the end.
class Block {
 public:
  Block(const std::uint8_t* text, std::uint32_t end, std::uint64_t base) {
    const std::uint8_t* p = text + base;
    if (end - base < 64) {
      std::memset(tail_, 0, sizeof tail_);
      std::memcpy(tail_, p, static_cast<std::size_t>(end - base));
      p = tail_;
    }
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k)
      vectors_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
#else
    bytes_ = p;
#endif
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // The bytes equal to any of `keys`.
  template <class... Keys>
  std::uint64_t Any(Keys... keys) const {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
      __m128i hit = _mm_setzero_si128();
      ((hit =
            _mm_or_si128(hit, _mm_cmpeq_epi8(vectors_[k], _mm_set1_epi8(static_cast<char>(keys))))),
       ...);
      mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hit))} << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k)
      mask |= std::uint64_t{((bytes_[k] == static_cast<std::uint8_t>(keys)) || ...)} << k;
#endif
    return mask;
  }

 private:
#if defined(__SSE2__)
  __m128i vectors_[4];
#else
  const std::uint8_t* bytes_;
#endif
  std::uint8_t tail_[64];
};

// Rewrites the n - 2 file bytes of `text` in place; returns the new length.
// Each %23 becomes one '#', so the output never runs ahead of the input: the
// kept bytes move down only when a %23 is converted, and only into bytes that
// no later step reads (a step looks at most one byte back, and two bytes of
// every %23 are dropped).
//
// Only the bytes a step can react to are visited, taken from the masks of
// each block of 64 bytes: outside a tag its '<'; inside one its '>' and, by
// the state of the href value, an 'h' before an 'r' (either case), the '='
// or the value's '%' and double quotes.
std::uint32_t RepairHrefs(std::uint8_t* text, std::uint32_t n) {
  struct {
    bool in_tag = false;
    bool in_href = false;
    bool after_equals = false;
    int quotes = 0;
  } state;
  const std::uint32_t end = n - 2;  // the file's bytes
  std::uint32_t out = 0;            // text[0, out) is the output so far
  std::uint32_t pending = 0;        // text[pending, i) is kept and not yet moved down
  std::uint64_t resume = 0;         // where the scan goes on after a %23
  for (std::uint64_t base = 0; base < end; base += 64) {
    const Block block(text, end, base);
    const std::uint64_t opens = block.Any('<');
    // An 'h' counts only before an 'r' (or at the block's end, before the next block).
    const std::uint64_t closes = block.Any('>');
    const std::uint64_t names =
        block.Any('h', 'H') & (block.Any('r', 'R') >> 1 | std::uint64_t{1} << 63);
    const std::uint64_t tag_stops = closes | names;
    const std::uint64_t name_stops = closes | block.Any('=');
    const std::uint64_t value_stops = closes | block.Any('"', '%');
    std::uint64_t ahead = resume > base
                              ? (resume - base >= 64 ? 0 : ~std::uint64_t{0} << (resume - base))
                              : ~std::uint64_t{0};
    for (;;) {
      const std::uint64_t stops = ahead & (!state.in_tag         ? opens
                                           : !state.in_href      ? tag_stops
                                           : !state.after_equals ? name_stops
                                                                 : value_stops);
      if (stops == 0) break;
      const int k = std::countr_zero(stops);
      const auto i = static_cast<std::uint32_t>(base + k);
      ahead = ~std::uint64_t{1} << k;
      const std::uint8_t b = text[i];
      if (!state.in_tag) {  // a '<'
        state.in_tag = true;
      } else if (b == '>') {
        state.in_tag = false;
      } else if (!state.in_href) {  // an 'h' or 'H'
        if (MatchHrefAt(text, n, i)) {
          state.in_href = true;
          state.after_equals = false;
          state.quotes = 0;
        }
      } else if (!state.after_equals) {  // a '='
        state.after_equals = true;
      } else if (b == '"') {
        // The value ends only at its second double quote.
        if (++state.quotes == 2) state.in_href = false;
      } else if (text[i + 1] == '2' && text[i + 2] == '3') {  // a '%' followed by "23"
        std::memmove(text + out, text + pending, i - pending);
        out += i - pending;
        text[out++] = '#';
        pending = i + 3;
        // The "23", which no step reacts to, may reach into the next block.
        resume = pending;
        ahead = resume - base >= 64 ? 0 : ~std::uint64_t{0} << (resume - base);
      }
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

  // Without the conversion bit the text is written back unchanged.
  const std::uint32_t length = (options & 1) != 0 ? RepairHrefs(text.get(), n) : n - 2;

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

// Turns the second "left" declaration of a style attribute into
// "margin-left".
//
// A tag outside the head whose style attribute holds two or more "left"
// declarations keeps the first and any after the second; the second becomes
// a margin-left. Tags inside comments are never changed. A name counts when
// a blank, apostrophe, ';' or line break stands before it and a ':' right
// after it, in any case ("LEFT:" too).
#include <bit>
#include <vector>

#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "webprep.h"

namespace wp {
namespace {

// The names the scan matches, with what must follow them.
constexpr FoldedWord kStyleAttribute("style=");
constexpr FoldedWord kLeftName("left:");

constexpr const char* kReplacement = "margin-left";
constexpr std::uint32_t kReplacementLength = 11;
// The names a tag keeps track of; later ones are counted as seen but not kept.
constexpr std::uint32_t kMaxNames = 10;

// The bytes of a tag's second "left" name.
struct Change {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// The bytes that can end the wait for a name's colon.
constexpr ByteTable kColonBytes("<>:");

// Whether a declaration's name can follow the byte `b`: a blank, an
// apostrophe or a ';' (0 before the first byte).
bool IsPropertyStart(std::uint8_t b) {
  return IsSpaceTabCrLf(b) || b == '\'' || b == ';';
}

// The first position at or after `p` where the scan's state can change
// outside a style attribute: a '<' before 'h' in either case, with kHead
// also before '/'; outside a comment (kComment false) also a '<' before '!'
// and, but for kHead, an 'l' in either case with a ':' four bytes on (where
// a "left:" may stand); inside a comment the '-' of a "->". Returns
// text.size when there is none.
template <bool kComment, bool kHead>
std::uint32_t SkipToPlainStop(ByteView text, std::uint32_t p) {
  const std::uint8_t* data = text.data;
  const std::uint32_t size = text.size;
  const auto stop = [&](std::uint32_t i) {
    const std::uint8_t c = data[i];
    const std::uint8_t next = text.at(std::uint64_t{i} + 1);
    if (c == '<')
      return (next | 0x20) == 'h' || (kHead && next == '/') || (!kComment && next == '!');
    if (!kComment && !kHead) return (c | 0x20) == 'l' && text.at(std::uint64_t{i} + 4) == ':';
    return kComment && c == '-' && next == '>';
  };
#ifdef WP_BYTE_SEARCH_SSE2
  if (p < size) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i lower = _mm_set1_epi8(0x20);
    // Sixteen positions a round while their bytes and the four after them
    // lie inside the view.
    while (size - p >= 20) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
      __m128i after_open = _mm_cmpeq_epi8(_mm_or_si128(w, lower), _mm_set1_epi8('h'));
      if constexpr (kHead)
        after_open = _mm_or_si128(after_open, _mm_cmpeq_epi8(w, _mm_set1_epi8('/')));
      if constexpr (!kComment)
        after_open = _mm_or_si128(after_open, _mm_cmpeq_epi8(w, _mm_set1_epi8('!')));
      __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(v, open), after_open);
      if constexpr (!kComment && !kHead) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 4));
        hit = _mm_or_si128(hit,
                           _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, lower), _mm_set1_epi8('l')),
                                         _mm_cmpeq_epi8(x, _mm_set1_epi8(':'))));
      }
      if constexpr (kComment)
        hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')),
                                              _mm_cmpeq_epi8(w, _mm_set1_epi8('>'))));
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0)
        return p + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
      p += 16;
    }
  }
#endif
  for (; p < size; ++p)
    if (stop(p)) return p;
  return size;
}

std::vector<Change> FindSecondLefts(ByteView text) {
  std::vector<Change> changes;
  bool in_tag = false;
  bool in_comment = false;
  bool in_head = false;
  bool in_style = false;
  bool colon_wait = false;  // a name was seen and its ':' not yet
  std::uint32_t names = 0;  // names of the current tag, at most kMaxNames
  Change second;

  // At each byte only the first step that applies is taken. The matchers
  // run only where the byte at p (and, for tag names, the one after the
  // '<') can begin their pattern.
  auto examine = [&](std::uint32_t p) {
    const std::uint8_t b = text.at(p);
    const std::uint8_t after_open = b == '<' ? Fold(text.at(std::uint64_t{p} + 1)) : 0;
    if (in_head) {
      if (after_open == '/' && MatchTagNameAt(text, p, "</head")) in_head = false;
      return;
    }
    if (after_open == 'h' && MatchTagNameAt(text, p, "<head")) {
      in_head = true;
      return;
    }
    if (!in_style) {
      // An attribute: "style" after a blank and before '='.
      if (kStyleAttribute.At(text, p) && IsSpaceTabCrLf(text.before(p))) in_style = true;
      return;
    }
    if (!colon_wait) {
      if (kLeftName.At(text, p) && IsPropertyStart(text.before(p))) {
        if (names < kMaxNames && ++names == 2) second = {p, p};
        colon_wait = true;
      }
      return;
    }
    if (b == ':') {
      colon_wait = false;
    } else if (names == 2) {
      second.last = p;  // the second is the latest name
    }
  };

  // The text before marks_to was searched for '<' and '>'; the last one
  // found was a '<'.
  std::uint32_t marks_to = 0;
  std::uint32_t last_mark = 0;
  bool last_mark_opens = false;
  auto step = [&](std::uint32_t p) {
    const std::uint8_t b = text.at(p);
    if (b == '<' || b == '>') {
      marks_to = p + 1;
      last_mark = p;
      last_mark_opens = b == '<';
    }
    if (b == '<' && !in_comment) {
      names = 0;
      colon_wait = in_style = false;
      in_tag = true;
      const std::uint8_t next = Fold(text.at(std::uint64_t{p} + 1));
      if (next == '!' && MatchNoCaseAt(text, p, "<!--")) in_comment = true;
      // At a '<' only the head's tags change anything.
      if ((next == '/' && in_head) || next == 'h') examine(p);
    } else if (b == '>' && in_tag) {
      if (!in_comment) {
        if (names >= 2) changes.push_back(second);
        in_tag = false;
      } else if (p >= 2 && MatchNoCaseAt(text, p - 2, "-->")) {
        in_comment = in_tag = false;
      } else {
        examine(p);
      }
    } else if (in_tag) {
      examine(p);
    }
  };

  // In a tag's style attribute '<', '>' and the start of "left" can act.
  // Every other byte leaves the state as it is, except while a name of the
  // style attribute waits for its colon: each such byte becomes the second
  // name's last, so the run up to the colon (or the tag's end) is taken
  // whole.
  auto wait_for_colon = [&](std::uint32_t p) {
    for (;;) {
      const std::uint32_t q = SkipTo(text, p + 1, kColonBytes);
      if (names == 2 && q > p + 1) second.last = q - 1;
      if (q >= text.size) return q;
      step(q);
      if (!in_tag || in_head || !in_style || !colon_wait) return q + 1;
      p = q;
    }
  };
  // A tag whose "left:" may stand at a stop is stepped from its '<' on, as
  // far as it goes; stepping its '<' again changes nothing that stepping it
  // once did not. Returns where the scan goes on.
  auto read_tag = [&](std::uint32_t p) {
    for (;;) {
      step(p);
      p = in_tag && !in_head && in_style && colon_wait ? wait_for_colon(p) : p + 1;
      if (!in_tag || p >= text.size) return p;
      p = SkipToTagOrName(text, p, in_style ? "le" : "st");
      if (p >= text.size) return p;
      if (text.data[p] == '<') {
        step(p);  // the next tag, whose names are still to be found
        return p + 1;
      }
    }
  };
  // Elsewhere only a head tag, a comment's bounds and a "left:" in a tag
  // can change what the scan finds: every other tag opens or closes
  // unstepped. Outside a tag the attribute's state is cleared at once; a
  // "left:" outside a comment takes whether it is in a tag from the last '<'
  // or '>' before it. Inside a comment no name is ever changed.
  std::uint32_t p = 0;
  while (p < text.size) {
    if (!in_tag) {
      names = 0;
      colon_wait = in_style = false;
    }
    if (in_comment) {
      p = in_head ? SkipToPlainStop<true, true>(text, p) : SkipToPlainStop<true, false>(text, p);
      if (p < text.size && text.data[p] == '-') ++p;  // the '>' of a "->"
    } else {
      p = in_head ? SkipToPlainStop<false, true>(text, p) : SkipToPlainStop<false, false>(text, p);
    }
    if (p >= text.size) break;
    if (!in_comment && text.data[p] != '<') {
      const std::uint32_t mark = FindLastTagMark(text, marks_to, p);
      if (mark < p) {
        last_mark = mark;
        last_mark_opens = text.data[mark] == '<';
      }
      marks_to = p;
      in_tag = last_mark_opens;
      p = in_tag ? read_tag(last_mark) : p + 1;
      continue;
    }
    step(p);
    ++p;
  }
  return changes;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLCheckAndChange(const char* source, const char* target,
                                                            int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const std::vector<wp::Change> changes = wp::FindSecondLefts(doc.view());
    if (changes.empty()) return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;

    // Each change replaces the name ("left", 4 bytes) by 11 bytes.
    std::uint64_t capacity = doc.n;
    for (const wp::Change& c : changes) {
      const std::uint64_t length = std::uint64_t{c.last} - c.first + 1;
      if (length < wp::kReplacementLength) capacity += wp::kReplacementLength - length;
    }
    wp::Output out(capacity);
    std::uint32_t i = 0;
    for (const wp::Change& c : changes) {
      out.Bytes(doc.data() + i, c.first - i);
      out.Text(wp::kReplacement);
      i = c.last + 1;
    }
    out.Bytes(doc.data() + i, doc.n - i);
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

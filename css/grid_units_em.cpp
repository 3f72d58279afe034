// Relabels Word's grid unit "gd" in margin declarations as "em".
//
// A grid unit is one character of the paragraph's font, which is what "em"
// means to a browser, so the number stays and only the two unit letters
// change. Both names have two bytes: the pass works in place, in the style
// sheets of the head and in the markup after it.
#include <array>
#include <bit>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// The margin properties, with the offset of each name's last byte.
struct MarginName {
  const char* name;
  std::uint32_t last;
};
constexpr MarginName kMargins[] = {
    {"margin", 5},     {"margin-left", 10},   {"margin-right", 11},
    {"margin-top", 9}, {"margin-bottom", 12},
};

bool IsRuleSearchEnd(std::uint8_t b) {
  // '<' and '>' cannot stand in a declaration: they mark the end of the
  // style sheet's comment or a tag, which a search must never cross.
  return b == ';' || b == '}' || b == '<' || b == '>';
}
bool IsAttributeSearchEnd(std::uint8_t b) {
  return b == ';' || b == '}' || b == '\'' || b == '>';
}

// Searches from a margin name for its first "gd" and makes it "em". The search
// ends at the end of the declaration. Every search of one kind remembers where
// it ended, so a run of names that share one long declaration is read once.
class UnitSearch {
 public:
  explicit UnitSearch(bool (*is_end)(std::uint8_t)) : is_end_(is_end) {}

  void Run(std::uint8_t* bytes, ByteView text, std::uint32_t from) {
    std::uint32_t j = from;
    if (from >= start_ && from <= end_) {
      // Everything before end_ was read already and holds no "gd" any more
      // (relabelling never makes a new one).
      if (ended_at_stop_) return;
      j = end_ + 1;
    }
    start_ = from;
    for (; j < text.size; ++j) {
      const std::uint8_t b = text.at(j);
      if (is_end_(b)) break;
      if (b == 'g' && text.at(j + 1) == 'd') {
        bytes[j] = 'e';
        bytes[j + 1] = 'm';
        end_ = j;
        ended_at_stop_ = false;
        return;
      }
    }
    end_ = j;
    ended_at_stop_ = true;
  }

 private:
  bool (*is_end_)(std::uint8_t);
  std::uint32_t start_ = 1;  // an empty range until the first search
  std::uint32_t end_ = 0;
  bool ended_at_stop_ = true;
};

// The margin name that begins at i, by `match`; nullptr when none does.
const MarginName* MarginAt(ByteView text, std::uint32_t i,
                           bool (*match)(ByteView, std::uint32_t, const char*)) {
  // Every name begins with "margin": most 'm's are turned away by that alone.
  if (Fold(text.at(i + 1)) != 'a' || !MatchNoCaseAt(text, i, "margin")) return nullptr;
  const MarginName* found = nullptr;
  for (const MarginName& m : kMargins)
    if (match(text, i, m.name)) found = &m;
  return found;
}

// The bytes a step of the scan can react to, by kind: every rule below starts
// at one of them, so the scan skips from one to the next.
enum ByteKind : std::uint8_t { kTagByte = 1, kMarginByte = 2, kStyleByte = 4 };

constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds['<'] = kinds['>'] = kTagByte;
  kinds['m'] = kinds['M'] = kMarginByte;
  kinds['s'] = kinds['S'] = kStyleByte;
  return kinds;
}();

// The first position from i on, below size, whose byte is of a wanted kind;
// size when there is none. Sixteen bytes at a time where the machine allows:
// a block is tested with the letters folded (b | 0x20), which lets a few other
// bytes through as well; the byte-by-byte test then settles them.
std::uint32_t SkipToKind(const std::uint8_t* bytes, std::uint32_t i, std::uint32_t size,
                         std::uint8_t wanted) {
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('<');
  const __m128i close = _mm_set1_epi8('>');
  const __m128i m = _mm_set1_epi8((wanted & kMarginByte) != 0 ? 'm' : '<');
  const __m128i s = _mm_set1_epi8((wanted & kStyleByte) != 0 ? 's' : '<');
  while (size - i >= 16) {
    const __m128i block =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), fold);
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, open), _mm_cmpeq_epi8(block, close)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, m), _mm_cmpeq_epi8(block, s)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask != 0) {
      const std::uint32_t at = i + static_cast<std::uint32_t>(std::countr_zero(mask));
      if ((kByteKinds[bytes[at]] & wanted) != 0) return at;
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  while (i < size && (kByteKinds[bytes[i]] & wanted) == 0) ++i;
  return i;
}

void RelabelGridUnits(Document& doc) {
  std::uint8_t* bytes = doc.data();
  const ByteView text = doc.view();
  bool in_markup = false, in_comment = false;
  bool in_head = false, past_head = false, in_style = false, style_attribute_seen = false;
  UnitSearch rule_search(IsRuleSearchEnd);
  UnitSearch attribute_search(IsAttributeSearchEnd);

  for (std::uint32_t i = 0; i < text.size; ++i) {
    // Outside markup only a '<' matters; inside it the tag bytes, and the
    // first letters of the names the current part of the document looks for.
    // The bytes are read as they stand now: a relabelling ahead of the scan
    // is seen, as a byte-by-byte walk would see it.
    if (!in_markup) {
      i = FindByte(text, i, '<');
      if (i == text.size) break;
    } else {
      std::uint8_t wanted = kTagByte;
      if (in_head) {
        if (in_style && in_comment) wanted |= kMarginByte;
      } else if (past_head) {
        wanted |= style_attribute_seen ? kMarginByte : kStyleByte;
      }
      i = SkipToKind(bytes, i, text.size, wanted);
      if (i == text.size) break;
    }
    const std::uint8_t c = text.at(i);
    if (c == '<' && !in_comment) {
      in_markup = true;
      if (text.at(i + 1) == '!' && MatchNoCaseAt(text, i, "<!--")) in_comment = true;
    } else if (c == '>' && in_markup) {
      if (!in_comment) {
        in_markup = false;
        continue;
      }
      if (i >= 2 && text.at(i - 1) == '-' && MatchNoCaseAt(text, i - 2, "-->")) {
        in_comment = false;
        in_markup = false;
        continue;
      }
      // any other '>' inside a comment is content
    }
    if (!in_markup) continue;

    // Each name looked for starts with its own byte, so one test of the byte
    // picks the names worth comparing.
    const std::uint8_t folded = Fold(c);
    if (!in_head) {
      if (c == '<') {
        if (Fold(text.at(i + 1)) == 'h' && MatchTagNameAt(text, i, "<head")) in_head = true;
      } else if (past_head) {
        // Margins after the head are looked for only once the document has a
        // style attribute.
        if (!style_attribute_seen) {
          if (folded == 's') style_attribute_seen = MatchAttributeAt(text, i, "style");
        } else if (folded == 'm') {
          if (const MarginName* m = MarginAt(text, i, MatchPropertyAt))
            attribute_search.Run(bytes, text, i + m->last);
        }
      }
      continue;
    }

    if (c == '<') {
      if (MatchTagNameAt(text, i, "</head")) {
        in_head = false;
        past_head = true;
      } else if (MatchTagNameAt(text, i, "<style")) {
        in_style = true;
      } else if (MatchTagNameAt(text, i, "</style")) {
        in_style = false;
      }
    } else if (folded == 'm' && in_style && in_comment) {
      if (const MarginName* m = MarginAt(text, i, MatchRulePropertyAt))
        rule_search.Run(bytes, text, i + m->last);
    }
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLGdChangeEm(const char* source, const char* target, int,
                                                        int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::RelabelGridUnits(doc);
    return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;
  });
}

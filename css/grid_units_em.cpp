// Relabels Word's grid unit "gd" in margin declarations as "em".
//
// A grid unit is one character of the paragraph's font, which is what "em"
// means to a browser, so the number stays and only the two unit letters
// change. Both names have two bytes: the pass works in place, in the style
// sheets of the head and in the markup after it.
#include <algorithm>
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
  // Each name is followed by ':', so at most one fits: the bytes after
  // "margin" tell which may.
  const std::uint8_t sixth = text.at(std::uint64_t{i} + 6);
  const std::uint8_t side = Fold(text.at(std::uint64_t{i} + 7));
  for (const MarginName& m : kMargins) {
    const bool may_fit = m.name[6] == 0 ? sixth == ':' : sixth == '-' && m.name[7] == side;
    if (!may_fit) continue;
    return match(text, i, m.name) ? &m : nullptr;
  }
  return nullptr;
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

// The bytes of a block of sixteen (or of the bytes left when fewer remain),
// one bit per byte, for the pass over the markup after the head.
struct Stops {
  unsigned angles = 0;   // '<' and '>'
  unsigned opens = 0;    // '<'
  unsigned turns = 0;    // '<' before "!--", or 'h' and 'd': a comment or the head may begin
  unsigned margins = 0;  // 'm' or 'M' with 'n' or 'N' five bytes on: "margin" may begin
  unsigned ends = 0;     // '>' after '-': a comment may end
};

// The stops of the block from `from`, which lies below the view's size.
Stops StopBlock(ByteView text, std::uint32_t from) {
  const std::uint8_t* d = text.data;
  Stops stops;
#ifdef WP_BYTE_SEARCH_SSE2
  if (from >= 1 && std::uint64_t{from} + 21 <= text.size) {
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from - 1));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 1));
    const __m128i sixth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 5));
    const __m128i open = _mm_cmpeq_epi8(v, _mm_set1_epi8('<'));
    const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 2));
    const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 3));
    const __m128i fifth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 4));
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i comment =
        _mm_and_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('!')),
                      _mm_and_si128(_mm_cmpeq_epi8(third, dash), _mm_cmpeq_epi8(fourth, dash)));
    const __m128i head =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(next, fold), _mm_set1_epi8('h')),
                      _mm_cmpeq_epi8(_mm_or_si128(fifth, fold), _mm_set1_epi8('d')));
    const __m128i turn = _mm_and_si128(open, _mm_or_si128(comment, head));
    const __m128i margin =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, fold), _mm_set1_epi8('m')),
                      _mm_cmpeq_epi8(_mm_or_si128(sixth, fold), _mm_set1_epi8('n')));
    stops.angles = static_cast<unsigned>(_mm_movemask_epi8(angle));
    stops.opens = static_cast<unsigned>(_mm_movemask_epi8(open));
    stops.turns = static_cast<unsigned>(_mm_movemask_epi8(turn));
    const __m128i end = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                      _mm_cmpeq_epi8(before, _mm_set1_epi8('-')));
    stops.margins = static_cast<unsigned>(_mm_movemask_epi8(margin));
    stops.ends = static_cast<unsigned>(_mm_movemask_epi8(end));
    return stops;
  }
#endif
  const std::uint32_t count = std::min<std::uint32_t>(16, text.size - from);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint8_t c = d[from + k];
    const std::uint8_t next = text.at(std::uint64_t{from} + k + 1);
    const unsigned bit = 1u << k;
    if ((c | 2) == '>') stops.angles |= bit;
    if (c == '<') stops.opens |= bit;
    const std::uint64_t at = std::uint64_t{from} + k;
    if (c == '<' && ((next == '!' && text.at(at + 2) == '-' && text.at(at + 3) == '-') ||
                     ((next | 0x20) == 'h' && (text.at(at + 4) | 0x20) == 'd')))
      stops.turns |= bit;
    if ((c | 0x20) == 'm' && (text.at(std::uint64_t{from} + k + 5) | 0x20) == 'n')
      stops.margins |= bit;
    if (c == '>' && text.before(std::uint64_t{from} + k) == '-') stops.ends |= bit;
  }
  return stops;
}

class GridUnitRelabeler {
 public:
  explicit GridUnitRelabeler(Document& doc) : bytes_(doc.data()), text_(doc.view()) {}

  // The text goes by in blocks of sixteen. Once the head is passed and a
  // style attribute seen, a block outside the head with no '<' that may
  // begin a comment or the head, and inside a comment with no '>' that may
  // end it, is read from its byte masks: inside the comment every byte is in
  // markup; outside it a '<' opens markup and a '>' closes it, so a place
  // where "margin" may begin lies in markup when the last of them before it
  // was a '<' (or, with none, when the block began in markup). Every other block is stepped at the
  // bytes that can change anything. The bytes are read as they stand now: a relabelling ahead of
  // the scan is seen, as a byte-by-byte walk would see it; it never makes a
  // '<', a '>' or the first byte of a margin name (its "em" follows a byte
  // of the number).
  void Run() {
    for (std::uint32_t from = 0; from < text_.size;) {
      const std::uint32_t end = text_.size - from > 16 ? from + 16 : text_.size;
      const bool read = !in_head_ && past_head_ && style_attribute_seen_ && ReadMasks(from);
      if (!read) {
        for (std::uint32_t i = from; i < end; ++i) {
          i = Next(i, end);
          if (i >= end) break;
          Step(i);
        }
      }
      from = end;
    }
  }

 private:
  // Reads the block from `from` from its masks when it may; false when it
  // must be stepped.
  bool ReadMasks(std::uint32_t from) {
    const Stops stops = StopBlock(text_, from);
    // Inside a comment markup goes on up to its end.
    if (stops.turns != 0 || (in_comment_ && stops.ends != 0)) return false;
    const auto in_markup_before = [&](unsigned bits) {
      const unsigned angles = stops.angles & bits;
      if (angles == 0 || in_comment_) return in_markup_;
      return ((stops.opens >> (std::bit_width(angles) - 1)) & 1) != 0;
    };
    for (unsigned margins = stops.margins; margins != 0; margins &= margins - 1) {
      const auto k = static_cast<std::uint32_t>(std::countr_zero(margins));
      if (!in_markup_before((1u << k) - 1)) continue;
      if (const MarginName* m = MarginAt(text_, from + k, MatchPropertyAt))
        attribute_search_.Run(bytes_, text_, from + k + m->last);
    }
    in_markup_ = in_markup_before(0xFFFFu);
    return true;
  }

  // The next byte from `i` on, below `end`, that can change anything:
  // outside markup only a '<'; inside it the tag bytes, and the first
  // letters of the names the current part of the document looks for.
  std::uint32_t Next(std::uint32_t i, std::uint32_t end) const {
    if (!in_markup_) return FindByte(text_, i, end, '<');
    std::uint8_t wanted = kTagByte;
    if (in_head_) {
      if (in_style_ && in_comment_) wanted |= kMarginByte;
    } else if (past_head_) {
      wanted |= style_attribute_seen_ ? kMarginByte : kStyleByte;
    }
    return SkipToKind(bytes_, i, end, wanted);
  }

  void Step(std::uint32_t i) {
    const std::uint8_t c = text_.at(i);
    if (c == '<' && !in_comment_) {
      in_markup_ = true;
      if (text_.at(i + 1) == '!' && MatchNoCaseAt(text_, i, "<!--")) in_comment_ = true;
    } else if (c == '>' && in_markup_) {
      if (!in_comment_) {
        in_markup_ = false;
        return;
      }
      if (i >= 2 && text_.at(i - 1) == '-' && MatchNoCaseAt(text_, i - 2, "-->")) {
        in_comment_ = false;
        in_markup_ = false;
        return;
      }
      // any other '>' inside a comment is content
    }
    if (!in_markup_) return;

    // Each name looked for starts with its own byte, so one test of the byte
    // picks the names worth comparing.
    const std::uint8_t folded = Fold(c);
    if (!in_head_) {
      if (c == '<') {
        if (Fold(text_.at(i + 1)) == 'h' && MatchTagNameAt(text_, i, "<head")) in_head_ = true;
      } else if (past_head_) {
        // Margins after the head are looked for only once the document has a
        // style attribute.
        if (!style_attribute_seen_) {
          if (folded == 's') style_attribute_seen_ = MatchAttributeAt(text_, i, "style");
        } else if (folded == 'm') {
          if (const MarginName* m = MarginAt(text_, i, MatchPropertyAt))
            attribute_search_.Run(bytes_, text_, i + m->last);
        }
      }
      return;
    }

    if (c == '<') {
      if (MatchTagNameAt(text_, i, "</head")) {
        in_head_ = false;
        past_head_ = true;
      } else if (MatchTagNameAt(text_, i, "<style")) {
        in_style_ = true;
      } else if (MatchTagNameAt(text_, i, "</style")) {
        in_style_ = false;
      }
    } else if (folded == 'm' && in_style_ && in_comment_) {
      if (const MarginName* m = MarginAt(text_, i, MatchRulePropertyAt))
        rule_search_.Run(bytes_, text_, i + m->last);
    }
  }

  std::uint8_t* bytes_;
  ByteView text_;
  bool in_markup_ = false;
  bool in_comment_ = false;
  bool in_head_ = false;
  bool past_head_ = false;
  bool in_style_ = false;
  bool style_attribute_seen_ = false;
  UnitSearch rule_search_{IsRuleSearchEnd};
  UnitSearch attribute_search_{IsAttributeSearchEnd};
};

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLGdChangeEm(const char* source, const char* target, int,
                                                        int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::GridUnitRelabeler(doc).Run();
    return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;
  });
}

// Removes the hanging-indent pairs that Word writes into paragraph styles:
// a margin-left and a text-indent of the same unit and number with opposite
// signs (margin-left:18.0pt;text-indent:-18.0pt) cancel out, so both go.
//
// Only the style attribute of a paragraph's start tag is read, and only when
// it is quoted with apostrophes, as Word writes it. A paragraph with an image
// or an image-map area before its end tag is left alone. The head is not read.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "webprep.h"

namespace wp {
namespace {

// The names the scan matches, with what must follow them.
constexpr FoldedWord kStyleAttribute("style=");
constexpr FoldedWord kMarginLeftName("margin-left:");
constexpr FoldedWord kTextIndentName("text-indent:");

enum class Unit : std::uint8_t { kNone, kPt, kMm, kPx };

// Whether the declaration `name` ("margin-left" or "text-indent") with its
// ':' starts at p, after a blank, an apostrophe or a ';' (what
// MatchPropertyAt says).
bool PropertyAt(ByteView text, std::uint32_t p, const char* name) {
  const bool named = name[0] == 'm' ? kMarginLeftName.At(text, p) : kTextIndentName.At(text, p);
  if (!named) return false;
  const std::uint8_t b = text.before(p);
  return IsSpaceTabCrLf(b) || b == '\'' || b == ';';
}

// The first position in [p, end) where `name` (in lower case) with its ':'
// could stand: its first letter in either case, the ':' after the name in
// its place. Returns `end` when there is none.
std::uint32_t FindNameStart(ByteView text, std::uint32_t p, std::uint32_t end, const char* name) {
  const auto letter = static_cast<std::uint8_t>(name[0]);
  const auto colon_at = static_cast<std::uint32_t>(std::strlen(name));
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i first = _mm_set1_epi8(static_cast<char>(letter));
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i colon = _mm_set1_epi8(':');
  // Sixteen positions a round while they lie before `end` and their colons
  // inside the view.
  while (p < end && end - p >= 16 && text.size - p >= colon_at + 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + p));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + p + colon_at));
    const int mask = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, lower), first), _mm_cmpeq_epi8(w, colon)));
    if (mask != 0)
      return p + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    p += 16;
  }
#endif
  // Setting bit 5 folds a letter to lower case and makes no other byte a
  // lower-case letter.
  while (p < end &&
         ((text.data[p] | 0x20) != letter || text.at(std::uint64_t{p} + colon_at) != ':'))
    ++p;
  return p;
}

// One declaration of a paragraph's start tag, as its reader collected it.
struct Declaration {
  bool found = false;    // the name was seen and its last byte is not yet known
  bool colon = false;    // the colon after the name was seen
  bool present = false;  // the paragraph has this declaration
  bool has_number = false;
  Unit unit = Unit::kNone;
  std::uint32_t first = 0;   // the first letter of the name
  std::uint32_t last = 0;    // the byte before the ';' or apostrophe that ends it
  std::uint32_t number = 0;  // where its number begins

  // Reads the byte at `p` of the style value; at each byte only the first
  // step that applies is taken.
  void Read(ByteView text, std::uint32_t p, const char* name) {
    const std::uint8_t b = text.at(p);
    if (!found) {
      if (Fold(b) == static_cast<std::uint8_t>(name[0]) && PropertyAt(text, p, name)) {
        first = last = p;
        found = present = true;
      }
    } else if (!colon) {
      if (b == ':') colon = true;
    } else if (!has_number) {
      if (b == '-' || (b >= '0' && b <= '9')) {
        number = p;
        has_number = true;
      }
    } else {
      const std::uint8_t next = text.at(std::uint64_t{p} + 1);
      if (next == ';' || next == '\'') {
        last = p;
        found = false;
      } else if (b == 'p' && next == 't') {
        unit = Unit::kPt;
      } else if (b == 'm' && next == 'm') {
        unit = Unit::kMm;
      } else if (b == 'p' && next == 'x') {
        unit = Unit::kPx;
      }
    }
  }

  // Reads the bytes from p up to `end` one by one as Read does; the bytes
  // at which Read would change nothing are passed over in bulk.
  void ReadRange(ByteView text, std::uint32_t p, std::uint32_t end, const char* name) {
    const std::uint8_t* data = text.data;
    while (p < end) {
      if (!found) {
        p = FindNameStart(text, p, end, name);
      } else if (!colon) {
        p = FindByte(text, p, end, ':');
      } else if (!has_number) {
        while (p < end && data[p] != '-' && (data[p] < '0' || data[p] > '9')) ++p;
      }
      if (p >= end) return;
      Read(text, p, name);
      ++p;
    }
  }
};

struct Pair {
  Declaration margin_left;
  Declaration text_indent;
};

constexpr ByteTable kTagBytes("<>");
// The bytes after a '<' that begin a tag name the scan reacts to.
constexpr ByteTable kNameStarts("/hpiaHPIA");
constexpr ByteTable kQuotedBytes("<>'");

// Where the scan is, outside a paragraph's start tag: the tags it reacts to
// differ.
enum class Place : std::uint8_t { kHead, kOutside, kInside };

// The first position at or after `p` of a '<' that begins a tag whose name
// the scan reacts to in `kPlace`: in the head "</head", outside a paragraph
// "<head" and "<p", inside one "<head", "<img", "<area" and "</p" (in
// either case; only as many bytes as tell them from other names are
// compared). Outside a comment (kComment false) also of a "<!--", inside
// one of the '-' of a "->". Returns text.size when there is none. Most tags
// are not stops, so the '<' of each block of sixty-four bytes come from one
// mask and are tested one by one.
template <bool kComment, Place kPlace>
std::uint32_t SkipToTagStart(ByteView text, std::uint32_t p) {
  const std::uint32_t size = text.size;
  // Whether the '<' at i is a stop; the bytes after the next one are read
  // only where it may begin a name. Setting bit 5 folds a letter to lower
  // case and makes no other byte a lower-case letter.
  const auto stops = [&](std::uint32_t i) {
    const std::uint8_t next = text.at(std::uint64_t{i} + 1);
    const std::uint8_t folded = next | 0x20;
    const auto after_is = [&](std::uint8_t letter) {
      return (text.at(std::uint64_t{i} + 2) | 0x20) == letter;
    };
    if constexpr (kPlace == Place::kHead) {
      if (next == '/') return after_is('h') && (text.at(std::uint64_t{i} + 3) | 0x20) == 'e';
    } else if constexpr (kPlace == Place::kOutside) {
      if (folded == 'p') return true;
      if (folded == 'h') return after_is('e');
    } else {
      if (next == '/') return after_is('p');
      if (folded == 'h') return after_is('e');
      if (folded == 'i') return after_is('m');
      if (folded == 'a') return after_is('r');
    }
    return !kComment && next == '!' && text.at(std::uint64_t{i} + 2) == '-' &&
           text.at(std::uint64_t{i} + 3) == '-';
  };
  while (p < size) {
    const ByteMasks64 block(text, p);
    // The zero fill past the text's end holds neither '<' nor '>'.
    std::uint64_t opens = block.Equal('<');
    std::uint64_t ends = 0;
    if constexpr (kComment) {
      std::uint64_t closes = block.Equal('>') >> 1;
      if (text.at(std::uint64_t{p} + 64) == '>') closes |= std::uint64_t{1} << 63;
      ends = block.Equal('-') & closes;
    }
    std::uint64_t candidates = opens | ends;
    while (candidates != 0) {
      const auto k = static_cast<std::uint32_t>(std::countr_zero(candidates));
      if ((ends >> k & 1) != 0 || stops(p + k)) return p + k;
      candidates &= candidates - 1;
    }
    if (size - p <= 64) break;
    p += 64;
  }
  return size;
}

// A value as the comparison sees it: a sign and two digit strings, each read
// as a whole (octal when it begins with 0) and kept in 16 bits.
struct ParsedValue {
  bool minus = false;
  std::int16_t integer = 0;
  std::int16_t fraction = 0;
};

// Converts a digit string as the standard conversion does with an automatic
// base: octal when it begins with 0 (stopping at the first 8 or 9), decimal
// otherwise; a value too large for a 32-bit long stays at its largest. The
// result is then kept in 16 bits.
class DigitString {
 public:
  void Add(std::uint8_t digit) {
    if (!started_) octal_ = digit == '0';
    started_ = true;
    if (stopped_) return;
    const unsigned d = digit - '0';
    if (octal_ && d >= 8) {
      stopped_ = true;
      return;
    }
    const std::uint64_t base = octal_ ? 8 : 10;
    value_ = value_ * base + d;
    if (value_ > kLongMax) value_ = kLongMax;
  }
  std::int16_t Value() const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value_));
  }

 private:
  static constexpr std::uint64_t kLongMax = 0x7FFFFFFF;
  std::uint64_t value_ = 0;
  bool started_ = false;
  bool octal_ = false;
  bool stopped_ = false;
};

ParsedValue ParseValue(ByteView text, const Declaration& d) {
  ParsedValue value;
  DigitString integer;
  DigitString fraction;
  bool in_fraction = false;
  for (std::uint64_t i = d.number; i <= d.last; ++i) {
    const std::uint8_t b = text.at(i);
    if (b == '-') {
      value.minus = true;
    } else if (b == '.') {
      in_fraction = true;
    } else if (b >= '0' && b <= '9') {
      (in_fraction ? fraction : integer).Add(b);
    }
  }
  value.integer = integer.Value();
  value.fraction = fraction.Value();
  return value;
}

// Both declarations have ended, share a unit of pt, mm or px, and their
// numbers are equal with opposite signs. A declaration whose end was never
// seen (its style value broke off) is not compared: its range would be only
// the first letter of its name.
bool Cancels(ByteView text, const Pair& pair) {
  const Declaration& ml = pair.margin_left;
  const Declaration& ti = pair.text_indent;
  if (ml.unit != ti.unit || ml.unit == Unit::kNone || ml.found || ti.found) return false;
  const ParsedValue a = ParseValue(text, ml);
  const ParsedValue b = ParseValue(text, ti);
  return a.minus != b.minus && a.integer == b.integer && a.fraction == b.fraction;
}

// The paragraphs whose start tag has both declarations, in document order.
std::vector<Pair> FindPairs(ByteView text) {
  std::vector<Pair> pairs;
  bool in_tag = false;
  bool in_comment = false;
  bool in_head = false;
  bool in_paragraph = false;
  bool paragraph_tag = false;  // the current tag is the paragraph's start tag
  bool in_style = false;
  int quotes = 0;
  Pair current;

  // The tag matchers run only where a '<' and the byte after it can begin
  // their name.
  auto examine = [&](std::uint32_t p) {
    const std::uint8_t second = text.at(p) == '<' ? Fold(text.at(std::uint64_t{p} + 1)) : 0;
    if (in_head) {
      if (second == '/' && MatchTagNameAt(text, p, "</head")) in_head = false;
      return;
    }
    if (second == 'h' && MatchTagNameAt(text, p, "<head")) {
      in_head = true;
      return;
    }
    if (!in_paragraph) {
      if (second == 'p' && MatchTagNameAt(text, p, "<p")) {
        in_paragraph = paragraph_tag = true;
        current = Pair{};
      }
      return;
    }
    if (second == '/' && MatchTagNameAt(text, p, "</p")) {
      in_paragraph = false;
      if (current.margin_left.present && current.text_indent.present) pairs.push_back(current);
    }
    if (paragraph_tag) {
      if (!in_style) {
        // An attribute: "style" after a blank and before '='.
        if (kStyleAttribute.At(text, p) && IsSpaceTabCrLf(text.before(p))) {
          in_style = true;
          quotes = 0;
        }
        return;
      }
      if (text.at(p) == '\'') ++quotes;
      if (quotes == 1) {
        current.margin_left.Read(text, p, "margin-left");
        current.text_indent.Read(text, p, "text-indent");
      } else if (quotes == 2) {
        quotes = 0;
        in_style = false;
      }
    } else if ((second == 'i' && MatchTagNameAt(text, p, "<img")) ||
               (second == 'a' && MatchTagNameAt(text, p, "<area"))) {
      current.margin_left.present = current.text_indent.present = false;
    }
  };

  // The same at a '<' outside a comment, whose next byte (folded) is
  // `second`: only a tag name can act there, as the style attribute is not
  // read at it.
  auto examine_open = [&](std::uint32_t p, std::uint8_t second) {
    if (in_head) {
      if (second == '/' && MatchTagNameAt(text, p, "</head")) in_head = false;
      return;
    }
    if (second == 'h' && MatchTagNameAt(text, p, "<head")) {
      in_head = true;
      return;
    }
    if (!in_paragraph) {
      if (second == 'p' && MatchTagNameAt(text, p, "<p")) {
        in_paragraph = paragraph_tag = true;
        current = Pair{};
      }
      return;
    }
    if (second == '/' && Fold(text.at(std::uint64_t{p} + 2)) == 'p' &&
        MatchTagNameAt(text, p, "</p")) {
      in_paragraph = false;
      if (current.margin_left.present && current.text_indent.present) pairs.push_back(current);
    }
    if (!paragraph_tag && ((second == 'i' && MatchTagNameAt(text, p, "<img")) ||
                           (second == 'a' && MatchTagNameAt(text, p, "<area"))))
      current.margin_left.present = current.text_indent.present = false;
  };

  // The next byte at or after p that the scan can act on in its present
  // state; every byte passed over would leave the state as it is.
  auto next_active = [&](std::uint32_t p) -> std::uint32_t {
    if (!in_tag) return FindByte(text, p, '<');
    if (in_head || !in_paragraph || !paragraph_tag) return SkipTo(text, p, kTagBytes);
    if (!in_style) return SkipToTagOrName(text, p, "style");
    return SkipTo(text, p, kQuotedBytes);
  };

  auto step = [&](std::uint32_t p) {
    const std::uint8_t b = text.at(p);
    if (b == '<' && !in_comment) {
      in_tag = true;
      in_style = false;
      quotes = 0;
      const std::uint8_t second = text.at(std::uint64_t{p} + 1);
      if (second == '!' && MatchNoCaseAt(text, p, "<!--")) in_comment = true;
      if (kNameStarts.Has(second)) examine_open(p, Fold(second));
    } else if (b == '>' && in_tag) {
      if (!in_comment) {
        in_tag = paragraph_tag = false;
      } else if (p >= 2 && MatchNoCaseAt(text, p - 2, "-->")) {
        in_tag = in_comment = paragraph_tag = false;
      } else {
        examine(p);
      }
    } else if (in_tag) {
      examine(p);
    }
  };

  // Outside a tag, and in every tag but a paragraph's start tag, only the
  // tags whose names the state reacts to and the comments' bounds can act:
  // a tag that opens or closes unstepped changes nothing the scan reads
  // before the next of those, and the tags ahead pass in one search
  // (next_plain). Only a paragraph's start tag left open (which a '>'
  // closes) makes every '<' and '>' a stop. In a paragraph's start tag each
  // state skips to the next byte it can act on.
  auto plain = [&] { return !in_tag || in_head || !in_paragraph || !paragraph_tag; };
  auto next_plain = [&](std::uint32_t p) -> std::uint32_t {
    if (paragraph_tag) return SkipTo(text, p, kTagBytes);
    if (!in_comment) {
      if (in_head) return SkipToTagStart<false, Place::kHead>(text, p);
      return in_paragraph ? SkipToTagStart<false, Place::kInside>(text, p)
                          : SkipToTagStart<false, Place::kOutside>(text, p);
    }
    const std::uint32_t q = in_head        ? SkipToTagStart<true, Place::kHead>(text, p)
                            : in_paragraph ? SkipToTagStart<true, Place::kInside>(text, p)
                                           : SkipToTagStart<true, Place::kOutside>(text, p);
    return q < text.size && text.data[q] == '-' ? q + 1 : q;  // the '>' of a "->"
  };
  // Inside the quoted style value only the readers act up to the next
  // apostrophe, '<' or '>': they read that stretch on their own.
  auto run_from = [&](std::uint32_t p) {
    while (p < text.size) {
      if (in_style && quotes == 1) {
        const std::uint32_t end = SkipTo(text, p, kQuotedBytes);
        current.margin_left.ReadRange(text, p, end, "margin-left");
        current.text_indent.ReadRange(text, p, end, "text-indent");
        p = end;
      } else {
        p = next_active(p);
      }
      if (p >= text.size) break;
      step(p);
      if (plain()) return p + 1;
      ++p;
    }
    return p;
  };
  std::uint32_t p = 0;
  while (p < text.size) {
    if (!plain()) {
      p = run_from(p);
      continue;
    }
    p = next_plain(p);
    if (p >= text.size) break;
    step(p);
    ++p;
  }
  return pairs;
}

// The bytes a cancelling declaration drops: its name to the end of its
// value, and the ';' after it.
struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

Range DroppedBytes(ByteView text, const Declaration& d) {
  return {d.first, text.at(std::uint64_t{d.last} + 1) == ';' ? d.last + 1 : d.last};
}

// The ranges of every cancelling pair, in document order, merged where they
// overlap or touch (the two of one paragraph may come in either order or
// overlap), so that they drop what marking each of them would drop.
std::vector<Range> DroppedRanges(ByteView text, const std::vector<Pair>& pairs) {
  std::vector<Range> found;
  for (const Pair& pair : pairs) {
    if (!Cancels(text, pair)) continue;
    found.push_back(DroppedBytes(text, pair.margin_left));
    found.push_back(DroppedBytes(text, pair.text_indent));
  }
  // Paragraphs come in order, so this sort only swaps the two of a pair.
  std::sort(found.begin(), found.end(),
            [](const Range& x, const Range& y) { return x.first < y.first; });
  std::vector<Range> ranges;
  for (const Range& r : found) {
    if (!ranges.empty() && r.first <= ranges.back().last + 1) {
      ranges.back().last = std::max(ranges.back().last, r.last);
    } else {
      ranges.push_back(r);
    }
  }
  return ranges;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLCheckTextIndentMarginLeft(const char* source,
                                                                       const char* target, int,
                                                                       int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    const std::vector<wp::Range> drops = wp::DroppedRanges(text, wp::FindPairs(text));
    // Nothing is inserted, so the kept bytes move forward within the document
    // itself. No range reaches the zero tail.
    const std::uint32_t length = wp::CompactRangesInPlace(doc.data(), doc.n - 2, drops);
    return wp::WriteTarget(target, doc.data(), length) ? 1 : 0;
  });
}

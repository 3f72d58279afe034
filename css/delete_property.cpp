// Removes every declaration of one property from the head's style sheet and
// from the style attributes of the tags outside the head.
#include <algorithm>
#include <bit>
#include <vector>

#include "css/style_sheet.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// In the rules: a declaration runs from the property name to its ';', or to
// the byte before the rule's '}', and takes its line with it (the spaces and
// TABs before the name and the CR LF before those).
void MarkInRule(ByteView text, const RuleRecord& rule, const char* property,
                const ByteTable& interesting, std::vector<DropRange>& drops) {
  bool found = false;
  std::uint32_t start = 0;
  const std::uint32_t end = rule.last < text.size ? rule.last + 1 : text.size;
  for (std::uint32_t i = interesting.Next(text, rule.first, end); i < end;
       i = interesting.Next(text, i + 1, end)) {
    const std::uint8_t c = text.at(i);
    if (!found) {
      if (!MatchRulePropertyAt(text, i, property)) continue;
      start = i;
      while (start > 1 && (text.at(start - 1) == ' ' || text.at(start - 1) == '\t')) --start;
      if (start >= 2 && text.at(start - 2) == '\r' && text.at(start - 1) == '\n') start -= 2;
      found = true;
    } else if (c == ';') {
      drops.push_back({start, i});
      found = false;
    } else if (c == '}') {
      drops.push_back({start, i - 1});
      found = false;
    }
  }
}

// Whether the '<' or '>' at `i` does no more to the scan than open or close
// markup: a '<' can only open a comment before '!', the head before 'h' or
// 'H', or close the head before '/', and a '>' inside a comment may end it.
// The others go to HeadScan::Step.
bool PlainAngle(const HeadScan& scan, ByteView text, std::uint32_t i) {
  if (text.data[i] == '>') return !scan.in_comment;
  const std::uint8_t next = text.at(std::uint64_t{i} + 1);
  return !((next == '!' && !scan.in_comment) || ((next | 0x20) == 'h' && !scan.in_head) ||
           (next == '/' && scan.in_head));
}

// HeadScan::Step, with the plain cases cut short.
bool StepScan(HeadScan& scan, ByteView text, std::uint32_t i) {
  const std::uint8_t c = text.data[i];
  if ((c | 2) != '>') return scan.in_markup;
  if (!PlainAngle(scan, text, i)) return scan.Step(text, i);
  scan.in_markup = c == '<';
  return scan.in_markup;
}

// The bytes the pass over markup without a style attribute stops at: '<',
// '>', and an 's' in either case with '=' five bytes on (where "style="
// may begin), one bit per byte of the sixteen from `from`, or of the bytes
// left when fewer remain. `from` lies below the view's size.
unsigned StopBlock(ByteView text, std::uint32_t from) {
  const std::uint8_t* d = text.data;
#ifdef WP_BYTE_SEARCH_SSE2
  if (std::uint64_t{from} + 21 <= text.size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
    const __m128i equals = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 5));
    const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
    const __m128i style =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('s')),
                      _mm_cmpeq_epi8(equals, _mm_set1_epi8('=')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(angle, style)));
  }
#endif
  unsigned hits = 0;
  const std::uint32_t count = std::min<std::uint32_t>(16, text.size - from);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint8_t c = d[from + k];
    if ((c | 2) == '>' || ((c | 0x20) == 's' && text.at(std::uint64_t{from} + k + 5) == '='))
      hits |= 1u << k;
  }
  return hits;
}

// The bytes a style value is stepped at: in a declaration of the property,
// at its possible ends; elsewhere where the property's name may begin. Both
// hold '<' and '>', which move the scan, and the double quote, which may
// close the value.
struct ValueStops {
  explicit ValueStops(const char* property)
      : name('<', '>', '"', property[0], Unfold(static_cast<std::uint8_t>(property[0]))),
        declaration('<', '>', '"', ';', '\'') {}

  // The upper-case letter that folds to `b`, or `b` itself.
  static std::uint8_t Unfold(std::uint8_t b) {
    return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 32) : b;
  }

  ByteSet<5> name;
  ByteSet<5> declaration;
};

// In style attributes outside the head: from the name to its ';', or to the
// byte before the closing apostrophe. A declaration still open when a style
// value in double quotes closes stays, so a removal never runs on into the
// tag's other attributes. Steps the markup from the style attribute whose
// name begins at `i` up to the '>' that ends the markup or the next '<'
// outside a comment (after which no style attribute is open), and returns
// the index of that byte (or the text's size).
std::uint32_t MarkInMarkup(ByteView text, const char* property, const ValueStops& stops,
                           HeadScan& scan, std::uint32_t i, std::vector<DropRange>& drops) {
  const std::uint32_t value_quote = i + 6;  // the byte after "style="
  const bool double_quoted = text.at(value_quote) == '"';
  bool style_closed = false;
  bool found = false;
  std::uint32_t start = 0;
  for (++i; i < text.size; ++i) {
    i = style_closed ? FindAngle(text, i)
        : found      ? stops.declaration.Next(text.data, i, text.size)
                     : stops.name.Next(text.data, i, text.size);
    if (i >= text.size) break;
    const std::uint8_t c = text.data[i];
    if (c == '<' && !scan.in_comment) {
      (void)StepScan(scan, text, i);
      return i;
    }
    const bool inside = StepScan(scan, text, i);
    if (!scan.in_markup) return i;
    if (!inside || scan.in_head || style_closed) continue;
    if (double_quoted && c == '"' && i > value_quote) {
      style_closed = true;
      found = false;
      continue;
    }
    if (!found) {
      if (Fold(c) == static_cast<std::uint8_t>(property[0]) && MatchPropertyAt(text, i, property)) {
        found = true;
        start = i;
      }
    } else if (c == ';') {
      drops.push_back({start, i});
      found = false;
    } else if (c == '\'') {
      drops.push_back({start, i - 1});
      found = false;
    }
  }
  return text.size;
}

// Every '<' outside a comment sets the state of the style attributes anew,
// and nothing but a style attribute outside the head changes it: markup is
// stepped byte by byte only from such an attribute on. The rest is passed
// over, stopping only at '<' and '>' (which move the scan) and where
// "style=" may begin.
// Whether some tag outside the head has a style attribute.
bool MarkInAttributes(ByteView text, const char* property, std::vector<DropRange>& drops) {
  const ValueStops stops(property);
  HeadScan scan;
  bool styled = false;
  std::uint32_t from = 0;
  while (from < text.size) {
    unsigned hits = StopBlock(text, from);
    std::uint64_t next = std::uint64_t{from} + 16;
    while (hits != 0) {
      const std::uint32_t j = from + static_cast<std::uint32_t>(std::countr_zero(hits));
      hits &= hits - 1;
      const std::uint8_t c = text.data[j];
      if ((c | 2) == '>') {
        if (PlainAngle(scan, text, j)) {
          scan.in_markup = c == '<';
        } else {
          (void)scan.Step(text, j);
        }
        continue;
      }
      if (!scan.in_markup || scan.in_head || !MatchAttributeAt(text, j, "style")) continue;
      next = std::uint64_t{MarkInMarkup(text, property, stops, scan, j, drops)} + 1;
      styled = true;
      break;
    }
    if (next >= text.size) break;
    from = static_cast<std::uint32_t>(next);
  }
  return styled;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLDeleteStylePropaty(const char* source,
                                                                const char* target,
                                                                const char* property) {
  return wp::GuardPass([&] {
    if (property == nullptr || *property == 0) return 0;
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    std::vector<wp::DropRange> drops;
    if (!wp::MarkInAttributes(text, property, drops)) return 0;
    // In a rule only the property's first byte, ';' and '}' count.
    wp::ByteTable in_rule;
    in_rule.Add(";}");
    in_rule.AddFolded(property[0]);
    wp::VisitStyleSheet(
        text, [&](wp::RuleRecord& rule) { wp::MarkInRule(text, rule, property, in_rule, drops); });
    wp::MergeRanges(drops, doc.n);
    // The kept bytes move to the front of the document's own buffer.
    const std::uint32_t length = wp::DropMerged(doc.data(), doc.n, drops);
    // `length` counts the zero tail, which no range reaches.
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

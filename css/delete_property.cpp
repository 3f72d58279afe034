// Removes every declaration of one property from the head's style sheet and
// from the style attributes of the tags outside the head.
#include <vector>

#include "css/style_attribute_scan.h"
#include "css/style_sheet.h"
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

// The bytes a style value is stepped at: in a declaration of the property,
// at its possible ends; elsewhere where the property's name may begin. Both
// hold '<' and '>', which move the scan, and for a value in double quotes
// the double quote, which may close it (elsewhere it does nothing).
struct ValueStops {
  explicit ValueStops(const char* property)
      : name('<', '>', '"', property[0], Unfold(static_cast<std::uint8_t>(property[0]))),
        declaration('<', '>', '"', ';', '\''),
        name_unquoted('<', '>', property[0], Unfold(static_cast<std::uint8_t>(property[0]))),
        declaration_unquoted('<', '>', ';', '\'') {}

  // The upper-case letter that folds to `b`, or `b` itself.
  static std::uint8_t Unfold(std::uint8_t b) {
    return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 32) : b;
  }

  // The next stop from `i` on, or the text's size.
  std::uint32_t Next(ByteView text, std::uint32_t i, bool found, bool double_quoted) const {
    if (double_quoted)
      return found ? declaration.Next(text.data, i, text.size) : name.Next(text.data, i, text.size);
    return found ? declaration_unquoted.Next(text.data, i, text.size)
                 : name_unquoted.Next(text.data, i, text.size);
  }

  ByteSet<5> name;
  ByteSet<5> declaration;
  ByteSet<4> name_unquoted;
  ByteSet<4> declaration_unquoted;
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
    i = style_closed ? FindAngle(text, i) : stops.Next(text, i, found, double_quoted);
    if (i >= text.size) break;
    const std::uint8_t c = text.data[i];
    if (c == '<' && !scan.in_comment) {
      (void)style_attributes::StepScan(scan, text, i);
      return i;
    }
    const bool inside = style_attributes::StepScan(scan, text, i);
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

// In the style attributes outside the head, comments included; whether
// there was one.
bool MarkInAttributes(ByteView text, const char* property, std::vector<DropRange>& drops) {
  const ValueStops stops(property);
  return style_attributes::ForEachStyleAttribute(text, true, [&](HeadScan& scan, std::uint32_t i) {
    return MarkInMarkup(text, property, stops, scan, i, drops);
  });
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
    // In a rule only the property's first byte, ';' and '}' count.
    wp::ByteTable in_rule;
    in_rule.Add(";}");
    in_rule.AddFolded(property[0]);
    wp::VisitStyleSheet(
        text, [&](wp::RuleRecord& rule) { wp::MarkInRule(text, rule, property, in_rule, drops); });
    // The head comes first: the rules' ranges and then the attributes' make
    // one run in text order (nearly always), which sorts fastest.
    if (!wp::MarkInAttributes(text, property, drops)) return 0;
    wp::MergeRanges(drops, doc.n);
    // The kept bytes move to the front of the document's own buffer.
    const std::uint32_t length = wp::DropMerged(doc.data(), doc.n, drops);
    // `length` counts the zero tail, which no range reaches.
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

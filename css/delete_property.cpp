// Removes every declaration of one property from the head's style sheet and
// from the style attributes of the tags outside the head.
#include <vector>

#include "css/style_sheet.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// Whether some tag outside the head has a style attribute. Outside markup
// only a '<' can change anything; inside it, only the bytes of `interesting`.
bool HasStyleAttribute(ByteView text) {
  ByteTable interesting;
  interesting.Add("<>");
  interesting.AddFolded('s');
  HeadScan scan;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    i = scan.in_markup ? interesting.Next(text, i, text.size) : FindByte(text, i, '<');
    if (i >= text.size) break;
    if (scan.Step(text, i) && !scan.in_head && MatchAttributeAt(text, i, "style")) return true;
  }
  return false;
}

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

// In style attributes outside the head: from the name to its ';', or to the
// byte before the closing apostrophe. A declaration still open when a style
// value in double quotes closes stays, so a removal never runs on into the
// tag's other attributes.
void MarkInAttributes(ByteView text, const char* property, std::vector<DropRange>& drops) {
  // Outside markup only a '<' can change anything; inside it, the bytes
  // below (the first byte of "style" or of the property in either case).
  ByteTable interesting;
  interesting.Add("<>\"';");
  interesting.AddFolded('s');
  interesting.AddFolded(property[0]);
  HeadScan scan;
  bool in_style = false;
  bool style_closed = false;
  bool double_quoted = false;
  std::uint32_t value_quote = 0;
  bool found = false;
  std::uint32_t start = 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    i = scan.in_markup ? interesting.Next(text, i, text.size) : FindByte(text, i, '<');
    if (i >= text.size) break;
    const std::uint8_t c = text.at(i);
    if (c == '<' && !scan.in_comment) {
      in_style = false;
      style_closed = false;
      found = false;
    }
    if (!scan.Step(text, i) || scan.in_head) continue;
    if (!in_style) {
      if (MatchAttributeAt(text, i, "style")) {
        in_style = true;
        found = false;
        value_quote = i + 6;  // the byte after "style="
        double_quoted = text.at(value_quote) == '"';
      }
      continue;
    }
    if (style_closed) continue;
    if (double_quoted && c == '"' && i > value_quote) {
      style_closed = true;
      found = false;
      continue;
    }
    if (!found) {
      if (MatchPropertyAt(text, i, property)) {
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
    if (!wp::HasStyleAttribute(text)) return 0;
    std::vector<wp::DropRange> drops;
    // In a rule only the property's first byte, ';' and '}' count.
    wp::ByteTable in_rule;
    in_rule.Add(";}");
    in_rule.AddFolded(property[0]);
    wp::VisitStyleSheet(
        text, [&](wp::RuleRecord& rule) { wp::MarkInRule(text, rule, property, in_rule, drops); });
    wp::MarkInAttributes(text, property, drops);
    wp::MergeRanges(drops, doc.n);
    // The kept bytes move to the front of the document's own buffer.
    const std::uint32_t length = wp::DropMerged(doc.data(), doc.n, drops);
    // `length` counts the zero tail, which no range reaches.
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

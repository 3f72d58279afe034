// Cleans the head's style sheet: removes whole at-rules of chosen kinds, and
// the style rules (or the single class and id selectors of a group) that no
// tag of the body uses.
#include <memory>
#include <vector>

#include "css/style_sheet.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr int kOtherAtRules = 1;  // option bits
constexpr int kFontFaceRules = 2;
constexpr int kPageRules = 4;
constexpr int kUnusedSelectors = 8;

bool IsSeparator(std::uint8_t b) {
  return b == ',' || b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

// The index after the '>' of the tag that ends the head; 0 without one.
std::uint32_t FindBodyStart(ByteView text) {
  // Outside markup only a '<' can change anything, inside it a '<' or '>'.
  ByteTable markup;
  markup.Add("<>");
  HeadScan scan;
  bool head_ended = false;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    i = scan.in_markup ? markup.Next(text, i, text.size) : FindByte(text, i, '<');
    if (i >= text.size) break;
    const std::uint8_t c = text.at(i);
    if (head_ended && c == '>' && scan.in_markup && !scan.in_comment) return i + 1;
    const bool was_in_head = scan.in_head;
    scan.Step(text, i);
    if (was_in_head && !scan.in_head) head_ended = true;
  }
  return 0;
}

// A whole rule goes with the spaces and TABs before it and the line break
// after it.
void MarkRule(ByteView text, const RuleRecord& rule, std::vector<DropRange>& drops) {
  std::uint32_t first = rule.first;
  std::uint32_t last = rule.last;
  while (first > 1 && (text.at(first - 1) == ' ' || text.at(first - 1) == '\t')) --first;
  while (last + 1 < text.size && (text.at(last + 1) == '\n' || text.at(last + 1) == '\r')) ++last;
  AddDrop(drops, first, last);
}

// Unmatched class and id selectors of a group whose other selectors stay.
// Each goes with the separator run before it, so that one separator stays
// between the kept selectors; one with no kept selector before it goes with
// the run after it instead.
void MarkSelectors(ByteView text, const RuleRecord& rule, std::vector<DropRange>& drops) {
  bool removed[kSelectorSlots] = {};
  const std::uint32_t count =
      rule.selector_count < kGroupSelectors ? rule.selector_count : kGroupSelectors;
  for (std::uint32_t s = 0; s < count; ++s) {
    const std::int32_t kind = rule.part_kinds[s];
    removed[s] = rule.flags[s] == kNotMatched && (kind == kClassPart || kind == kIdPart);
  }
  bool kept_before = false;
  for (std::uint32_t s = 0; s < count; ++s) {
    if (!removed[s]) {
      kept_before = true;
      continue;
    }
    const int slot = static_cast<int>(s);
    std::uint32_t first = rule.HasElement(slot) ? rule.element_first[s] : rule.name_first[s] - 1;
    std::uint32_t last = rule.name_last[s];
    if (kept_before) {
      while (first > 1 && IsSeparator(text.at(first - 1))) --first;
    } else {
      while (last + 1 < text.size && IsSeparator(text.at(last + 1))) ++last;
    }
    if (first <= last) AddDrop(drops, first, last);
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLUnkownClassDeleteCSS(const char* source,
                                                                  const char* target, int options,
                                                                  int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    const std::uint32_t body_start = wp::FindBodyStart(text);
    std::unique_ptr<wp::ClassUsage> usage;
    if (options & wp::kUnusedSelectors) {
      usage = std::make_unique<wp::ClassUsage>(text, body_start);
      if (!usage->AnyTag()) usage.reset();
    }
    // Each rule is judged, and its cuts taken, as the scan finds it.
    std::vector<wp::DropRange> drops;
    wp::VisitStyleSheet(text, [&](wp::RuleRecord& rule) {
      if (rule.kind == wp::kAtRule) {
        const std::int32_t type = rule.part_kinds[0];
        if ((type == wp::kOtherAtRule && (options & wp::kOtherAtRules)) ||
            (type == wp::kFontFaceRule && (options & wp::kFontFaceRules)) ||
            (type == wp::kPageRule && (options & wp::kPageRules))) {
          rule.verdict = wp::kNoneUsed;
          rule.flags[0] = wp::kNotMatched;
        }
      } else if (usage) {
        usage->Judge(rule);
      }
      if (rule.verdict == wp::kNoneUsed) {
        wp::MarkRule(text, rule, drops);
      } else if (rule.verdict == wp::kSomeUsed) {
        wp::MarkSelectors(text, rule, drops);
      }
    });
    wp::MergeRanges(drops, doc.n);
    // The kept bytes move to the front of the document's own buffer.
    const std::uint32_t length = wp::DropMerged(doc.data(), doc.n, drops);
    // `length` counts the zero tail, which no range reaches.
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

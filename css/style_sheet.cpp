#include "css/style_sheet.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "frame/matchers.h"

namespace wp {
namespace {

bool IsSeparatorStart(std::uint8_t b) {
  return b == ',' || b == '\t' || b == '\r' || b == '\n';
}
bool IsSeparator(std::uint8_t b) {
  return b == ',' || b == ' ' || b == '\t' || b == '\r' || b == '\n';
}
bool IsDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}
bool IsQuote(std::uint8_t b) {
  return b == '\'' || b == '"';
}

/*** Markup around the style sheet ***/

// The flags that decide which bytes are style text: inside markup, inside an
// HTML comment, inside the head and inside a style element.
struct SheetMarkup {
  bool in_markup = false;
  bool in_comment = false;
  bool in_head = false;
  bool in_style = false;
};

/*** The open rule of the scan ***/

enum class SelectorState { kElement, kNamePart, kDeclarations };

struct OpenRule {
  bool open = false;
  bool closed = false;  // its last index is set
  RuleRecord record;
  SelectorState state = SelectorState::kElement;
  // Font-size reading inside the declaration block.
  bool property_seen = false;
  bool in_number = false;
  std::uint32_t number_first = 0;
  std::uint32_t number_last = 0;
  bool number_started = false;

  int slot() const { return static_cast<int>(record.selector_count) - 1; }
};

struct SizeKeyword {
  const char* name;
  float value;
};
constexpr SizeKeyword kSizeKeywords[] = {{"xx-small", 1}, {"x-small", 2}, {"small", 3},
                                         {"medium", 4},   {"large", 5},   {"x-large", 6},
                                         {"xx-large", 7}};

class SheetScanner {
 public:
  // Hands each of the first `capacity` rules to `visit` as it is found.
  SheetScanner(ByteView text, std::uint64_t capacity, const RuleVisitor& visit)
      : text_(text), capacity_(capacity), visit_(visit) {}

  std::uint32_t Run() {
    for (std::uint32_t i = 0; i < text_.size; ++i) {
      const bool skipped = skip_ > 0;
      if (skipped) --skip_;
      if (!Byte(i, skipped)) break;
    }
    return recorded_;
  }

 private:
  // One byte; false when the scan ends ("</head").
  bool Byte(std::uint32_t i, bool skipped) {
    const std::uint8_t c = text_.at(i);
    const bool in_style_tag = in_style_tag_;
    if (c == '<' && !m_.in_comment) {
      m_.in_markup = true;
      if (MatchNoCaseAt(text_, i, "<!--")) {
        m_.in_comment = true;
        // Neither the '<' nor the "!--" after it is examined.
        skip_ = 3;
        return true;
      }
    } else if (c == '>' && m_.in_markup) {
      in_style_tag_ = false;
      if (!m_.in_comment) {
        m_.in_markup = false;
        return true;
      }
      if (i >= 2 && MatchNoCaseAt(text_, i - 2, "-->")) {
        m_.in_comment = false;
        m_.in_markup = false;
        // A rule never continues past the comment that holds it.
        Drop();
        return true;
      }
      // Any other '>' inside a comment is content.
    }
    if (!m_.in_markup || skipped) return true;
    if (!m_.in_head) {
      if (MatchTagNameAt(text_, i, "<head")) m_.in_head = true;
      return true;
    }
    if (MatchTagNameAt(text_, i, "</head")) return false;
    if (!m_.in_style) {
      if (!MatchTagNameAt(text_, i, "<style")) return true;
      m_.in_style = true;
      // The start tag itself is never rule text, not even inside a
      // conditional comment.
      in_style_tag_ = true;
    } else if (MatchTagNameAt(text_, i, "</style")) {
      m_.in_style = false;
      in_style_comment_ = false;
      Drop();
      return true;
    }
    if (!m_.in_comment || in_style_tag_ || in_style_tag) return true;
    if (MatchExactAt(text_, i, "-->")) {
      // The comment closer is not rule text; its '>' ends the comment.
      skip_ = 2;
      return true;
    }
    Content(i, c);
    if (rule_.open && rule_.closed) Record();
    return true;
  }

  void Drop() { rule_ = OpenRule{}; }

  void Record() {
    rule_.record.selector_count_copy = rule_.record.selector_count;
    rule_.record.font_size_index_copy = rule_.record.font_size_index;
    if (recorded_ < capacity_) {
      ++recorded_;
      visit_(rule_.record);
    }
    rule_ = OpenRule{};
  }

  void Content(std::uint32_t i, std::uint8_t c) {
    if (in_style_comment_) {
      if (c == '*' && text_.at(i + 1) == '/') {
        in_style_comment_ = false;
        skip_ = 1;
      }
      return;
    }
    if (c == '/' && text_.at(i + 1) == '*') {
      in_style_comment_ = true;
      return;
    }
    if (!rule_.open) {
      if (!IsSpaceTabCrLf(c)) Open(i, c);
      return;
    }
    RuleRecord& r = rule_.record;
    if (r.kind == kAtRule) {
      const std::int32_t type = r.part_kinds[0];
      if (type == kImportRule || type == kCharsetRule) {
        if (c == ';') Close(i);
      } else if (c == '}') {
        Close(i);
        if (text_.at(i + 1) == ';') {
          r.last = i + 1;
          skip_ = 1;
        }
      }
      return;
    }
    if (c == '}') {
      Close(i);
      return;
    }
    if (rule_.state == SelectorState::kDeclarations) {
      FontSize(i, c);
      return;
    }
    Selector(i, c);
  }

  void Close(std::uint32_t i) {
    rule_.record.last = i;
    rule_.closed = true;
  }

  void Open(std::uint32_t i, std::uint8_t c) {
    rule_ = OpenRule{};
    rule_.open = true;
    RuleRecord& r = rule_.record;
    r.first = i;
    if (c == '@') {
      r.kind = kAtRule;
      r.part_kinds[0] = kOtherAtRule;
      static constexpr std::pair<const char*, std::int32_t> kTypes[] = {
          {"@media", kMediaRule},
          {"@import", kImportRule},
          {"@charset", kCharsetRule},
          {"@page", kPageRule},
          {"@font-face", kFontFaceRule}};
      for (const auto& [name, type] : kTypes) {
        if (MatchSelectorAt(text_, i, name)) {
          r.part_kinds[0] = type;
          break;
        }
      }
      return;
    }
    r.kind = kStyleRule;
    OpenSlot(i, c);
  }

  // Opens the next selector slot at the selector's first byte `at`.
  void OpenSlot(std::uint32_t at, std::uint8_t c) {
    RuleRecord& r = rule_.record;
    const int s = static_cast<int>(r.selector_count++);
    if (c == '.' || c == '#') {
      r.part_kinds[s] = c == '.' ? kClassPart : kIdPart;
      r.name_first[s] = at + 1;
      r.name_last[s] = at + 1;
      rule_.state = SelectorState::kNamePart;
    } else {
      r.part_kinds[s] = kElementPart;
      r.element_first[s] = at;
      r.element_last[s] = at;
      rule_.state = SelectorState::kElement;
    }
  }

  void Selector(std::uint32_t i, std::uint8_t c) {
    RuleRecord& r = rule_.record;
    if (IsSeparatorStart(c)) {
      // A separator run is passed over whole; the byte after it opens the
      // next selector of the group (unless it is the '{' or nine are open).
      std::uint64_t j = i + 1;
      while (j < text_.size && IsSeparator(text_.at(j))) ++j;
      skip_ = static_cast<std::uint32_t>(j - i - 1);
      if (j >= text_.size) return;
      rule_.state = SelectorState::kElement;
      const std::uint8_t d = text_.at(j);
      if (d != '{' && r.selector_count < kGroupSelectors)
        OpenSlot(static_cast<std::uint32_t>(j), d);
      return;
    }
    const int s = rule_.slot();
    if (rule_.state == SelectorState::kElement) {
      std::int32_t kind = -1;
      switch (c) {
        case ' ':
          r.part_kinds[s] = kDescendantPart;
          rule_.state = SelectorState::kNamePart;
          return;
        case '{': rule_.state = SelectorState::kDeclarations; return;
        case '#': kind = kIdPart; break;
        case '+': kind = kSiblingPart; break;
        case '.': kind = kClassPart; break;
        case ':': kind = kPseudoClassPart; break;
        case '>': kind = kChildPart; break;
        case '[': kind = kAttributePart; break;
        default: r.element_last[s] = i; return;
      }
      r.part_kinds[s] = kind;
      r.name_first[s] = i + 1;
      r.name_last[s] = i + 1;
      rule_.state = SelectorState::kNamePart;
      return;
    }
    // Name part: neither a space nor '{' ends it.
    switch (r.part_kinds[s]) {
      case kAttributePart:
        if (c == '=') {
          r.part_kinds[s] = kAttributeValuePart;
        } else if (c != ']') {
          r.name_last[s] = i;
        }
        return;
      case kElementPart:
        if (r.name_first[s] != 0) r.name_last[s] = i;
        return;
      default: r.name_last[s] = i; return;
    }
  }

  void FontSize(std::uint32_t i, std::uint8_t c) {
    RuleRecord& r = rule_.record;
    if (rule_.in_number) {
      if (c == '-' || c == '.' || IsDigit(c)) {
        if (!rule_.number_started) rule_.number_first = i;
        rule_.number_started = true;
        rule_.number_last = i;
        return;
      }
      r.font_size =
          rule_.number_started
              ? static_cast<float>(ParseDecimal(text_, rule_.number_first, rule_.number_last))
              : 0.0f;
      const std::uint8_t next = text_.at(i + 1);
      if (c == 'p' && next == 't') {
        r.font_unit = kPoints;
      } else if (c == 'p' && next == 'x') {
        r.font_unit = kPixels;
      } else if (c == 'm' && next == 'm') {
        r.font_unit = kMillimetres;
      } else {
        r.font_unit = kNoUnit;
      }
      rule_.property_seen = false;
      rule_.in_number = false;
      return;
    }
    if (!rule_.property_seen) {
      if (MatchRulePropertyAt(text_, i, "font-size")) {
        r.font_size_index = i;
        rule_.property_seen = true;
        rule_.number_first = 0;
        rule_.number_last = 0;
        rule_.number_started = false;
      }
      return;
    }
    if (c != ':') return;
    rule_.property_seen = false;
    r.font_unit = kPoints;
    for (const SizeKeyword& keyword : kSizeKeywords) {
      if (MatchNoCaseAt(text_, i + 1, keyword.name)) {
        r.font_size = keyword.value;
        return;
      }
    }
    r.font_unit = kNoUnit;
    rule_.property_seen = true;
    rule_.in_number = true;
  }

  ByteView text_;
  std::uint64_t capacity_;
  const RuleVisitor& visit_;
  std::uint32_t recorded_ = 0;
  SheetMarkup m_;
  std::uint32_t skip_ = 0;  // following bytes not to examine
  bool in_style_comment_ = false;
  bool in_style_tag_ = false;  // between "<style" and its '>'
  OpenRule rule_;
};

/*** Class usage ***/

// A tag name (by its number in `BodyUse::tags`) with a class or id value.
struct TagValue {
  std::uint32_t tag;
  std::string_view value;
  bool operator==(const TagValue&) const = default;
};
struct TagValueHash {
  std::size_t operator()(const TagValue& p) const {
    return std::hash<std::string_view>{}(p.value) * 31 + p.tag;
  }
};
using ViewSet = std::unordered_set<std::string_view>;
using PairSet = std::unordered_set<TagValue, TagValueHash>;

// What the tags of the body offer the selectors: their names, the class names
// and ids, and which tag carried which. Each tag name is hashed once per tag,
// however many names its class value holds.
struct BodyUse {
  bool any_tag = false;
  std::unordered_map<std::string_view, std::uint32_t> tags;
  ViewSet classes;
  PairSet tag_classes;
  ViewSet ids;
  PairSet tag_ids;
};

// The value of a class or id attribute, read byte by byte after its '='.
// White space and quotes before it are passed over; a quote before it makes
// it quoted. A quoted value holds names separated by white space and ends at
// a quote; an unquoted one is one name that ends at white space or a quote.
struct AttributeValue {
  enum class State { kNone, kBeforeEquals, kBeforeValue, kInValue };
  State state = State::kNone;
  bool quoted = false;
  std::uint32_t name_first = 0;
  bool in_name = false;

  // Feeds the byte at `i`; calls `name(first, last)` for each name that ends.
  template <class OnName>
  void Step(ByteView text, std::uint32_t i, const char* attribute, OnName&& name) {
    const std::uint8_t c = text.at(i);
    switch (state) {
      case State::kNone:
        if (MatchAttributeAt(text, i, attribute)) state = State::kBeforeEquals;
        return;
      case State::kBeforeEquals:
        if (c == '=') state = State::kBeforeValue;
        return;
      case State::kBeforeValue:
        if (IsSpaceTabCrLf(c)) return;
        state = State::kInValue;
        quoted = IsQuote(c);
        in_name = false;
        if (quoted) return;
        name_first = i;
        in_name = true;
        return;
      case State::kInValue:
        if (IsQuote(c) || (IsSpaceTabCrLf(c) && !quoted)) {
          End(i, name);
          state = State::kNone;
        } else if (IsSpaceTabCrLf(c)) {
          End(i, name);
        } else if (!in_name) {
          name_first = i;
          in_name = true;
        }
        return;
    }
  }

  // The tag ended at `i` (its '>').
  template <class OnName>
  void End(std::uint32_t i, OnName&& name) {
    if (in_name) name(name_first, i - 1);
    in_name = false;
  }
};

}  // namespace

void MergeRanges(std::vector<DropRange>& ranges, std::uint32_t length) {
  std::erase_if(ranges, [&](const DropRange& r) { return r.first > r.last || r.first >= length; });
  for (DropRange& r : ranges) r.last = std::min(r.last, length - 1);
  std::sort(ranges.begin(), ranges.end(),
            [](const DropRange& a, const DropRange& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (const DropRange& r : ranges) {
    if (kept > 0 && std::uint64_t{r.first} <= std::uint64_t{ranges[kept - 1].last} + 1) {
      ranges[kept - 1].last = std::max(ranges[kept - 1].last, r.last);
    } else {
      ranges[kept++] = r;
    }
  }
  ranges.resize(kept);
}

std::uint32_t DropMerged(std::uint8_t* bytes, std::uint32_t length,
                         const std::vector<DropRange>& merged) {
  std::uint32_t out = 0;
  std::uint32_t from = 0;  // the first byte not yet kept or dropped
  for (const DropRange& r : merged) {
    if (r.first > from) {
      std::memmove(bytes + out, bytes + from, r.first - from);
      out += r.first - from;
    }
    from = r.last + 1;
  }
  if (from < length) {
    std::memmove(bytes + out, bytes + from, length - from);
    out += length - from;
  }
  return out;
}

std::uint32_t CountStyleRules(ByteView text) {
  SheetMarkup m;
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t c = text.at(i);
    if (c == '<' && !m.in_comment) {
      m.in_markup = true;
      if (MatchNoCaseAt(text, i, "<!--")) {
        m.in_comment = true;
        continue;
      }
    } else if (c == '>' && m.in_markup) {
      if (!m.in_comment) {
        m.in_markup = false;
        continue;
      }
      if (i >= 2 && MatchNoCaseAt(text, i - 2, "-->")) {
        m.in_comment = false;
        m.in_markup = false;
        continue;
      }
    }
    if (!m.in_markup) continue;
    if (!m.in_head) {
      if (MatchTagNameAt(text, i, "<head")) m.in_head = true;
      continue;
    }
    if (MatchTagNameAt(text, i, "</head")) break;
    if (!m.in_style) {
      if (!MatchTagNameAt(text, i, "<style")) continue;
      m.in_style = true;
    } else if (MatchTagNameAt(text, i, "</style")) {
      m.in_style = false;
      continue;
    }
    if (!m.in_comment) continue;
    if (c == '{' || MatchNoCaseAt(text, i, "@import") || MatchNoCaseAt(text, i, "@charset"))
      ++count;
  }
  return count;
}

std::uint32_t ScanStyleRules(ByteView text, RuleTable& table) {
  table.records.clear();
  const RuleVisitor keep = [&](RuleRecord& rule) { table.records.push_back(rule); };
  return SheetScanner(text, table.capacity, keep).Run();
}

std::uint32_t VisitStyleSheet(ByteView text, const RuleVisitor& visit) {
  return SheetScanner(text, std::uint64_t{CountStyleRules(text)} + 10, visit).Run();
}

RuleTable ReadStyleSheet(ByteView text) {
  RuleTable table(std::uint64_t{CountStyleRules(text)} + 10);
  ScanStyleRules(text, table);
  return table;
}

struct ClassUsage::Body : BodyUse {};

ClassUsage::ClassUsage(ByteView text, std::uint32_t body_start)
    : text_(text), body_(std::make_unique<Body>()) {
  BodyUse& use = *body_;

  // The walk over the body: every complete tag (outside comments) adds its
  // name, its class names and its id to what the body offers.
  bool in_tag = false;
  bool in_comment = false;
  bool in_tag_name = false;
  std::uint32_t tag_first = 0;
  std::uint32_t tag_last = 0;
  AttributeValue class_value;
  AttributeValue id_value;
  // The tag's class names and ids (an id value is one name; should it hold
  // several, each counts, so that no used rule is judged unused).
  std::vector<std::string_view> names;
  std::vector<std::string_view> ids;
  const auto add_name = [&](std::uint32_t first, std::uint32_t last) {
    names.push_back(Slice(text, first, last));
  };
  const auto add_id = [&](std::uint32_t first, std::uint32_t last) {
    ids.push_back(Slice(text, first, last));
  };
  // The bytes that can change anything: outside a tag only a '<', in a
  // comment only a '>'; in a tag '<', '>', '=' and the first byte of "class"
  // or "id"; every byte in a tag name and in a class or id value.
  ByteTable tag_bytes;
  tag_bytes.Add("<>=");
  tag_bytes.AddFolded('c');
  tag_bytes.AddFolded('i');
  const auto stepped = [](const AttributeValue& value) {
    return value.state == AttributeValue::State::kBeforeValue ||
           value.state == AttributeValue::State::kInValue;
  };
  for (std::uint32_t i = body_start; i < text.size; ++i) {
    if (!in_tag) {
      i = FindByte(text, i, '<');
    } else if (in_comment) {
      i = FindByte(text, i, '>');
    } else if (!in_tag_name && !stepped(class_value) && !stepped(id_value)) {
      i = tag_bytes.Next(text, i, text.size);
    }
    if (i >= text.size) break;
    const std::uint8_t c = text.at(i);
    if (c == '<' && !in_comment) {
      in_tag = true;
      if (MatchNoCaseAt(text, i, "<!--")) {
        in_comment = true;
      } else {
        in_tag_name = true;
        tag_first = i + 1;
        tag_last = i + 1;
      }
      class_value = AttributeValue{};
      id_value = AttributeValue{};
      names.clear();
      ids.clear();
      continue;
    }
    if (c == '>' && in_tag) {
      if (in_comment) {
        if (i >= 2 && MatchNoCaseAt(text, i - 2, "-->")) {
          in_comment = false;
          in_tag = false;
        }
        continue;
      }
      class_value.End(i, add_name);
      id_value.End(i, add_id);
      const std::string_view tag = Slice(text, tag_first, tag_last);
      use.any_tag = true;
      const std::uint32_t tag_id =
          use.tags.emplace(tag, static_cast<std::uint32_t>(use.tags.size())).first->second;
      for (std::string_view name : names) {
        use.classes.insert(name);
        use.tag_classes.insert({tag_id, name});
      }
      for (std::string_view id : ids) {
        use.ids.insert(id);
        use.tag_ids.insert({tag_id, id});
      }
      in_tag = false;
      in_tag_name = false;
      continue;
    }
    if (!in_tag || in_comment) continue;
    if (in_tag_name) {
      if (IsSpaceTabCrLf(c)) {
        in_tag_name = false;
      } else {
        tag_last = i;
      }
    }
    class_value.Step(text, i, "class", add_name);
    id_value.Step(text, i, "id", add_id);
  }
}

ClassUsage::~ClassUsage() = default;

bool ClassUsage::AnyTag() const {
  return body_->any_tag;
}

void ClassUsage::Judge(RuleRecord& rule) const {
  if (rule.kind != kStyleRule) return;
  const ByteView text = text_;
  const BodyUse& use = *body_;
  // A selector matches when one tag satisfies its element and its last part.
  const auto matches = [&](int s) {
    const std::string_view element = ElementName(text, rule, s);
    const bool any_element = !rule.HasElement(s) || IsStar(element);
    const std::int32_t kind = rule.part_kinds[s];
    const auto tag = any_element ? use.tags.end() : use.tags.find(element);
    if (!any_element && tag == use.tags.end()) return false;
    if (kind != kClassPart && kind != kIdPart) return true;
    const std::string_view name = PartName(text, rule, s);
    if (IsStar(name)) return true;
    if (any_element) return (kind == kClassPart ? use.classes : use.ids).count(name) > 0;
    const PairSet& pairs = kind == kClassPart ? use.tag_classes : use.tag_ids;
    return pairs.count({tag->second, name}) > 0;
  };
  std::uint8_t verdict = kNotChecked;
  for (std::uint32_t s = 0; s < rule.selector_count && s < kGroupSelectors; ++s) {
    std::uint8_t& flag = rule.flags[s];
    if (flag != kMatched) flag = matches(static_cast<int>(s)) ? kMatched : kNotMatched;
    if (verdict == kNotChecked) {
      verdict = flag == kMatched ? kAllUsed : kNoneUsed;
    } else if ((flag == kMatched && verdict != kAllUsed) ||
               (flag == kNotMatched && verdict != kNoneUsed)) {
      verdict = kSomeUsed;
    }
  }
  rule.verdict = verdict;
}

void CheckClassUsage(ByteView text, RuleTable& table, std::uint32_t count,
                     std::uint32_t body_start) {
  if (count > table.count()) count = table.count();
  const ClassUsage usage(text, body_start);
  if (!usage.AnyTag()) return;
  for (std::uint32_t k = 0; k < count; ++k) usage.Judge(table.records[k]);
}

}  // namespace wp

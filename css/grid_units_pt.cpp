// Rewrites the grid-unit margins ("gd", one character of the paragraph's
// font) of the style attributes outside the head into absolute lengths: the
// number times the font size that the style sheet gives the tag's class or id,
// in the font size's unit. In pixel mode "pt" margins are relabelled "px" too.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "css/style_sheet.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr int kMargins = 4;
constexpr const char* kMarginNames[kMargins] = {"margin-left", "margin-right", "margin-top",
                                                "margin-bottom"};
// Margin units.
constexpr std::int32_t kPt = 1;
constexpr std::int32_t kMm = 2;
constexpr std::int32_t kPx = 3;
constexpr std::int32_t kGd = 4;

bool IsDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}
bool IsQuote(std::uint8_t b) {
  return b == '\'' || b == '"';
}

// A tag outside the head whose style attribute has a margin to rewrite.
struct MarginEntry {
  std::uint32_t tag_first = 0;
  std::uint32_t tag_last = 0;
  std::uint32_t class_first = 0;
  std::uint32_t class_last = 0;
  std::uint32_t id_first = 0;
  std::uint32_t id_last = 0;
  float font_size = 0;
  std::int32_t font_unit = kNoUnit;
  std::int32_t units[kMargins] = {};
  std::uint32_t number_first[kMargins] = {};
  std::uint32_t number_last[kMargins] = {};
  std::uint32_t unit_last[kMargins] = {};  // the second letter of the unit
};

bool Qualifies(std::int32_t unit, bool pixel_mode) {
  return unit == kGd || (pixel_mode && unit == kPt);
}

// The first index from `i` on, below the view's size, where "margin-" begins
// in either case; the size when there is none. Every margin name begins so.
// Sixteen places a step where SSE2 is there: a place whose byte folds to 'm'
// and whose seventh byte is '-' is then matched in full.
std::uint32_t FindMarginName(ByteView text, std::uint32_t i) {
  const std::uint8_t* d = text.data;
  const std::uint32_t n = text.size;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i m = _mm_set1_epi8('m');
  const __m128i dash = _mm_set1_epi8('-');
  while (std::uint64_t{i} + 22 <= n) {
    const __m128i first =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), fold);
    const __m128i seventh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 6));
    unsigned hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, m), _mm_cmpeq_epi8(seventh, dash))));
    while (hits != 0) {
      const std::uint32_t j = i + static_cast<std::uint32_t>(std::countr_zero(hits));
      if (MatchNoCaseAt(text, j, "margin-")) return j;
      hits &= hits - 1;
    }
    i += 16;
  }
#endif
  for (; i < n; ++i)
    if (Fold(d[i]) == 'm' && MatchNoCaseAt(text, i, "margin-")) return i;
  return n;
}

// Whether some margin property follows a style attribute outside the head.
// Only a place where "margin-" begins can hold one: the scan finds those
// first, and follows the markup only up to each of them. Bytes other than
// '<' and '>' change the markup's state in no way; the first byte of "style"
// counts too until a style attribute was seen.
bool HasMargins(ByteView text) {
  HeadScan scan;
  bool style_seen = false;
  std::uint32_t i = 0;  // the bytes before i were stepped
  for (std::uint32_t name = FindMarginName(text, 0); name < text.size;
       name = FindMarginName(text, name + 1)) {
    const ByteView before{text.data, name};  // the searches stop at the name
    while (i < name) {
      if (!scan.in_markup) {
        i = FindByte(before, i, '<');
      } else {
        i = scan.in_head || style_seen ? FindAngle(before, i) : FindAngleOr(before, i, 0x20, 's');
      }
      if (i >= name) break;
      if (scan.Step(text, i) && !scan.in_head && !style_seen)
        style_seen = MatchAttributeAt(text, i, "style");
      ++i;
    }
    i = name + 1;
    if (!scan.Step(text, name) || scan.in_head || !style_seen) continue;
    for (const char* margin : kMarginNames)
      if (MatchPropertyAt(text, name, margin)) return true;
  }
  return false;
}

/*** The margins of the tags ***/

// The bytes the pass over plain text, plain tags and comments stops at: '<',
// '>' and the first byte of a unit that may be rewritten ("gd", in pixel
// mode "pt" too), one bit per byte of a block of sixteen.
class StopBytes {
 public:
  explicit StopBytes(bool pixel_mode)
      : unit_first_(pixel_mode ? 'p' : 'g'), unit_second_(pixel_mode ? 't' : 'd') {}

  // The stops among the sixteen bytes from `from`, or among the bytes left
  // when fewer remain. `from` lies below the view's size.
  unsigned Block(ByteView text, std::uint32_t from) const {
    const std::uint8_t* d = text.data;
#ifdef WP_BYTE_SEARCH_SSE2
    // The second byte of a unit is read one byte on, so a block needs
    // seventeen bytes.
    if (std::uint64_t{from} + 17 <= text.size) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 1));
      const __m128i gd = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('g')),
                                       _mm_cmpeq_epi8(after, _mm_set1_epi8('d')));
      const __m128i other =
          _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(unit_first_))),
                        _mm_cmpeq_epi8(after, _mm_set1_epi8(static_cast<char>(unit_second_))));
      const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(angle, _mm_or_si128(gd, other))));
    }
#endif
    unsigned hits = 0;
    const std::uint32_t count = std::min<std::uint32_t>(16, text.size - from);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint8_t c = d[from + k];
      const std::uint8_t next = text.at(std::uint64_t{from} + k + 1);
      if ((c | 2) == '>' || (c == 'g' && next == 'd') || (c == unit_first_ && next == unit_second_))
        hits |= 1u << k;
    }
    return hits;
  }

 private:
  std::uint8_t unit_first_;  // without pixel mode the second unit is "gd" again
  std::uint8_t unit_second_;
};

// Whether the unit at `unit`, inside the tag whose '<' is at `tag`, may end
// a margin's value: a value starts at the ':' right after the margin's name
// and a unit ends it only after digits, '.' and '-'.
bool MayEndMargin(ByteView text, std::uint32_t tag, std::uint32_t unit) {
  std::uint32_t colon = unit - 1;
  while (colon > tag &&
         (text.data[colon] == '.' || text.data[colon] == '-' || IsDigit(text.data[colon])))
    --colon;
  if (text.data[colon] != ':') return false;
  for (const char* name : kMarginNames) {
    const auto length = static_cast<std::uint32_t>(std::strlen(name));
    if (colon > tag + length && MatchNoCaseAt(text, colon - length, name)) return true;
  }
  return false;
}

class MarginReader {
 public:
  MarginReader(ByteView text, bool pixel_mode) : text_(text), pixel_mode_(pixel_mode) {
    head_.Add("<>");
    tag_name_.Add("<> \t\r\n");
    // An attribute name follows white space, a margin name also an
    // apostrophe or ';': the byte after one of these is stepped too.
    name_before_.Add(" \t\r\n';");
    // The first bytes of "class", "id", "style" and the margin names.
    name_start_.AddFolded('c');
    name_start_.AddFolded('i');
    name_start_.AddFolded('s');
    name_start_.AddFolded('m');
    // Inside a class or id name only a delimiter acts, or ':' for a margin
    // name read before it.
    value_stops_.Add("<> \t\r\n'\";:");
    tag_bytes_ = head_;
    tag_bytes_.Add("=:");
    tag_bytes_.Add(" \t\r\n';");
  }

  // Plain text, the tags outside the head that hold no margin unit to
  // rewrite and the comments are passed over here, stopping only at '<', '>'
  // and units: a tag makes an entry only with such a unit before its end,
  // and what a tag or a comment passed over would set is set anew at the
  // next '<' that opens a tag. Every other tag goes to the byte steps, from
  // its '<' to the end of the markup.
  std::vector<MarginEntry> Run() {
    const StopBytes stops(pixel_mode_);
    const ByteView text = text_;
    enum class Where { kText, kTag, kComment };
    Where where = Where::kText;
    std::uint32_t tag = 0;  // the '<' of the tag being passed over
    std::uint32_t from = 0;
    while (from < text.size) {
      unsigned hits = stops.Block(text, from);
      std::uint64_t next = std::uint64_t{from} + 16;
      while (hits != 0) {
        const std::uint32_t j = from + static_cast<std::uint32_t>(std::countr_zero(hits));
        hits &= hits - 1;
        const std::uint8_t c = text.data[j];
        if (where == Where::kComment) {
          if (c == '<') {
            HeadBorder(j);
          } else if (c == '>' && j >= 2 && text.data[j - 1] == '-' &&
                     MatchNoCaseAt(text, j - 2, "-->")) {
            in_comment_ = in_markup_ = false;
            where = Where::kText;
          }
          continue;
        }
        if (c == '>') {
          where = Where::kText;
          continue;
        }
        std::uint32_t stepped_from = j;
        if (c != '<') {
          // A unit: the tag it lies in is stepped from its '<'.
          if (where != Where::kTag || !MayEndMargin(text, tag, j)) continue;
          stepped_from = tag;
        } else if (const std::uint8_t after = text.at(j + 1);
                   after == '!' && MatchNoCaseAt(text, j, "<!--")) {
          in_comment_ = in_markup_ = true;
          where = Where::kComment;
          continue;
        } else if (!in_head_ && ((after | 0x20) != 'h' || !MatchTagNameAt(text, j, "<head"))) {
          where = Where::kTag;
          tag = j;
          continue;
        }
        next = std::uint64_t{StepMarkup(stepped_from)} + 1;
        where = Where::kText;
        break;
      }
      if (next >= text.size) break;
      from = static_cast<std::uint32_t>(next);
    }
    return std::move(entries_);
  }

 private:
  // A '<' inside a comment may open or close the head.
  void HeadBorder(std::uint32_t i) {
    if (!in_head_) {
      if (MatchTagNameAt(text_, i, "<head")) in_head_ = true;
    } else if (MatchTagNameAt(text_, i, "</head")) {
      in_head_ = false;
    }
  }

  // Steps the markup from the '<' at `i` that opens a tag up to the byte
  // that ends it (or ends the markup that follows it) and returns that
  // byte's index, or the text's size.
  std::uint32_t StepMarkup(std::uint32_t i) {
    for (;;) {
      Byte(i);
      if (!in_markup_) return i;
      i = Next(i + 1);
      if (i >= text_.size) return text_.size;
    }
  }

  // The next byte from `i` on that can change anything, where `i` is just
  // past the last byte stepped. Every byte counts in a class or id value and
  // a margin value; outside markup only a '<' does; in a tag name a '<',
  // '>' or white space; in the head a '<' or '>'; elsewhere in markup also
  // '=', ':', and a byte that may begin an attribute or margin name (the
  // first byte of one, after a byte that such a name may follow).
  std::uint32_t Next(std::uint32_t i) {
    if (!in_markup_) return FindByte(text_, i, '<');
    // What a comment holds is never used: the state of its tag is set anew
    // at the next '<' after it. Only a '<' (which may open or close the
    // head) and a '>' (which may end the comment) count there.
    if (in_comment_) return FindAngle(text_, i);
    // Every attribute name follows white space, so none begins in a tag name.
    if (in_tag_name_) return FindMarkupByte(text_, i, tag_name_, false);
    for (int k = 0; k < kMargins; ++k)
      if (seen_[k] && in_value_[k]) return i;
    const bool after_name_start = i > 0 && name_before_.Has(text_.at(i - 1));
    if ((in_class_ || in_id_) && after_equals_) {
      // Past the first byte of a name of one value (and outside the head,
      // where neither is read), every byte up to a delimiter only moves the
      // value's end: those bytes are passed over in one go. No attribute or
      // margin name can begin among them, as none follows white space, an
      // apostrophe or ';'.
      if (in_class_ == in_id_ || in_head_ || after_name_start) return i;
      if ((in_class_ ? tag_.class_first : tag_.id_first) == 0) return i;
      const std::uint32_t stop = value_stops_.Next(text_, i, text_.size);
      if (stop > i) (in_class_ ? tag_.class_last : tag_.id_last) = stop - 1;
      return stop;
    }
    if (in_head_) return FindAngle(text_, i);
    if (after_name_start && name_start_.Has(text_.at(i))) return i;
    // Between names and values, white space, an apostrophe and ';' change
    // nothing themselves; '=' counts only while a class or id name waits
    // for it, ':' only while a margin name does.
    const bool equals_acts = in_class_ || in_id_;
    const bool colon_acts = seen_[0] || seen_[1] || seen_[2] || seen_[3];
    for (;;) {
      i = FindMarkupByte(text_, i, tag_bytes_, true);
      if (i >= text_.size) return i;
      const std::uint8_t c = text_.at(i);
      if (c == '<' || c == '>') return i;
      if (c == '=') {
        if (equals_acts) return i;
      } else if (c == ':') {
        if (colon_acts) return i;
      } else if (name_start_.Has(text_.at(i + 1))) {
        return i + 1;
      }
      ++i;
    }
  }

  void Byte(std::uint32_t i) {
    const std::uint8_t c = text_.at(i);
    if (c == '<' && !in_comment_) {
      in_markup_ = true;
      tag_ = MarginEntry{};
      tag_.tag_first = tag_.tag_last = i + 1;
      in_tag_name_ = true;
      in_class_ = in_id_ = after_equals_ = in_style_ = false;
      for (int k = 0; k < kMargins; ++k) seen_[k] = in_value_[k] = false;
      if (MatchNoCaseAt(text_, i, "<!--")) in_comment_ = true;
    } else if (c == '>' && in_markup_) {
      if (!in_comment_) {
        EndTag();
        in_markup_ = false;
        return;
      }
      if (i >= 2 && MatchNoCaseAt(text_, i - 2, "-->")) {
        in_comment_ = false;
        in_markup_ = false;
        return;
      }
    }
    if (!in_markup_) return;
    if (in_tag_name_ && IsSpaceTabCrLf(c)) {
      in_tag_name_ = false;
      tag_.tag_last = i - 1;
    }
    if (!in_head_) {
      if (c == '<' && MatchTagNameAt(text_, i, "<head")) {
        in_head_ = true;
        return;
      }
    } else {
      if (c == '<' && MatchTagNameAt(text_, i, "</head")) in_head_ = false;
      return;
    }
    // Class and id share one after-equals flag. A name that is not being
    // read can only begin at its first byte.
    const std::uint8_t folded = Fold(c);
    if (in_class_ || folded == 'c')
      Attribute(i, c, "class", in_class_, tag_.class_first, tag_.class_last);
    if (in_id_ || folded == 'i') Attribute(i, c, "id", in_id_, tag_.id_first, tag_.id_last);
    if (!in_style_) {
      in_style_ = folded == 's' && MatchAttributeAt(text_, i, "style");
      return;
    }
    if (folded != 'm' && !seen_[0] && !seen_[1] && !seen_[2] && !seen_[3]) return;
    // Every margin name begins with "margin-": that is tested once.
    const bool name_here = folded == 'm' && MatchNoCaseAt(text_, i, "margin-");
    for (int k = 0; k < kMargins; ++k) Margin(i, c, k, name_here);
  }

  void Attribute(std::uint32_t i, std::uint8_t c, const char* name, bool& inside,
                 std::uint32_t& first, std::uint32_t& last) {
    if (!inside) {
      // The first byte first: the scan tries every name at every byte.
      if (Fold(c) == static_cast<std::uint8_t>(name[0]) && MatchAttributeAt(text_, i, name)) {
        inside = true;
        after_equals_ = false;
        first = last = 0;
      }
    } else if (!after_equals_) {
      if (c == '=') after_equals_ = true;
    } else if (!IsQuote(c) && !IsSpaceTabCrLf(c)) {
      last = i;
      if (first == 0) first = i;
    } else if (first != 0) {
      inside = false;
    }
  }

  void Margin(std::uint32_t i, std::uint8_t c, int k, bool name_here) {
    if (!seen_[k]) {
      if (name_here && MatchPropertyAt(text_, i, kMarginNames[k])) {
        seen_[k] = true;
        in_value_[k] = false;
      }
    } else if (!in_value_[k]) {
      if (c == ':') {
        tag_.number_first[k] = tag_.number_last[k] = tag_.unit_last[k] = 0;
        in_value_[k] = true;
      }
    } else if (c == '.' || c == '-' || IsDigit(c)) {
      tag_.number_last[k] = i;
      if (tag_.number_first[k] == 0) tag_.number_first[k] = i;
    } else {
      const std::uint8_t next = text_.at(i + 1);
      std::int32_t unit = kNoUnit;
      if (c == 'p' && next == 't') unit = kPt;
      if (c == 'm' && next == 'm') unit = kMm;
      if (c == 'p' && next == 'x') unit = kPx;
      if (c == 'g' && next == 'd') unit = kGd;
      if (unit != kNoUnit) {
        tag_.units[k] = unit;
        tag_.unit_last[k] = i + 1;
      }
      seen_[k] = false;
    }
  }

  void EndTag() {
    bool qualifies = false;
    for (int k = 0; k < kMargins; ++k)
      qualifies = qualifies || Qualifies(tag_.units[k], pixel_mode_);
    const bool has_class = tag_.class_first != 0 && tag_.class_last != 0;
    const bool has_id = tag_.id_first != 0 && tag_.id_last != 0;
    if (qualifies && (has_class || has_id)) entries_.push_back(tag_);
  }

  ByteView text_;
  bool pixel_mode_;
  ByteTable head_;       // the bytes that count in the head
  ByteTable tag_name_;   // and in a tag name
  ByteTable tag_bytes_;  // and elsewhere in markup, between names and values
  ByteTable name_before_;
  ByteTable name_start_;   // the bytes that may begin a name read there
  ByteTable value_stops_;  // the bytes that end a run inside a class or id name
  std::vector<MarginEntry> entries_;
  bool in_markup_ = false;
  bool in_comment_ = false;
  bool in_head_ = false;
  bool in_tag_name_ = false;
  bool in_class_ = false;
  bool in_id_ = false;
  bool after_equals_ = false;
  bool in_style_ = false;
  bool seen_[kMargins] = {};
  bool in_value_[kMargins] = {};
  MarginEntry tag_;
};

/*** Font sizes from the style sheet ***/

struct PairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
    const std::size_t a = std::hash<std::string_view>{}(p.first);
    return a ^ (std::hash<std::string_view>{}(p.second) + 0x9e3779b97f4a7c15ull + (a << 6));
  }
};

// For class and id selectors: the font size of the rule that comes last in
// table order among those with a given name, without element (or '*') and
// with each element.
class FontSizes {
 public:
  explicit FontSizes(ByteView text) : text_(text) {
    VisitStyleSheet(text, [&](RuleRecord& rule) {
      if (rule.kind != kStyleRule) return;
      // Only rules with a class or id selector are kept, in table order.
      const auto r = static_cast<std::uint32_t>(fonts_.size());
      bool kept = false;
      for (std::uint32_t s = 0; s < rule.selector_count_copy && s < kGroupSelectors; ++s) {
        const std::int32_t kind = rule.part_kinds[s];
        if (kind != kClassPart && kind != kIdPart) continue;
        const int slot = static_cast<int>(s);
        const std::string_view name = PartName(text, rule, slot);
        const std::string_view element = ElementName(text, rule, slot);
        const int side = kind == kClassPart ? 0 : 1;
        // Later selectors overwrite: the last in table order stays.
        if (!rule.HasElement(slot) || IsStar(element)) {
          any_[side][name] = r;
        } else {
          with_element_[side][{element, name}] = r;
        }
        kept = true;
      }
      if (kept) fonts_.push_back({rule.font_size, rule.font_unit});
    });
  }

  void Apply(MarginEntry& entry) const {
    const std::string_view tag = Slice(text_, entry.tag_first, entry.tag_last);
    std::int64_t last = -1;
    const auto look = [&](int side, std::uint32_t first, std::uint32_t final_byte) {
      if (first == 0 || final_byte == 0) return;
      const std::string_view value = Slice(text_, first, final_byte);
      if (auto it = any_[side].find(value); it != any_[side].end())
        last = std::max<std::int64_t>(last, it->second);
      if (auto it = with_element_[side].find({tag, value}); it != with_element_[side].end())
        last = std::max<std::int64_t>(last, it->second);
    };
    look(0, entry.class_first, entry.class_last);
    look(1, entry.id_first, entry.id_last);
    if (last < 0) return;
    const Font& font = fonts_[static_cast<std::size_t>(last)];
    entry.font_size = font.size;
    entry.font_unit = font.unit;
  }

 private:
  struct Font {
    float size;
    std::int32_t unit;
  };
  ByteView text_;
  std::vector<Font> fonts_;                                     // per kept rule
  std::unordered_map<std::string_view, std::uint32_t> any_[2];  // [class, id]
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::uint32_t, PairHash>
      with_element_[2];
};

/*** Replacement text ***/

// "%f" without its trailing zeros (and then without a trailing point); the
// text is as long as the number needs.
std::string FormatNumber(double value) {
  const int length = std::snprintf(nullptr, 0, "%f", value);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", value);
  text.resize(text.size() - 1);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

const char* UnitText(std::int32_t font_unit, bool points_as_pixels) {
  switch (font_unit) {
    case kPoints: return points_as_pixels ? "px" : "pt";
    case kMillimetres: return "mm";
    case kPixels: return "px";
    default: return "";
  }
}

struct Edit {
  std::uint32_t first;
  std::uint32_t last;
  std::string text;
};

void AddEdits(ByteView text, const MarginEntry& entry, bool pixel_mode, std::vector<Edit>& edits) {
  const std::size_t from = edits.size();
  for (int k = 0; k < kMargins; ++k) {
    const std::int32_t unit = entry.units[k];
    const std::uint32_t first = entry.number_first[k];
    if (!Qualifies(unit, pixel_mode) || first == 0 || entry.unit_last[k] < first) continue;
    std::string replacement;
    if (unit == kGd) {
      replacement = FormatNumber(ParseDecimal(text, first, entry.number_last[k]) *
                                 static_cast<double>(entry.font_size));
      replacement += UnitText(entry.font_unit, pixel_mode);
    } else {
      replacement = Slice(text, first, entry.number_last[k]);
      replacement += UnitText(entry.font_unit, true);
    }
    edits.push_back({first, entry.unit_last[k], std::move(replacement)});
  }
  std::sort(edits.begin() + static_cast<std::ptrdiff_t>(from), edits.end(),
            [](const Edit& a, const Edit& b) { return a.first < b.first; });
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLGdChangePt(const char* source, const char* target, int,
                                                        int, int pixel_mode) {
  return wp::GuardPass([&] {
    const bool pixels = (pixel_mode & 0xFFFF) == 1;
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    if (!wp::HasMargins(text)) return 0;
    std::vector<wp::MarginEntry> entries = wp::MarginReader(text, pixels).Run();
    const wp::FontSizes sizes(text);
    std::vector<wp::Edit> edits;
    for (wp::MarginEntry& entry : entries) {
      sizes.Apply(entry);
      wp::AddEdits(text, entry, pixels, edits);
    }
    // Without an edit the document is written as it was read.
    if (edits.empty()) return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;
    std::uint64_t growth = 0;
    for (const wp::Edit& edit : edits) growth += edit.text.size();
    wp::Output out(std::uint64_t{doc.n} + growth);
    std::uint32_t copied = 0;  // bytes before this index are written
    for (const wp::Edit& edit : edits) {
      if (edit.first < copied) continue;
      out.Bytes(doc.data() + copied, edit.first - copied);
      out.Bytes(reinterpret_cast<const std::uint8_t*>(edit.text.data()), edit.text.size());
      copied = edit.last + 1;
    }
    out.Bytes(doc.data() + copied, doc.n - copied);
    if (!out.ok()) return 0;
    // The output ends with the document's zero tail.
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

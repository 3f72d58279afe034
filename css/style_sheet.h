// The style sheet of a document's head, read into rule records.
//
// Office writes its style sheet as style elements in the head whose rules are
// wrapped in an HTML comment: "<style>", "<!--", the rules, "-->", "</style>".
// The scanner reads exactly that shape: style text outside such a comment, or
// outside the head, is never read. It does not parse CSS; it records where each
// rule begins and ends, up to nine selectors with the element name and last
// part of each, and the rule's font size. The style passes work from these
// records.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"

namespace wp {

inline constexpr int kSelectorSlots = 10;  // slots in a record
inline constexpr int kGroupSelectors = 9;  // slots a selector group fills at most

// Rule kinds.
inline constexpr std::uint8_t kAtRule = 1;
inline constexpr std::uint8_t kStyleRule = 2;

// At-rule types, held in part_kinds[0] of an at-rule.
inline constexpr std::int32_t kOtherAtRule = 1;    // ends at its first '}'
inline constexpr std::int32_t kMediaRule = 2;      // ends at its first '}'
inline constexpr std::int32_t kImportRule = 4;     // ends at its first ';'
inline constexpr std::int32_t kCharsetRule = 8;    // ends at its first ';'
inline constexpr std::int32_t kPageRule = 16;      // ends at its first '}'
inline constexpr std::int32_t kFontFaceRule = 32;  // ends at its first '}'

// Kinds of the last part of a selector.
inline constexpr std::int32_t kElementPart = 0;           // element name only
inline constexpr std::int32_t kClassPart = 2;             // '.'
inline constexpr std::int32_t kIdPart = 4;                // '#'
inline constexpr std::int32_t kDescendantPart = 8;        // ' ' after an element name
inline constexpr std::int32_t kChildPart = 16;            // '>'
inline constexpr std::int32_t kSiblingPart = 32;          // '+'
inline constexpr std::int32_t kAttributePart = 64;        // '['
inline constexpr std::int32_t kAttributeValuePart = 128;  // '=' inside an attribute part
inline constexpr std::int32_t kPseudoClassPart = 256;     // ':'

// Verdicts of a style rule after the usage check.
inline constexpr std::uint8_t kNotChecked = 0;  // no selector was tested
inline constexpr std::uint8_t kNoneUsed = 1;
inline constexpr std::uint8_t kSomeUsed = 2;
inline constexpr std::uint8_t kAllUsed = 3;

// Selector flags.
inline constexpr std::uint8_t kNotTested = 0;
inline constexpr std::uint8_t kMatched = 1;
inline constexpr std::uint8_t kNotMatched = 2;

// Font-size units.
inline constexpr std::int32_t kNoUnit = 0;  // none, or not recognised
inline constexpr std::int32_t kPoints = 1;  // "pt", or a size keyword
inline constexpr std::int32_t kMillimetres = 2;
inline constexpr std::int32_t kPixels = 3;

// One rule of the style sheet. Every index is a byte offset into the scanned
// text and every "last" index is inclusive; 0 means "none" (no rule text can
// stand at index 0).
struct RuleRecord {
  std::uint8_t verdict = 0;                      // kNotChecked .. kAllUsed; passes may reuse it
  std::uint8_t flags[kSelectorSlots] = {};       // per selector: kNotTested, kMatched, kNotMatched
  std::uint8_t kind = 0;                         // kAtRule or kStyleRule
  std::uint32_t first = 0;                       // the '@', or the first byte of the first selector
  std::uint32_t last = 0;                        // the closing '}' or ';'
  std::int32_t part_kinds[kSelectorSlots] = {};  // at-rule: [0] the type; style rule: per selector
  std::uint32_t selector_count = 0;              // 0 for an at-rule, 1 to 9 for a style rule
  std::uint32_t element_first[kSelectorSlots] = {};  // 0 when the selector has no element name
  std::uint32_t element_last[kSelectorSlots] = {};
  std::uint32_t selector_count_copy = 0;          // always equal to selector_count
  std::uint32_t name_first[kSelectorSlots] = {};  // the name after the last part's marker
  std::uint32_t name_last[kSelectorSlots] = {};
  std::int32_t font_unit = kNoUnit;
  std::uint32_t font_size_index = 0;       // the 'f' of the rule's "font-size"; 0 when none
  std::uint32_t font_size_index_copy = 0;  // always equal to font_size_index
  float font_size = 0;                     // the declared number, or 1 to 7 for a keyword

  bool HasElement(int slot) const { return element_first[slot] != 0 || element_last[slot] != 0; }
};

// The records of one scan. A scan records at most `capacity` rules; the
// records grow as rules are found, so a table sized from a large count costs
// only what the sheet really holds.
struct RuleTable {
  explicit RuleTable(std::uint64_t room = 0) : capacity(room) {}
  std::uint64_t capacity;
  std::vector<RuleRecord> records;

  std::uint32_t count() const { return static_cast<std::uint32_t>(records.size()); }
};

// An upper bound of the number of rules in the head's style sheet: one per
// '{', "@import" and "@charset" inside the comment of a style element.
std::uint32_t CountStyleRules(ByteView text);

// Fills `table` (from its start) with one record per rule of the head's style
// sheet, as far as its capacity allows, and returns the number written.
std::uint32_t ScanStyleRules(ByteView text, RuleTable& table);

// CountStyleRules, a table with room for that count + 10 records, and
// ScanStyleRules: the table every style pass starts from.
RuleTable ReadStyleSheet(ByteView text);

// Called with each rule record as the scan finds it; the record may be
// changed, and is gone when the call returns.
using RuleVisitor = std::function<void(RuleRecord&)>;

// Hands `visit` the records that ReadStyleSheet would hold, in the same order,
// without keeping them, and returns their number: a pass that needs each rule
// only once costs no memory per rule.
std::uint32_t VisitStyleSheet(ByteView text, const RuleVisitor& visit);

// Walks the text from `body_start` on and sets, for every selector of every
// style rule among the first `count` records, whether some tag matches it
// (kMatched) or none does (kNotMatched); then gives those rules their verdict.
// Class selectors are matched against every name of a class attribute, id
// selectors against the id attribute; other parts only need the element.
// A text without any tag leaves every flag and verdict as it was.
void CheckClassUsage(ByteView text, RuleTable& table, std::uint32_t count,
                     std::uint32_t body_start);

// CheckClassUsage in two steps: the walk over the body once, then each rule
// judged on its own (so that rules can be judged as a scan finds them).
class ClassUsage {
 public:
  ClassUsage(ByteView text, std::uint32_t body_start);
  ~ClassUsage();
  ClassUsage(const ClassUsage&) = delete;
  ClassUsage& operator=(const ClassUsage&) = delete;

  // Whether the body has any tag; without one no rule is judged.
  bool AnyTag() const;
  // Sets the flags and the verdict of a style rule; leaves any other rule.
  void Judge(RuleRecord& rule) const;

 private:
  struct Body;
  ByteView text_;
  std::unique_ptr<Body> body_;
};

// The bytes first..last of the text; empty when first > last.
inline std::string_view Slice(ByteView text, std::uint32_t first, std::uint32_t last) {
  if (first > last || last >= text.size) return {};
  return {reinterpret_cast<const char*>(text.data) + first, std::size_t{last} - first + 1};
}

// The element name of a selector; empty when it has none.
inline std::string_view ElementName(ByteView text, const RuleRecord& rule, int slot) {
  if (!rule.HasElement(slot)) return {};
  return Slice(text, rule.element_first[slot], rule.element_last[slot]);
}

// The name after the marker of a selector's last part (the class, the id ...).
inline std::string_view PartName(ByteView text, const RuleRecord& rule, int slot) {
  if (rule.name_first[slot] == 0) return {};
  return Slice(text, rule.name_first[slot], rule.name_last[slot]);
}

// A name made of the single byte '*' (the universal element, or any class).
inline bool IsStar(std::string_view name) {
  return name.size() == 1 && name[0] == '*';
}

/*** Fast forward scans ***/

// The first index from `i` on, below the view's size, that holds '<' or '>'
// or a byte that equals `target_a` once the bits of `mask_a` are set, or
// `target_b` once those of `mask_b` are (mask 0x20 with 'c' finds 'c' and
// 'C'); the size when there is none. Sixteen bytes a step where SSE2 is
// there. '<' and '>' are the only bytes that equal '>' once bit 1 is set.
inline std::uint32_t FindAngleOrEither(ByteView text, std::uint32_t i, std::uint8_t mask_a,
                                       std::uint8_t target_a, std::uint8_t mask_b,
                                       std::uint8_t target_b) {
  const std::uint8_t* d = text.data;
  const std::uint32_t n = text.size;
  if (i >= n) return n;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i two = _mm_set1_epi8(2);
  const __m128i angle = _mm_set1_epi8('>');
  const __m128i bits_a = _mm_set1_epi8(static_cast<char>(mask_a));
  const __m128i wanted_a = _mm_set1_epi8(static_cast<char>(target_a));
  const __m128i bits_b = _mm_set1_epi8(static_cast<char>(mask_b));
  const __m128i wanted_b = _mm_set1_epi8(static_cast<char>(target_b));
  while (std::uint64_t{i} + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i hit =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, two), angle),
                     _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bits_a), wanted_a),
                                  _mm_cmpeq_epi8(_mm_or_si128(v, bits_b), wanted_b)));
    const int hits = _mm_movemask_epi8(hit);
    if (hits != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(hits)));
    i += 16;
  }
#endif
  while (i < n && (d[i] | 2) != '>' && (d[i] | mask_a) != target_a && (d[i] | mask_b) != target_b)
    ++i;
  return i;
}

// As FindAngleOrEither with one byte besides '<' and '>'.
inline std::uint32_t FindAngleOr(ByteView text, std::uint32_t i, std::uint8_t mask,
                                 std::uint8_t target) {
  return FindAngleOrEither(text, i, mask, target, mask, target);
}

// The first index from `i` on, below the view's size, whose byte is in
// `set` or the size when there is none; the set holds '<', '>' and white
// space, and, when `separators` is true, may hold '=', ':', ';' and the
// apostrophe too. Sixteen bytes a step where SSE2 is there: the step finds
// the bytes that may be in the set (those also hold the other control
// bytes), and the set decides.
inline std::uint32_t FindMarkupByte(ByteView text, std::uint32_t i, const ByteTable& set,
                                    bool separators) {
  const std::uint32_t n = text.size;
  if (i >= n) return n;
#ifdef WP_BYTE_SEARCH_SSE2
  const std::uint8_t* d = text.data;
  const __m128i two = _mm_set1_epi8(2);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i angle = _mm_set1_epi8('>');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i equals = _mm_set1_epi8(separators ? '=' : '<');
  const __m128i colons = _mm_set1_epi8(separators ? ';' : '<');  // ':' and ';'
  const __m128i apostrophe = _mm_set1_epi8(separators ? '\'' : '<');
  while (std::uint64_t{i} + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, two), angle),
                               _mm_cmpeq_epi8(_mm_min_epu8(v, blank), v));
    hit = _mm_or_si128(
        hit, _mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(_mm_or_si128(v, one), colons)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, apostrophe));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (hits != 0) {
      const std::uint32_t j = i + static_cast<std::uint32_t>(std::countr_zero(hits));
      if (set.Has(d[j])) return j;
      hits &= hits - 1;
    }
    i += 16;
  }
#else
  (void)separators;
#endif
  return set.Next(text, i, n);
}

// The first index from `i` on, below the view's size, that holds '<' or '>';
// the size when there is none.
inline std::uint32_t FindAngle(ByteView text, std::uint32_t i) {
  return FindAngleOr(text, i, 2, '>');
}

// The positions among the 64 from `from` on (those inside the view) that
// FindAngleOr stops at, as bits: bit k for position from + k. For scans
// whose stops come a few bytes apart, where a search started at each one
// would cost more than it skips.
inline std::uint64_t AngleOrBits(ByteView text, std::uint32_t from, std::uint8_t mask,
                                 std::uint8_t target) {
  const std::uint8_t* d = text.data;
  std::uint64_t found = 0;
  if (from >= text.size) return 0;
#ifdef WP_BYTE_SEARCH_SSE2
  if (text.size - from >= 64) {
    const __m128i two = _mm_set1_epi8(2);
    const __m128i angle = _mm_set1_epi8('>');
    const __m128i bits = _mm_set1_epi8(static_cast<char>(mask));
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(target));
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 16 * k));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, two), angle),
                                       _mm_cmpeq_epi8(_mm_or_si128(v, bits), wanted));
      found |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << (16 * k);
    }
    return found;
  }
#endif
  for (std::uint32_t k = 0; k < 64 && k < text.size - from; ++k) {
    const std::uint8_t b = d[from + k];
    if ((b | 2) == '>' || (b | mask) == target) found |= std::uint64_t{1} << k;
  }
  return found;
}

// The bytes among the 64 from a position on (those inside the view) that
// the class passes' tag walks react to, as bits: bit k for position + k.
struct TagByteBits {
  std::uint64_t open = 0;     // '<'
  std::uint64_t close = 0;    // '>'
  std::uint64_t letters = 0;  // 'c' and 'C'
  std::uint64_t bang = 0;     // '!'
};

inline TagByteBits ReadTagByteBits(ByteView text, std::uint32_t from) {
  TagByteBits bits;
  if (from >= text.size) return bits;
  const std::uint8_t* d = text.data + from;
#ifdef WP_BYTE_SEARCH_SSE2
  if (text.size - from >= 64) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i close = _mm_set1_epi8('>');
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i letter = _mm_set1_epi8('c');
    const __m128i bang = _mm_set1_epi8('!');
    const auto mask = [](__m128i hit, int k) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << (16 * k);
    };
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
      bits.open |= mask(_mm_cmpeq_epi8(v, open), k);
      bits.close |= mask(_mm_cmpeq_epi8(v, close), k);
      bits.letters |= mask(_mm_cmpeq_epi8(_mm_or_si128(v, lower), letter), k);
      bits.bang |= mask(_mm_cmpeq_epi8(v, bang), k);
    }
    return bits;
  }
#endif
  for (std::uint32_t k = 0; k < 64 && k < text.size - from; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (d[k] == '<') bits.open |= bit;
    if (d[k] == '>') bits.close |= bit;
    if ((d[k] | 0x20) == 'c') bits.letters |= bit;
    if (d[k] == '!') bits.bang |= bit;
  }
  return bits;
}

// A hash of a short byte string (a class or element name), eight bytes a
// step and the last one to eight bytes in at most two loads that may
// overlap: for the passes' tables of names, searched with views of the text.
inline std::uint64_t HashNameBytes(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  const auto load = [bytes](std::size_t at, auto word) {
    std::memcpy(&word, bytes + at, sizeof word);
    return static_cast<std::uint64_t>(word);
  };
  std::uint64_t h = (count + 1) * kMultiplier;
  std::size_t k = 0;
  for (; count - k > 8; k += 8) {
    h = (h ^ load(k, std::uint64_t{})) * kMultiplier;
    h ^= h >> 32;
  }
  const std::size_t rest = count - k;
  std::uint64_t last = 0;
  if (rest >= 4) {
    last = load(k, std::uint32_t{}) | (load(count - 4, std::uint32_t{}) << 32);
  } else if (rest > 0) {
    last = bytes[k] | (std::uint64_t{bytes[k + rest / 2]} << 8) |
           (std::uint64_t{bytes[count - 1]} << 16);
  }
  h = (h ^ last) * kMultiplier;
  return h ^ (h >> 29);
}

// A range of bytes to drop, both ends inclusive; first > last drops nothing.
struct DropRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Appends a range, or widens the last one when the new one starts inside it
// or just after it: rules found in text order then cost one range per run.
inline void AddDrop(std::vector<DropRange>& ranges, std::uint32_t first, std::uint32_t last) {
  if (!ranges.empty() && first <= last) {
    DropRange& back = ranges.back();
    if (back.first <= back.last && first >= back.first &&
        std::uint64_t{first} <= std::uint64_t{back.last} + 1) {
      if (last > back.last) back.last = last;
      return;
    }
  }
  ranges.push_back({first, last});
}

// Sorts the ranges and merges those that overlap or touch, clipping them to
// the first `length` bytes: the result drops exactly the bytes that some
// range covered, as a run of ranges in text order.
void MergeRanges(std::vector<DropRange>& ranges, std::uint32_t length);

// Moves the bytes of `bytes[0, length)` that no merged range covers to the
// front, in order, and returns their number.
std::uint32_t DropMerged(std::uint8_t* bytes, std::uint32_t length,
                         const std::vector<DropRange>& merged);

// Follows markup the way the style passes do outside the style sheet: in
// markup from '<' to '>', in a comment from "<!--" to "-->", in the head from
// "<head" to "</head" (both tested at bytes inside markup). Inside a comment
// every byte counts as inside markup.
struct HeadScan {
  bool in_markup = false;
  bool in_comment = false;
  bool in_head = false;

  // Updates the flags for the byte at `i`; true when the byte lies inside
  // markup and goes on to the caller's own handling (the '>' that ends
  // markup does not).
  bool Step(ByteView text, std::uint32_t i) {
    const std::uint8_t c = text.at(i);
    if (c == '<' && !in_comment) {
      in_markup = true;
      if (MatchNoCaseAt(text, i, "<!--")) in_comment = true;
    } else if (c == '>' && in_markup) {
      if (!in_comment) {
        in_markup = false;
        return false;
      }
      if (i >= 2 && MatchNoCaseAt(text, i - 2, "-->")) {
        in_comment = false;
        in_markup = false;
        return false;
      }
    }
    if (!in_markup) return false;
    // Only a '<' can begin either tag name.
    if (c != '<') return true;
    if (!in_head) {
      if (MatchTagNameAt(text, i, "<head")) in_head = true;
    } else if (MatchTagNameAt(text, i, "</head")) {
      in_head = false;
    }
    return true;
  }
};

}  // namespace wp

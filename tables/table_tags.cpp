// Shortens the markup of tables.
//
// A vertical alignment that every data cell of a row shares moves from the
// cells onto the row; heights that the row already fixes, widths that only
// repeat the first row, and zero paddings in a table whose cellpadding is
// zero are removed from the cells. One scan hands each row and data cell tag
// to the decisions as it ends; each range it may remove is noted with what
// it waits for (nothing, its row or its table), and decided at the end. One
// walk over the ranges, in text order, then drops them and inserts the moved
// valign attributes: in place when nothing is inserted.
#include <bit>
#include <cstring>
#include <vector>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "tables/compact_valign.h"
#include "tables/tag_stops.h"
#include "tables/word_match.h"
#include "webprep.h"

// Kept inline where the tags are followed in blocks: it runs at every stop.
#if defined(__GNUC__) || defined(__clang__)
#define WP_TABLE_TAGS_INLINE inline __attribute__((always_inline))
#else
#define WP_TABLE_TAGS_INLINE inline
#endif

namespace wp {
namespace {

// The names the row and cell tags are read for, with their '=' or ':'.
constexpr tables::FoldedWord kColspanEq("colspan=");
constexpr tables::FoldedWord kHeightColon("height:");
constexpr tables::FoldedWord kHeightEq("height=");
constexpr tables::FoldedWord kPaddingColon("padding:");
constexpr tables::FoldedWord kRowspanEq("rowspan=");
constexpr tables::FoldedWord kStyleEq("style=");
constexpr tables::FoldedWord kValignEq("valign=");
constexpr tables::FoldedWord kWidthColon("width:");
constexpr tables::FoldedWord kWidthEq("width=");

// The bytes that may end a tag name (as MatchTagNameAt takes them).
inline bool IsTagNameEnd(std::uint8_t b) {
  return b == ' ' || b == '>' || b == '\t' || b == '\r' || b == '\n';
}

// Valign codes; only a shared code other than kNoValign moves to the row.
constexpr std::uint8_t kNoValign = 1;
constexpr std::uint8_t kTop = 2;
constexpr std::uint8_t kMiddle = 4;
constexpr std::uint8_t kBottom = 8;
constexpr std::uint8_t kBaseline = 16;

std::uint8_t ValignMark(std::uint8_t code) {
  switch (code) {
    case kTop: return kValignTop;
    case kMiddle: return kValignMiddle;
    case kBottom: return kValignBottom;
    case kBaseline: return kValignBaseline;
    default: return 0;
  }
}

// The attribute a valign mark inserts.
const char* ValignText(std::uint8_t mark) {
  switch (mark) {
    case kValignTop: return " valign=top ";
    case kValignMiddle: return " valign=middle ";
    case kValignBottom: return " valign=bottom ";
    default: return " valign=baseline ";
  }
}

// A removable range: its first and last byte. Positions are never 0 inside a
// tag (its '<' comes first), so 0 means absent, and a range is complete (can
// be removed) only when its end was found.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool present() const { return start != 0; }
  bool complete() const { return start != 0 && end != 0; }
};

// One row tag or data cell tag. For a row, the height, style height and
// valign fields are the row's own; a cell keeps only whether its row fixes a
// height.
struct TagRecord {
  // Positions first and flags last, so that no padding lies between them.
  std::uint32_t table = 0;  // tables are numbered 1, 2, 3 ... by their start tags
  std::uint32_t row = 0;    // the row's number within its table, from 1
  std::uint32_t tag_end = 0;
  std::uint32_t style_start = 0;
  Span width;
  Span style_width;
  Span height;
  Span style_height;
  Span padding;
  Span valign;
  bool is_row = false;
  bool padding_zero = false;
  std::uint8_t code = kNoValign;
  bool colspan = false;
  bool rowspan = false;
  bool cellpadding_zero = false;
  bool row_has_height = false;
  bool moved = false;
};

// The state of a table that a nested table interrupts.
struct TableEntry {
  std::uint32_t number = 0;
  std::uint32_t row = 0;
  bool cellpadding_zero = false;
  bool row_has_height = false;
};

// A value is decided at once only when its end lies within this many bytes,
// so that the look-ahead stays linear whatever the tag holds.
constexpr std::uint32_t kSettleWindow = 64;

std::uint32_t SettleLimit(ByteView text, std::uint32_t from) {
  return from < text.size && text.size - from > kSettleWindow ? from + kSettleWindow : text.size;
}

#ifdef WP_BYTE_SEARCH_SSE2
// The values end within a few bytes: their ends are looked for in the
// sixteen bytes at the value's start first, where that many remain.
inline bool SixteenFrom(ByteView text, std::uint32_t from) {
  return from < text.size && text.size - from >= 16;
}

inline __m128i Load16(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One bit for each of the sixteen bytes of `v` equal to any of `bytes`.
template <class... Bytes>
unsigned Equal16(__m128i v, Bytes... bytes) {
  __m128i hit = _mm_setzero_si128();
  ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(bytes))))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// One bit for each of the sixteen bytes of `v` in [low, high] (ASCII).
inline unsigned Between16(__m128i v, char low, char high) {
  const __m128i above = _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1)));
  const __m128i below = _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1)));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(above, below)));
}
#endif

// Finds the end of an attribute value: the byte before the first space, LF,
// CR or '>' after the value start. A value that is cut short by the tag's
// '>' ends before it.
struct AttributeEnd {
  Span* span = nullptr;
  std::uint32_t value_start = 0;

  // Finds the end at once when it lies within the window and no '<' comes
  // first (a '<' may end the tag or the table or begin a comment, which
  // the byte steps follow); otherwise leaves the value to them. While the
  // value is open the scan stops at every byte that may end it, so the end
  // found here is the one the steps would find.
  void Settle(ByteView text) {
    const std::uint32_t limit = SettleLimit(text, value_start);
    std::uint32_t q = value_start;
#ifdef WP_BYTE_SEARCH_SSE2
    if (SixteenFrom(text, q)) {
      const __m128i v = Load16(text.data + q);
      // A space, LF or CR at the value's first byte does not end it.
      const unsigned ends = Equal16(v, '<', '>') | (Equal16(v, ' ', '\n', '\r') & ~1u);
      if (ends != 0) {
        const std::uint32_t at = q + static_cast<std::uint32_t>(std::countr_zero(ends));
        if (text.data[at] == '<') return;
        span->end = at - 1;
        span = nullptr;
        return;
      }
      q += 16;
    }
#endif
    for (; q < limit; ++q) {
      const std::uint8_t b = text.data[q];
      if (b == '<') return;
      if (b == '>' || (q > value_start && (b == ' ' || b == '\n' || b == '\r'))) {
        span->end = q - 1;
        span = nullptr;
        return;
      }
    }
  }

  void Step(std::uint32_t p, std::uint8_t b) {
    if (span == nullptr || p < value_start) return;
    const bool ends = b == ' ' || b == '\n' || b == '\r' || b == '>';
    if (ends && (p > value_start || b == '>')) {
      span->end = p - 1;
      span = nullptr;
    }
  }
};

// Reads a style height or width: its value starts at the first digit after
// the name, and it ends before the first space, apostrophe or ';' after that
// digit. A declaration without a digit (height:auto) has no end.
struct StyleLengthEnd {
  Span* span = nullptr;
  std::uint32_t from = 0;  // the first byte after the name
  bool have_digit = false;

  void Start(Span* target, std::uint32_t name, std::uint32_t name_length) {
    *target = Span{name, 0};
    span = target;
    from = name + name_length;
    have_digit = false;
  }
  // As AttributeEnd::Settle: decides the length at once, or leaves it
  // untouched to the byte steps.
  void Settle(ByteView text) {
    const std::uint32_t limit = SettleLimit(text, from);
    bool digit = false;
    std::uint32_t q = from;
#ifdef WP_BYTE_SEARCH_SSE2
    if (SixteenFrom(text, q)) {
      const __m128i v = Load16(text.data + q);
      const unsigned digits = Between16(v, '0', '9');
      // Before the first digit a ';', apostrophe or '>' ends the
      // declaration; after it a space, apostrophe or ';' ends the length.
      const unsigned first = digits != 0 ? static_cast<unsigned>(std::countr_zero(digits)) : 16;
      unsigned ends = Equal16(v, '<', '>', ';', '\'') & ((1u << first) - 1);
      if (ends == 0 && digits != 0)
        ends = Equal16(v, '<', '>', ';', '\'', ' ') & ~((2u << first) - 1);
      if (ends != 0) {
        const std::uint32_t at = q + static_cast<std::uint32_t>(std::countr_zero(ends));
        const std::uint8_t b = text.data[at];
        if (b == '<') return;
        if (b != '>' && digits != 0 && at > q + first) span->end = at - 1;
        span = nullptr;
        return;
      }
      digit = digits != 0;
      q += 16;
    }
#endif
    for (; q < limit; ++q) {
      const std::uint8_t b = text.data[q];
      if (b == '<') return;
      if (!digit) {
        if (b >= '0' && b <= '9') {
          digit = true;
        } else if (b == ';' || b == '\'' || b == '>') {
          span = nullptr;
          return;
        }
        continue;
      }
      if (b == ' ' || b == '\'' || b == ';') {
        span->end = q - 1;
        span = nullptr;
        return;
      }
      if (b == '>') {
        span = nullptr;
        return;
      }
    }
  }
  void Step(std::uint32_t p, std::uint8_t b) {
    if (span == nullptr || p < from) return;
    if (!have_digit) {
      if (b >= '0' && b <= '9') {
        have_digit = true;
      } else if (b == ';' || b == '\'' || b == '>') {
        span = nullptr;  // no digit in this declaration: nothing to remove
      }
      return;
    }
    if (b == ' ' || b == '\'' || b == ';') {
      span->end = p - 1;
      span = nullptr;
    } else if (b == '>') {
      span = nullptr;
    }
  }
};

// The bytes to stop at inside row and cell tags: always the '<' and '>', and
// the start of a name the scan looks for (by its first two letters) where it
// follows a separator that may stand before the name. Attribute names follow white space;
// declaration names in the style value also follow its apostrophe or a ';'.
constexpr tables::TagStops kAttributeStarts("<>", "sthevawicoro", " \t\r\n");
constexpr tables::TagStops kStyleDeclarations("<>'", "hewipa", " \t\r\n';");
constexpr tables::TagStops kStyleQuotes("<>'", "", "");
// In a table start tag: its cellpadding attribute (cellspacing starts the
// same), and while its value is read, the nonzero digits and the bytes that
// end it.
constexpr tables::TagStops kTableAttributes("<>", "ce", " \t\r\n");
constexpr tables::TagStops kCellpaddingValue("<> \t\r\n123456789", "", "");
// While values are open, also the bytes that may end one: an attribute value
// ends at a space, LF or CR; a style length ends at a space, apostrophe or
// ';'; a padding reads its digits up to an apostrophe or ';'. A style length
// that waits for its first digit, and a padding, also look at the digits.
// (A style value never outlives the style attribute.)
constexpr tables::TagStops kAttributeValues("<> \r\n", "sthevawicoro", " \t\r\n");
constexpr tables::TagStops kStyleValues("<>' \r\n;", "hewipa", " \t\r\n';");
constexpr tables::TagStops kStyleDigits("<>' \r\n;0123456789", "hewipa", " \t\r\n';");

// Hands every row and data cell tag, as its '>' is reached, to `sink`
// (called with the finished record), in document order.
template <class Sink>
class TableScan {
 public:
  TableScan(ByteView text, Sink& sink) : text_(text), sink_(sink) {}

  void Run() {
    TagScan scan;
    const std::uint8_t* data = text_.data;
    const std::uint32_t n = text_.size;
    std::uint32_t p = 0;
    for (; p < n; ++p) {
      // Skip the bytes that change nothing: outside tags only a '<' can; in
      // a comment only a '>' can end it; in a tag that is neither a table,
      // row nor cell tag only a '<' can (its '>' would clear flags that are
      // clear, and the next '<' sets the in-tag flag again). A table start
      // tag inside a row or cell tag that has not ended is read byte by byte.
      if (!scan.in_comment && !in_row_tag_ && !in_cell_tag_ && !in_table_tag_) {
        // Then at any '<' but those taken only the in-tag flag is set, which
        // the next '<' taken sets again.
        p = tables::NextTableMarkup(data, p, n);
      } else if (!scan.in_tag) {
        // A row, cell or table start tag that a comment interrupted goes on
        // at the next '<'.
        p = FindByte(text_, p, '<');
      } else if (scan.in_comment) {
        p = FindByte(text_, p, '>');
      } else if (!in_row_tag_ && !in_cell_tag_) {
        // In a table start tag only its cellpadding is read.
        p = in_cellpadding_ ? kCellpaddingValue.Next(data, p, n)
                            : kTableAttributes.Next(data, p, n);
      } else if (!in_table_tag_) {
        // In a row or cell tag.
        const bool values = !NoValueOpen();
        if (!in_style_) {
          p = values ? kAttributeValues.Next(data, p, n) : kAttributeStarts.Next(data, p, n);
        } else if (!values) {
          p = apostrophes_ == 1 ? kStyleDeclarations.Next(data, p, n)
                                : kStyleQuotes.Next(data, p, n);
        } else if (WaitsForDigits()) {
          p = kStyleDigits.Next(data, p, n);
        } else {
          p = kStyleValues.Next(data, p, n);
        }
      }
      if (p >= n) break;
      const std::uint8_t b = data[p];
      if (b == '<') {
        // The in-tag and in-comment steps of TagScan at a '<', on the bytes
        // after it read at once.
        if (scan.in_comment) continue;
        scan.in_tag = true;
        const std::uint32_t next = tables::Peek4(text_, p + 1);
        if ((next & 0xFFFFFF) == ('!' | '-' << 8 | '-' << 16)) {
          scan.in_comment = true;
          continue;
        }
        // Outside the table, row and cell start tags an end tag changes
        // nothing but the in-tag flag unless it may be "</table".
        if (!in_table_tag_ && !in_row_tag_ && !in_cell_tag_ && (next & 0xFF) == '/' &&
            Fold(static_cast<std::uint8_t>(next >> 16)) != 'a') {
          continue;
        }
        TagOpen(p, next);
        if (in_row_tag_ || in_cell_tag_) p = FollowTag(p, scan);
      } else if (b == '>') {
        const bool inside = scan.InsideTag();
        if (inside) TagByte(p, b);
        scan.Step(text_, p);
        if (inside && !scan.in_tag) TagEnd(p);
      } else if (scan.InsideTag()) {
        TagByte(p, b);
      }
    }
  }

  std::uint32_t tables() const { return table_count_; }

 private:
  // Reads the row or cell tag opened at the '<' at `open` in blocks of 64
  // bytes while no table start tag is open around it and no value is open:
  // each byte that is an apostrophe or follows a separator goes to
  // Attribute, the others change nothing then. Returns the position the scan
  // goes on after: the tag's '>' once the tag has ended, the byte where a
  // value is left open or the byte before a '<' (the byte steps follow from
  // there), `open` when the tag is left to them whole, or the text's end.
  std::uint32_t FollowTag(std::uint32_t open, TagScan& scan) {
    if (in_table_tag_ || !NoValueOpen()) return open;
    // "<td>" and "<tr>": no byte between the '<' and the '>' is a stop.
    if (text_.at(std::uint64_t{open} + 3) == '>' && IsTagName(open))
      return EndTagAt(open + 3, scan);
    bool separator_before = false;  // the byte before the block is a separator
    for (std::uint32_t base = open + 1; base < text_.size; base += 64) {
      const ByteMasks64 block(text_, base);
      const std::uint64_t bounds = block.EqualAny('<', '>');
      const std::uint64_t separators = block.EqualAny(' ', '\t', '\r', '\n', '\'', ';');
      std::uint64_t stops = (separators << 1 | std::uint64_t{separator_before}) | block.Equal('\'');
      separator_before = (separators >> 63) != 0;
      const std::uint32_t ahead =
          bounds != 0 ? static_cast<std::uint32_t>(std::countr_zero(bounds)) : 64;
      stops &= BitsBelow(ahead) & BitsBelow(text_.size - base);
      while (stops != 0) {
        const std::uint32_t at = base + static_cast<std::uint32_t>(std::countr_zero(stops));
        stops &= stops - 1;
        if (AttributeWithNoValueOpen(at, text_.data[at])) return at;
      }
      if (bounds == 0) continue;
      const std::uint32_t close = base + ahead;
      // A '<' before the '>': the byte steps go on from it.
      if (text_.data[close] == '<') return close - 1;
      return EndTagAt(close, scan);
    }
    return text_.size - 1;
  }

  // The '<' at p begins "<tr" or "<td" in either case.
  bool IsTagName(std::uint32_t p) const {
    const std::uint8_t name = Fold(text_.at(std::uint64_t{p} + 2));
    return Fold(text_.at(std::uint64_t{p} + 1)) == 't' && (name == 'r' || name == 'd');
  }

  // The tag's '>' at `close`, as the byte steps take it.
  std::uint32_t EndTagAt(std::uint32_t close, TagScan& scan) {
    AttributeWithNoValueOpen(close, '>');
    TagEnd(close);
    scan.in_tag = false;
    return close;
  }

  // A style length has not met its first digit yet, or a padding is read.
  bool WaitsForDigits() const {
    return (style_height_end_.span != nullptr && !style_height_end_.have_digit) ||
           (style_width_end_.span != nullptr && !style_width_end_.have_digit) || padding_open_;
  }

  // No attribute or declaration value is being followed to its end.
  bool NoValueOpen() const {
    return height_end_.span == nullptr && width_end_.span == nullptr &&
           valign_end_.span == nullptr && style_height_end_.span == nullptr &&
           style_width_end_.span == nullptr && !padding_open_;
  }

  // A '<' inside a tag proper, with the four bytes after it.
  void TagOpen(std::uint32_t p, std::uint32_t next) {
    // Every tag name looked for starts "<ta", "<tr", "<td" or "</t"; the
    // matchers run only where those bytes stand.
    const std::uint8_t second = Fold(static_cast<std::uint8_t>(next));
    const std::uint8_t third =
        second == 't' || second == '/' ? Fold(static_cast<std::uint8_t>(next >> 8)) : 0;
    if (second == 't' && third == 'a' && MatchTagNameAt(text_, p, "<table")) {
      OpenTable();
      return;
    }
    CellPadding(p, '<');
    if (open_.empty()) return;
    if (second == '/' && third == 't') {
      if (Fold(static_cast<std::uint8_t>(next >> 16)) == 'a' &&
          MatchTagNameAt(text_, p, "</table")) {
        CloseTable();
        return;
      }
    } else if (second == 't') {
      // "<t" and the third byte are known: the name must end after it.
      if (third == 'r' && IsTagNameEnd(static_cast<std::uint8_t>(next >> 16))) {
        OpenRowOrCell(true);
        ++row_;
        open_.back().row = row_;
        row_has_height_ = false;
        return;
      }
      if (third == 'd' && IsTagNameEnd(static_cast<std::uint8_t>(next >> 16))) {
        OpenRowOrCell(false);
        return;
      }
    }
    if (in_row_tag_ || in_cell_tag_) Attribute(p, '<');
  }

  // Any other byte inside a tag proper.
  void TagByte(std::uint32_t p, std::uint8_t b) {
    CellPadding(p, b);
    if (open_.empty()) return;
    if (in_row_tag_ || in_cell_tag_) Attribute(p, b);
  }

  void CellPadding(std::uint32_t p, std::uint8_t b) {
    // A table closed inside its own start tag ("<table </table>") leaves no
    // entry to record the cellpadding in.
    if (!in_table_tag_ || open_.empty()) return;
    if (in_cellpadding_) {
      if (b >= '1' && b <= '9') cellpadding_zero_ = false;
      if (IsSpaceTabCrLf(b) || b == '>') in_cellpadding_ = false;
    } else if (MatchAttributeAt(text_, p, "cellpadding")) {
      in_cellpadding_ = true;
      cellpadding_zero_ = true;
    }
    open_.back().cellpadding_zero = cellpadding_zero_;
  }

  void OpenTable() {
    ++table_count_;
    table_ = table_count_;
    row_ = 0;
    cellpadding_zero_ = false;
    row_has_height_ = false;  // a new table has no current row
    open_.push_back(TableEntry{table_, 0, false, false});
    in_table_tag_ = true;
  }

  void CloseTable() {
    open_.pop_back();
    in_row_tag_ = in_cell_tag_ = false;
    if (open_.empty()) {
      table_ = 0;
      return;
    }
    // The enclosing table goes on from where the nested one interrupted it.
    const TableEntry& outer = open_.back();
    table_ = outer.number;
    row_ = outer.row;
    cellpadding_zero_ = outer.cellpadding_zero;
    row_has_height_ = outer.row_has_height;
  }

  void OpenRowOrCell(bool row) {
    in_row_tag_ = row;
    in_cell_tag_ = !row;
    current_ = TagRecord{};
    current_.is_row = row;
    in_style_ = false;
    apostrophes_ = 0;
    height_end_ = width_end_ = valign_end_ = AttributeEnd{};
    style_height_end_ = style_width_end_ = StyleLengthEnd{};
    padding_open_ = false;
  }

  void Attribute(std::uint32_t p, std::uint8_t b) {
    // Ends of values already begun come first: the byte that ends one may
    // also be the apostrophe that closes the style value.
    if (!NoValueOpen()) {
      height_end_.Step(p, b);
      width_end_.Step(p, b);
      valign_end_.Step(p, b);
      style_height_end_.Step(p, b);
      style_width_end_.Step(p, b);
    }
    if (padding_open_) {
      if (b >= '1' && b <= '9') current_.padding_zero = false;
      if (b == '\'' || b == ';') {
        current_.padding.end = p - 1;
        padding_open_ = false;
      } else if (b == '>') {
        padding_open_ = false;
      }
    }
    AttributeWithNoValueOpen(p, b);
  }

  // The rest of Attribute, once the values begun are followed. Returns
  // whether it began a value that is left open (to the byte steps), which
  // is all that can open one when none was open before.
  WP_TABLE_TAGS_INLINE bool AttributeWithNoValueOpen(std::uint32_t p, std::uint8_t b) {
    if (in_style_) {
      if (b == '\'') {
        // The style value lies between the first and second apostrophe; a
        // third one ends the style attribute for this scan.
        if (++apostrophes_ == 3) in_style_ = false;
        return false;
      }
      return apostrophes_ == 1 && StyleValue(p, b);
    }
    // The names start with different letters, so at most one matches here.
    switch (Fold(b)) {
      case 's':
        if (tables::AttributeAt(text_, p, kStyleEq)) {
          in_style_ = true;
          apostrophes_ = 0;
          current_.style_start = p;
        }
        return false;
      case 'h':
        if (!tables::AttributeAt(text_, p, kHeightEq)) return false;
        height_end_ = BeginValue(current_.height, p, 6);
        return height_end_.span != nullptr;
      case 'v':
        if (!tables::AttributeAt(text_, p, kValignEq)) return false;
        valign_end_ = BeginValue(current_.valign, p, 6);
        if (in_cell_tag_) current_.code = ValignCode(p + 7);
        return valign_end_.span != nullptr;
      case 'w':
        if (!in_cell_tag_ || !tables::AttributeAt(text_, p, kWidthEq)) return false;
        width_end_ = BeginValue(current_.width, p, 5);
        return width_end_.span != nullptr;
      case 'c':
        if (in_cell_tag_ && tables::AttributeAt(text_, p, kColspanEq)) current_.colspan = true;
        return false;
      case 'r':
        if (in_cell_tag_ && tables::AttributeAt(text_, p, kRowspanEq)) current_.rowspan = true;
        return false;
      default: return false;
    }
  }

  // The value starts at the byte after the name's '='.
  AttributeEnd BeginValue(Span& span, std::uint32_t name, std::uint32_t name_length) const {
    span = Span{name, 0};
    AttributeEnd end{&span, name + name_length + 1};
    end.Settle(text_);
    return end;
  }

  std::uint8_t ValignCode(std::uint32_t value) const {
    if (MatchNoCaseAt(text_, value, "top")) return kTop;
    if (MatchNoCaseAt(text_, value, "middle")) return kMiddle;
    if (MatchNoCaseAt(text_, value, "bottom")) return kBottom;
    if (MatchNoCaseAt(text_, value, "baseline")) return kBaseline;
    return kNoValign;
  }

  // Returns whether it began a value that is left open.
  bool StyleValue(std::uint32_t p, std::uint8_t b) {
    const std::uint8_t f = Fold(b);
    if (f == 'h' && tables::PropertyAt(text_, p, kHeightColon)) {
      style_height_end_.Start(&current_.style_height, p, 6);
      style_height_end_.Settle(text_);
      return style_height_end_.span != nullptr;
    }
    if (f == 'w' && in_cell_tag_ && tables::PropertyAt(text_, p, kWidthColon)) {
      style_width_end_.Start(&current_.style_width, p, 5);
      style_width_end_.Settle(text_);
      return style_width_end_.span != nullptr;
    }
    if (f == 'p' && in_cell_tag_ && tables::PropertyAt(text_, p, kPaddingColon)) {
      current_.padding = Span{p, 0};
      current_.padding_zero = true;
      padding_open_ = true;
      SettlePadding(p);
      return padding_open_;
    }
    return false;
  }

  // As AttributeEnd::Settle for the padding that starts at `name`: its
  // digits run up to an apostrophe or ';'.
  void SettlePadding(std::uint32_t name) {
    const std::uint32_t limit = SettleLimit(text_, name + 1);
    bool zero = true;
    std::uint32_t q = name + 1;
#ifdef WP_BYTE_SEARCH_SSE2
    // Paddings run longer: sixteen bytes a step while that many remain.
    for (; q < limit && limit - q >= 16; q += 16) {
      const __m128i v = Load16(text_.data + q);
      const unsigned ends = Equal16(v, '<', '\'', ';', '>');
      const unsigned before =
          ends != 0 ? (1u << static_cast<unsigned>(std::countr_zero(ends))) - 1 : 0xFFFFu;
      if ((Between16(v, '1', '9') & before) != 0) zero = false;
      if (ends == 0) continue;
      const std::uint32_t at = q + static_cast<std::uint32_t>(std::countr_zero(ends));
      const std::uint8_t b = text_.data[at];
      if (b == '<') return;
      if (b != '>') current_.padding.end = at - 1;
      current_.padding_zero = zero;
      padding_open_ = false;
      return;
    }
#endif
    for (; q < limit; ++q) {
      const std::uint8_t b = text_.data[q];
      if (b == '<') return;
      if (b >= '1' && b <= '9') zero = false;
      if (b == '\'' || b == ';' || b == '>') {
        if (b != '>') current_.padding.end = q - 1;
        current_.padding_zero = zero;
        padding_open_ = false;
        return;
      }
    }
  }

  void TagEnd(std::uint32_t p) {
    if (in_row_tag_ || in_cell_tag_) {
      TagRecord& r = current_;
      r.table = table_;
      r.row = row_;
      r.tag_end = p;
      r.cellpadding_zero = cellpadding_zero_;
      if (in_row_tag_) {
        row_has_height_ = r.height.complete() || r.style_height.complete();
        open_.back().row_has_height = row_has_height_;
      } else {
        r.row_has_height = row_has_height_;
      }
      sink_(r);
    }
    in_table_tag_ = in_cellpadding_ = in_row_tag_ = in_cell_tag_ = false;
  }

  ByteView text_;
  Sink& sink_;
  std::vector<TableEntry> open_;  // the open tables, innermost last
  std::uint32_t table_count_ = 0;
  std::uint32_t table_ = 0;
  std::uint32_t row_ = 0;
  bool cellpadding_zero_ = false;
  bool row_has_height_ = false;
  bool in_table_tag_ = false;
  bool in_cellpadding_ = false;
  bool in_row_tag_ = false;
  bool in_cell_tag_ = false;
  bool in_style_ = false;
  int apostrophes_ = 0;
  bool padding_open_ = false;
  TagRecord current_;
  AttributeEnd height_end_;
  AttributeEnd width_end_;
  AttributeEnd valign_end_;
  StyleLengthEnd style_height_end_;
  StyleLengthEnd style_width_end_;
};

constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

// Sets a per-table flag, growing the table as new numbers appear.
void SetTableFlag(std::vector<bool>& flags, std::uint32_t table) {
  if (table >= flags.size()) flags.resize(std::size_t{table} + 1, false);
  flags[table] = true;
}
bool TableFlag(const std::vector<bool>& flags, std::uint32_t table) {
  return table < flags.size() && flags[table];
}

// Follows, over the tags in document order, which row record each data cell
// belongs to: the latest row record of the cell's own table before it. Rows
// are numbered by their record's order among the row records.
class RowTracker {
 public:
  // The number of a new row record.
  std::uint32_t Row(std::uint32_t table) {
    if (table >= current_.size()) current_.resize(std::size_t{table} + 1, kNoRow);
    return current_[table] = rows_++;
  }
  // The row of a data cell record, or kNoRow.
  std::uint32_t CellRow(std::uint32_t table) const {
    return table < current_.size() ? current_[table] : kNoRow;
  }
  std::uint32_t rows() const { return rows_; }

 private:
  std::vector<std::uint32_t> current_;  // per table
  std::uint32_t rows_ = 0;
};

// A range of the text to drop. Each record's ranges lie inside its tag, and
// the tags come in document order, so the ranges are in order but for those
// of one tag among themselves.
struct Edit {
  enum Kind : std::uint8_t {
    kDrop,             // drop [first, last]
    kDropIfRowMoves,   // drop when the row (index) takes the valign
    kDropIfNoColspan,  // drop when the table (index) has no colspan
    kNone,
  };
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t index = 0;
  Kind kind = kNone;
};

// Takes the decisions as the tags come. What a tag alone decides is noted as
// a drop at once; what waits for the rest of its row or table (the row's new
// valign, the cell valigns it replaces, the widths that a colspan anywhere in
// the table keeps) is noted with what it waits for and decided once the scan
// is over. The changes of different tags never touch the same byte; within a
// row tag a drop wins over an insertion at the same byte.
class CutDown {
 public:
  void operator()(const TagRecord& r) {
    if (r.colspan) SetTableFlag(colspan_, r.table);
    if (r.rowspan) SetTableFlag(rowspan_, r.table);
    if (r.is_row) {
      tracker_.Row(r.table);
      RowTag row;
      row.table = r.table;
      row.valign = r.valign;
      row.style_start = r.style_start;
      row.tag_end = r.tag_end;
      rows_.push_back(row);
      // A row's height attribute makes its style height redundant.
      if (r.height.present()) Note(r.style_height, Edit::kDrop, 0);
      return;
    }
    const std::uint32_t row = tracker_.CellRow(r.table);
    if (row != kNoRow) {
      RowTag& cells = rows_[row];
      if (!cells.any) {
        cells.any = true;
        cells.shared = r.code;
      } else if (cells.shared != r.code) {
        cells.differ = true;
      }
      Note(r.valign, Edit::kDropIfRowMoves, row);
    }
    if (r.row_has_height) {
      Note(r.height, Edit::kDrop, 0);
      Note(r.style_height, Edit::kDrop, 0);
    }
    // Beyond the first row, the widths go unless the table has a colspan,
    // which still removes a style width that a width attribute repeats.
    if (r.width.present()) Note(r.style_width, Edit::kDrop, 0);
    if (r.row != 1) {
      Note(r.width, Edit::kDropIfNoColspan, r.table);
      if (!r.width.present()) Note(r.style_width, Edit::kDropIfNoColspan, r.table);
    }
    if (r.cellpadding_zero && r.padding_zero) Note(r.padding, Edit::kDrop, 0);
  }

  // Decides what waited for the end and puts the drops in text order.
  // Returns the number of rows that take a valign attribute.
  std::uint32_t Finish() {
    std::uint32_t moved_rows = 0;
    for (RowTag& row : rows_) {
      if (!TableFlag(rowspan_, row.table) && row.any && !row.differ) {
        row.mark = ValignMark(row.shared);
      }
      moved_rows += row.mark != 0;
    }
    // Keeps the drops and sorts them as it goes: only the drops of one tag
    // are out of order among themselves, a few at most, so an insertion
    // sort moves each past those alone.
    std::size_t count = 0;
    for (std::size_t i = 0; i < edits_.size(); ++i) {
      Edit e = edits_[i];
      Decide(e);
      if (e.kind == Edit::kNone) continue;
      std::size_t j = count++;
      for (; j > 0 && e.first < edits_[j - 1].first; --j) edits_[j] = edits_[j - 1];
      edits_[j] = e;
    }
    edits_.resize(count);
    return moved_rows;
  }

  // Writes the first `length` bytes of `source` with the changes made to
  // `write` (called with a pointer and a count, or with an insertion's text
  // and its length), in order: the drops merged with the moves of the rows,
  // which come in text order too. A moving row drops its own valign and
  // inserts the new one after it, or else before its style or its '>'; an
  // insertion that a drop of the row covers is lost with it.
  template <class Write>
  void Apply(const std::uint8_t* source, std::uint32_t length, Write&& write) const {
    std::uint32_t kept = 0;  // the bytes before it are written or dropped
    const auto drop = [&](std::uint32_t first, std::uint32_t last) {
      if (first > kept) write(source + kept, first - kept);
      if (last + 1 > kept) kept = last + 1;
    };
    std::size_t next = 0;  // the next drop
    const auto drops_before = [&](std::uint32_t at) {
      for (; next < edits_.size() && edits_[next].first <= at; ++next)
        drop(edits_[next].first, edits_[next].last);
    };
    for (const RowTag& row : rows_) {
      if (row.mark == 0) continue;
      std::uint32_t at = row.tag_end;
      if (row.valign.complete()) {
        drops_before(row.valign.start);
        drop(row.valign.start, row.valign.end);
        at = row.valign.end + 1;
      } else if (row.style_start != 0) {
        at = row.style_start;
      }
      drops_before(at);
      if (at < kept) continue;
      write(source + kept, at - kept);
      const char* text = ValignText(row.mark);
      write(reinterpret_cast<const std::uint8_t*>(text),
            static_cast<std::uint32_t>(std::strlen(text)));
      kept = at;
    }
    drops_before(length);
    write(source + kept, length - kept);
  }

 private:
  struct RowTag {
    std::uint32_t table = 0;
    Span valign;
    std::uint32_t style_start = 0;
    std::uint32_t tag_end = 0;
    bool any = false;  // the row has a data cell
    bool differ = false;
    std::uint8_t shared = 0;  // the first cell's code
    std::uint8_t mark = 0;    // the valign mark the row takes, 0 for none
  };

  // A span that is only removable once complete.
  void Note(const Span& span, Edit::Kind kind, std::uint32_t index) {
    if (span.complete()) edits_.push_back({span.start, span.end, index, kind});
  }

  void Decide(Edit& e) const {
    switch (e.kind) {
      case Edit::kDropIfRowMoves:
        e.kind = rows_[e.index].mark != 0 ? Edit::kDrop : Edit::kNone;
        return;
      case Edit::kDropIfNoColspan:
        e.kind = !TableFlag(colspan_, e.index) ? Edit::kDrop : Edit::kNone;
        return;
      default: return;
    }
  }

  RowTracker tracker_;
  std::vector<RowTag> rows_;
  std::vector<Edit> edits_;
  std::vector<bool> colspan_;
  std::vector<bool> rowspan_;
};

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fTABLETagCodeCutDown(const char* source, const char* target,
                                                             int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::CutDown cut_down;
    wp::TableScan<wp::CutDown>(doc.view(), cut_down).Run();
    const std::uint32_t moved_rows = cut_down.Finish();
    if (moved_rows == 0) {
      // Nothing is inserted: the text shrinks in place.
      std::uint8_t* data = doc.data();
      std::uint32_t kept = 0;
      cut_down.Apply(data, doc.n, [&](const std::uint8_t* from, std::uint32_t count) {
        if (data + kept != from) std::memmove(data + kept, from, count);
        kept += count;
      });
      if (kept < 2) return 0;
      return wp::WriteTarget(target, data, kept - 2) ? 1 : 0;
    }

    wp::Output out(std::uint64_t{doc.n} + std::uint64_t{moved_rows} * wp::kValignMaxInsert);
    cut_down.Apply(doc.data(), doc.n,
                   [&](const std::uint8_t* from, std::uint32_t count) { out.Bytes(from, count); });
    const std::uint32_t length = out.size();
    if (!out.ok() || length < 2) return 0;
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

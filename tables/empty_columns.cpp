// Removes the empty columns on the right of a grid-shaped document, such as
// a worksheet saved as a web page.
//
// The rows of the top-level tables form one grid. Every column to the right
// of the last one that holds content in some row is cut from every row and
// from the column declarations; a cell or column tag whose span crosses the
// new edge is shortened in place. The width of the first table is then
// recomputed from the column tags that remain.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "tables/drop_ranges.h"
#include "tables/tag_stops.h"
#include "tables/word_match.h"
#include "webprep.h"

namespace wp {
namespace {

/*** Numbers ***/

// Spans, widths and positions are counted in 64 bits; a digit run saturates
// here, far beyond any real table.
constexpr std::uint64_t kNumberCap = 0xFFFFFFFFu;

inline bool IsDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// The leading digit run of a value, with the positions of its first and last
// digit so that it can be rewritten.
struct Number {
  bool found = false;
  std::uint64_t value = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

enum class ValueKind {
  kAttribute,    // after '=', up to white space or '>'
  kDeclaration,  // after ':', up to ';', an apostrophe or '>'
};

// The first digit run of the value that starts at `from`. The search never
// leaves the value, so an attribute without digits cannot pick up the number
// of the next one.
Number ReadNumber(ByteView text, std::uint32_t from, ValueKind kind) {
  Number number;
  for (std::uint64_t i = from; i < text.size; ++i) {
    const std::uint8_t b = text.at(i);
    if (IsDigit(b)) {
      number.found = true;
      number.first = static_cast<std::uint32_t>(i);
      while (IsDigit(text.at(i))) {
        number.value = std::min(kNumberCap, number.value * 10 + (text.at(i) - '0'));
        ++i;
      }
      number.last = static_cast<std::uint32_t>(i - 1);
      return number;
    }
    const bool ends = kind == ValueKind::kAttribute ? (IsSpaceTabCrLf(b) || b == '>')
                                                    : (b == ';' || b == '\'' || b == '>');
    if (ends || b == 0) break;
  }
  return number;
}

// A cell covers as many positions as its colspan says when that is 2 or
// more, and one otherwise.
std::uint64_t CellWidth(const Number& colspan) {
  return colspan.found && colspan.value >= 2 ? colspan.value : 1;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t SaturatingMul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

int FormatDecimal(std::uint64_t value, char (&digits)[24]) {
  return std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
}

// Writes `value` over the digit run, padded on the right with spaces. The
// value is always smaller than the number it replaces, so it fits.
void RewriteInPlace(std::uint8_t* data, const Number& number, std::uint64_t value) {
  char digits[24];
  const int count = FormatDecimal(value, digits);
  const std::uint32_t room = number.last - number.first + 1;
  if (count <= 0 || static_cast<std::uint32_t>(count) > room) return;
  for (std::uint32_t k = 0; k < room; ++k) {
    data[number.first + k] = k < static_cast<std::uint32_t>(count) ? digits[k] : ' ';
  }
}

/*** Markup tracking shared by every scan ***/

// The byte at i, folded to lower case, is `c`.
inline bool FoldedIs(ByteView t, std::uint64_t i, char c) {
  return Fold(t.at(i)) == static_cast<std::uint8_t>(c);
}
// "<t" (folding) at p.
inline bool TagNameT(ByteView t, std::uint32_t p) {
  return t.at(p) == '<' && FoldedIs(t, std::uint64_t{p} + 1, 't');
}

inline bool RowStart(ByteView t, std::uint32_t p) {
  return TagNameT(t, p) && FoldedIs(t, std::uint64_t{p} + 2, 'r') &&
         IsNameEnd(t.at(std::uint64_t{p} + 3));
}
// <thead is no cell: a cell start is always followed by a name end.
inline bool CellStart(ByteView t, std::uint32_t p) {
  if (!TagNameT(t, p)) return false;
  const std::uint8_t c = Fold(t.at(std::uint64_t{p} + 2));
  return (c == 'd' || c == 'h') && IsNameEnd(t.at(std::uint64_t{p} + 3));
}
inline bool ColumnTag(ByteView t, std::uint32_t p) {
  if (t.at(p) != '<' || !FoldedIs(t, std::uint64_t{p} + 1, 'c')) return false;
  return (MatchNoCaseAt(t, p, "<col") && IsNameEnd(t.at(std::uint64_t{p} + 4))) ||
         (MatchNoCaseAt(t, p, "<colgroup") && IsNameEnd(t.at(std::uint64_t{p} + 9)));
}

// The row or cell tag that starts at a '<' or ends at a '/' (as in "</td>").
enum class GridTag { kNone, kRow, kCell, kRowEnd, kCellEnd };
// `word`: the four bytes from the '<' or '/', the first in the low byte.
inline GridTag GridTagOf(std::uint32_t word) {
  const auto first = static_cast<std::uint8_t>(word);
  if (((word >> 8 & 0xFF) | 0x20) != 't') return GridTag::kNone;
  const std::uint8_t name = Fold(static_cast<std::uint8_t>(word >> 16));
  const auto after = static_cast<std::uint8_t>(word >> 24);
  const bool row = name == 'r', cell = name == 'd' || name == 'h';
  if (first == '<' && IsNameEnd(after)) {
    return row ? GridTag::kRow : cell ? GridTag::kCell : GridTag::kNone;
  }
  if (first == '/' && after == '>') {
    return row ? GridTag::kRowEnd : cell ? GridTag::kCellEnd : GridTag::kNone;
  }
  return GridTag::kNone;
}
inline GridTag GridTagAt(ByteView t, std::uint32_t p) {
  return GridTagOf(tables::Peek4(t, p));
}

// A short row or cell tag at a '<' ("<td>", "</td>", and the same for th and
// tr, in any case): 3 when the tag is a start tag, whose '>' is the next
// byte an in-tag skip stops at; 4 when it is an end tag, whose '/' and '>'
// are; 0 otherwise. The letters between are no stops: neither starts a
// name, as no separator stands before them.
// `word`: the four bytes after the '<'.
inline std::uint32_t ShortGridTag(std::uint32_t word) {
  const auto name = [](std::uint32_t b) {
    const std::uint32_t f = (b & 0xFF) | 0x20;
    return f == 'd' || f == 'h' || f == 'r';
  };
  if (((word & 0xFF) | 0x20) == 't' && name(word >> 8) && (word >> 16 & 0xFF) == '>') return 3;
  if ((word & 0xFF) == '/' && ((word >> 8 & 0xFF) | 0x20) == 't' && name(word >> 16) &&
      (word >> 24) == '>')
    return 4;
  return 0;
}

// The stops of a short row or cell tag that the scan goes to next, without
// a skip: up to two, the first in `first`; 0 for none.
struct KnownStops {
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  // Notes the stops of a short tag at the '<' at p, of the given shape.
  void After(std::uint32_t shape, std::uint32_t p) {
    if (shape == 3) first = p + 3;
    if (shape == 4) {
      first = p + 1;
      second = p + 4;
    }
  }
  // The next known stop, or 0.
  std::uint32_t Take() {
    const std::uint32_t next = first;
    first = second;
    second = 0;
    return next;
  }
};

// The first byte from p on that is not white space, or the text size.
inline std::uint32_t SkipBlanks(ByteView t, std::uint32_t p) {
  while (p < t.size && IsSpaceTabCrLf(t.data[p])) ++p;
  return p;
}

// An image is content.
constexpr tables::FoldedWord kImage("<img");

// How a closing table tag is recognised.
enum class TableClose {
  kAnyByte,  // anywhere, comments included; one with no table open ends the scan
  kInTag,    // only inside tags outside comments; one with no table open is passed over
};

// The in-tag, in-comment and nesting state of a scan over the grid.
struct GridTracker {
  ByteView text;
  TableClose close;
  bool in_tag = false;
  bool in_comment = false;
  std::uint32_t level = 0;
  bool top_table_opened = false;  // this byte opened a top-level table
  bool top_table_closed = false;  // this byte closed one
  std::uint32_t after_open = 0;   // at a '<', the four bytes after it

  // Follows the byte at p; false when the scan ends here.
  bool Step(std::uint32_t p) {
    top_table_opened = top_table_closed = false;
    const std::uint8_t b = text.at(p);
    if (b == '-') {
      if (in_comment && MatchExactAt(text, p + 1, "->")) in_comment = false;
      return true;
    }
    if (b == '>') {
      if (!in_comment) in_tag = false;
      return true;
    }
    if (b != '<') return true;
    in_tag = true;
    const std::uint32_t next = after_open = tables::Peek4(text, p + 1);
    const auto second = static_cast<std::uint8_t>(next);
    if (second == '!' && (next >> 8 & 0xFFFF) == ('-' | '-' << 8)) in_comment = true;
    // The table tags start "<ta" and "</ta"; most tags end here. Setting
    // bit 5 folds the letters (and only they are compared so).
    const bool opens = ((next & 0xFFFF) | 0x2020) == ('t' | 'a' << 8);
    const bool closes = second == '/' && ((next >> 8 & 0xFFFF) | 0x2020) == ('t' | 'a' << 8);
    if (!opens && !closes) return true;
    if (in_tag && !in_comment && MatchNoCaseAt(text, p, "<table")) {
      top_table_opened = level++ == 0;
    } else if (MatchNoCaseAt(text, p, "</table>")) {
      if (close == TableClose::kInTag && in_comment) return true;
      if (level == 0) return close == TableClose::kInTag;
      top_table_closed = --level == 0;
    }
    return true;
  }

  // Outside the tables and comments, the '<' of the next tag that may be a
  // comment or a table tag (its second byte is '!', '/', 't' or 'T'), or the
  // text size. Every other tag there changes only the in-tag flag, which its
  // '<' sets: it is passed over so.
  std::uint32_t NextOutside(std::uint32_t p) {
    for (;; ++p) {
      p = FindByte(text, p, '<');
      if (p >= text.size) return p;
      const std::uint8_t second = text.at(std::uint64_t{p} + 1);
      if (second == '!' || second == '/' || (second | 0x20) == 't') return p;
      in_tag = true;
    }
  }

  // Follows a '>', as Step does there.
  void EndTag() {
    top_table_opened = top_table_closed = false;
    if (!in_comment) in_tag = false;
  }

  // Rows and cells count at level 1 inside tags (comments included).
  bool AtGridTag() const { return level == 1 && in_tag; }
  // Column tags do not count inside comments.
  bool AtColumnTag() const { return level == 1 && in_tag && !in_comment; }
};

/*** Skipping the bytes a scan cannot react to ***/

// Every scan reacts to a few bytes only: '<' always; in a comment the '-'
// that may end it; in a tag its '>', the '/' of an end tag name and the
// start of an attribute the scan reads, after white space. A scan
// jumps from one such byte to the next; a byte it passes over would not have
// changed its state. (The in-tag flag may then stay set past a tag's '>'
// in a scan that looks at it only at a '<', where it is set anyway.)
constexpr tables::TagStops kCommentBytes("<-", "", "");
constexpr tables::TagStops kRowStartTagBytes("<>-/", "coro", " \t\r\n");  // colspan, rowspan
constexpr tables::TagStops kCutTagBytes("<>-/", "cosp", " \t\r\n");       // colspan, span
// In a tag that no span is read from, no name counts; outside comments no
// '-' either.
constexpr tables::TagStops kOtherTagBytes("<>/", "", "");
constexpr tables::TagStops kOtherTagInCommentBytes("<>-/", "", "");

// The first position from p on whose byte is in the set, or the text size.
// The scans call it inside tags, after a '<', so p is at least 1.
template <class Stops>
inline std::uint32_t SkipTo(const Stops& set, ByteView text, std::uint32_t p) {
  return set.Next(text.data, p, text.size);
}

// Inside a cell or column tag: the first stop of `set` from p on, where the
// set reads the two names that start with the letters a and b (lower case)
// and have the second letters a2 and b2. Each block of sixteen bytes is
// tested for the stops themselves, not for every byte after white space,
// which is most of what a long tag is made of.
template <class Stops>
inline std::uint32_t SkipInSpanTag(const Stops& set, ByteView text, std::uint32_t p, char a,
                                   char a2, char b, char b2) {
  std::uint32_t i = p;
#ifdef WP_BYTE_SEARCH_SSE2
  if (i == 0) return SkipTo(set, text, i);
  const auto splat = [](char c) { return _mm_set1_epi8(c); };
  const __m128i fold = splat(0x20);  // bit 5 folds only the letters onto lower case
  // Each block needs the byte before it and the one after it.
  while (text.size - i >= 17) {
    const auto at = [&](std::uint32_t k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + k));
    };
    const __m128i before = at(i - 1), v = at(i), after = at(i + 1);
    const __m128i folded = _mm_or_si128(v, fold), folded_after = _mm_or_si128(after, fold);
    const auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    const __m128i always =
        _mm_or_si128(_mm_or_si128(eq(v, '<'), eq(v, '>')), _mm_or_si128(eq(v, '-'), eq(v, '/')));
    const __m128i separated = _mm_or_si128(_mm_or_si128(eq(before, ' '), eq(before, '\t')),
                                           _mm_or_si128(eq(before, '\r'), eq(before, '\n')));
    const __m128i names = _mm_or_si128(_mm_and_si128(eq(folded, a), eq(folded_after, a2)),
                                       _mm_and_si128(eq(folded, b), eq(folded_after, b2)));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(always, _mm_and_si128(separated, names))));
    if (mask != 0) return i + static_cast<std::uint32_t>(std::countr_zero(mask));
    i += 16;
  }
#else
  (void)a, (void)a2, (void)b, (void)b2;
#endif
  return SkipTo(set, text, i);
}
inline std::uint32_t SkipInRowStartTag(ByteView text, std::uint32_t p) {
  return SkipInSpanTag(kRowStartTagBytes, text, p, 'c', 'o', 'r', 'o');
}
inline std::uint32_t SkipInCutTag(ByteView text, std::uint32_t p) {
  return SkipInSpanTag(kCutTagBytes, text, p, 'c', 'o', 's', 'p');
}

// Outside tags only a '<' counts, and in a comment a '-' too.
inline std::uint32_t NextMarkup(const GridTracker& g, std::uint32_t p) {
  return g.in_comment ? SkipTo(kCommentBytes, g.text, p) : FindByte(g.text, p, '<');
}

/*** FindTrailingEmptyColumns ***/

// A place in a row from which CutColumns can go on as if it had scanned the
// row up to there: the '/' of the end tag of a cell that holds content, in a
// tag outside comments, with no top-level table opened or closed since the
// row started. No cell before it can start at or cross U, so the scan would
// have cut and shortened nothing there.
struct RowResume {
  std::uint32_t row = 0;
  std::uint32_t slash = 0;
  std::uint64_t position = 0;  // the position after the cell
};

// A row gets a resume point only where it passes over this many bytes or
// more, so that the points take no more than a small part of the text's size.
constexpr std::uint32_t kResumeDistance = 128;

struct RowTable {
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> last_row;  // per top-level table: its last row's number
  std::vector<std::uint64_t> start;     // per row, from 1: its start position
  std::vector<RowResume> resume;        // in row order, at most one per row

  // Every scan counts the rows as ScanRows did; a row beyond them starts at 0.
  std::uint64_t StartOf(std::uint32_t row) const { return row < start.size() ? start[row] : 0; }
};

// D: the number of columns the first table declares, by its column tags, or
// else by the cells of its first row.
std::uint64_t DeclaredColumns(ByteView text) {
  GridTracker g{text, TableClose::kInTag};
  std::uint32_t rows_seen = 0, rows_in_table = 0;
  std::uint64_t column_total = 0, cell_total = 0;
  bool columns_seen = false, in_column_tag = false, in_cell_tag = false, has_colspan = false;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    p = in_column_tag || in_cell_tag ? SkipInCutTag(text, p) : NextMarkup(g, p);
    if (p >= text.size) break;
    g.Step(p);
    if (g.top_table_opened) {
      // When the first table has one row only, the next one's declarations count.
      column_total = 0;
      columns_seen = false;
      rows_in_table = 0;
    }
    if (g.AtGridTag()) {
      if (RowStart(text, p)) {
        if (++rows_seen == 2) break;
        ++rows_in_table;
      } else if (CellStart(text, p)) {
        in_cell_tag = true;
        has_colspan = false;
      } else if (MatchNoCaseAt(text, p, "</td") || MatchNoCaseAt(text, p, "</th")) {
        if (rows_seen == 1 && !has_colspan) cell_total = SaturatingAdd(cell_total, 1);
      } else if (g.AtColumnTag() && rows_in_table == 0 && ColumnTag(text, p)) {
        column_total = SaturatingAdd(column_total, 1);
        columns_seen = in_column_tag = true;
      }
    }
    if (in_column_tag && MatchAttributeAt(text, p, "span")) {
      // The tag counts its span (a span of 0 counts nothing).
      const Number span = ReadNumber(text, p + 5, ValueKind::kAttribute);
      if (span.found) column_total = SaturatingAdd(column_total, span.value) - 1;
    }
    if (in_cell_tag && MatchAttributeAt(text, p, "colspan")) {
      const Number n = ReadNumber(text, p + 8, ValueKind::kAttribute);
      if (n.found) {
        has_colspan = true;
        if (rows_seen == 1) cell_total = SaturatingAdd(cell_total, n.value);
      }
    }
    if (text.at(p) == '>') in_column_tag = in_cell_tag = false;
  }
  return columns_seen ? column_total : cell_total;
}

// Counts the rows, notes the start position of each, and returns U: the
// position after the last non-empty cell of the widest row.
//
// A row starts after the widths of the cells of earlier rows whose rowspan
// reaches down into it. A rowspan never reaches past the last row of its own
// top-level table, so the rowspans that are still running are dropped when
// the next top-level table opens, and each runs out after its last row.
std::uint64_t ScanRows(ByteView text, RowTable& table) {
  // The rowspans still running, by their last row, soonest first.
  using Running = std::pair<std::uint64_t, std::uint64_t>;  // last row, width
  std::priority_queue<Running, std::vector<Running>, std::greater<Running>> running;
  std::uint64_t covered = 0;  // the widths of the running rowspans; wraps as they do
  table.start.assign(1, 0);

  GridTracker g{text, TableClose::kAnyByte};
  std::uint64_t position = 0, pending = 0, used = 0;
  bool cell_open = false, non_empty = false, in_cell_tag = false;
  Number colspan, rowspan;
  std::uint32_t row_start = 0;  // the '<' of the current row's tag
  bool row_clean = false;       // no top-level table opened or closed since then
  // The '/' at p of a row or cell end tag inside a tag of a top-level table.
  const auto end_tag = [&](std::uint32_t p, GridTag tag) {
    switch (tag) {
      case GridTag::kCellEnd:
        if (!cell_open) break;
        cell_open = false;
        if (non_empty) {
          position = SaturatingAdd(position, SaturatingAdd(pending, CellWidth(colspan)));
          pending = 0;
          // Counted here as well as at the row end, so that a row without
          // its closing tag still counts.
          used = std::max(used, position);
          if (row_clean && !in_cell_tag && !g.in_comment && p - row_start >= kResumeDistance) {
            if (table.resume.empty() || table.resume.back().row != table.rows)
              table.resume.push_back({table.rows, 0, 0});
            table.resume.back().slash = p;
            table.resume.back().position = position;
          }
        } else {
          pending = SaturatingAdd(pending, CellWidth(colspan));
        }
        break;
      case GridTag::kRowEnd:
        used = std::max(used, position);
        cell_open = false;
        break;
      default: break;
    }
  };
  KnownStops short_tag;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    // Between tags, an open cell not yet known to hold content looks at
    // every byte. Outside the top-level tables only the table tags count.
    // A short row or cell tag inside a table is followed through at once:
    // the skip would stop at its '/' and '>' and nowhere between.
    if (const std::uint32_t known = short_tag.Take(); known != 0) {
      p = known;
    } else if (g.level == 0 && !in_cell_tag) {
      // No cell is open outside the tables.
      p = g.in_comment ? NextMarkup(g, p) : g.NextOutside(p);
    } else if (g.in_tag) {
      p = in_cell_tag    ? SkipInRowStartTag(text, p)
          : g.in_comment ? SkipTo(kOtherTagInCommentBytes, text, p)
                         : SkipTo(kOtherTagBytes, text, p);
    } else if (!cell_open || non_empty) {
      p = FindByte(text, p, '<');
    } else {
      p = SkipBlanks(text, p);  // white space between tags is no content
    }
    if (p >= text.size) break;
    if (!g.Step(p)) break;
    // Each byte the scan stops at has its own rules: the row and cell
    // starts and the table tags begin at a '<', the row and cell ends at a
    // '/', a cell tag ends at its '>', and only a letter starts a span.
    // Content (text, &nbsp; included, and images) is an "<img" tag or, outside
    // tags, any byte but white space and '>'; comments, other tags and the
    // markup of nested tables are not.
    const std::uint8_t b = text.data[p];
    switch (b) {
      case '<':
        if (g.top_table_opened) {
          table.last_row.push_back(table.rows);
          running = {};
          covered = 0;
          row_clean = false;
        }
        if (g.top_table_closed) {
          cell_open = false;
          row_clean = false;
        }
        if (g.AtGridTag()) {
          const GridTag tag = GridTagOf('<' | g.after_open << 8);
          if (tag == GridTag::kRow) {
            const std::uint32_t row = ++table.rows;
            table.last_row.back() = row;
            while (!running.empty() && running.top().first < row) {
              covered -= running.top().second;
              running.pop();
            }
            table.start.push_back(covered);
            position = covered;
            pending = 0;
            cell_open = false;
            row_start = p;
            row_clean = true;
          } else if (tag == GridTag::kCell) {
            cell_open = in_cell_tag = true;
            non_empty = false;
            colspan = rowspan = Number{};
          }
        }
        if (cell_open && kImage.At(text, p)) non_empty = true;
        break;
      case '/':
        if (!g.in_tag) {
          if (cell_open) non_empty = true;
          break;
        }
        if (g.level != 1) break;
        end_tag(p, GridTagAt(text, p));
        break;
      case '>':
        if (in_cell_tag) {
          in_cell_tag = false;
          // The cell covers the rows after its own, up to its span.
          if (rowspan.found && rowspan.value >= 2 && !table.last_row.empty()) {
            const std::uint64_t width = CellWidth(colspan);
            running.emplace(std::uint64_t{table.rows} + rowspan.value - 1, width);
            covered += width;
          }
        }
        break;
      default:
        if (in_cell_tag) {
          if (MatchAttributeAt(text, p, "colspan"))
            colspan = ReadNumber(text, p + 8, ValueKind::kAttribute);
          if (MatchAttributeAt(text, p, "rowspan"))
            rowspan = ReadNumber(text, p + 8, ValueKind::kAttribute);
        }
        if (cell_open && !g.in_tag && !IsSpaceTabCrLf(b)) non_empty = true;
        break;
    }
    if (b == '<' && g.level >= 1) {
      // A short end tag outside a cell tag is taken whole: its '/' and '>'
      // are the only bytes the skips would stop at, and its '>' does no more
      // than end the tag.
      const std::uint32_t shape = ShortGridTag(g.after_open);
      if (!in_cell_tag && shape == 4) {
        if (g.level == 1) end_tag(p + 1, GridTagOf(g.after_open));
        g.EndTag();
        p += 4;
        continue;
      }
      short_tag.After(shape, p);
    }
  }
  return used;
}

// Start of a cut: the tag's '<', taking the white space before it along.
std::uint32_t WithSpaceBefore(ByteView text, std::uint32_t start) {
  while (start > 0 && IsSpaceTabCrLf(text.at(start - 1))) --start;
  return start;
}

// Cuts every cell and column tag from position U on and shortens the spans
// that cross U.
void CutColumns(std::uint8_t* data, ByteView text, const RowTable& table, std::uint64_t used,
                CutList& cuts) {
  GridTracker g{text, TableClose::kAnyByte};
  std::uint32_t r = 0, rows_in_table = 0;
  std::uint64_t position = 0;
  bool cell_open = false, in_cell_tag = false, in_column_tag = false;
  bool pending = false, have_end = false;
  std::uint32_t cut_start = 0, cut_end = 0, column_start = 0;
  Number colspan, span;
  std::size_t next_resume = 0;

  // A cut covers the trailing empty cells of one row only: it is made at the
  // row's end, or wherever the row ends without its closing tag, and it never
  // runs over a cell that has not ended or over content between cells.
  auto flush = [&] {
    if (pending && have_end) cuts.Add(WithSpaceBefore(text, cut_start), cut_end);
    pending = have_end = false;
  };

  // The '/' at p of a row or cell end tag inside a tag of a top-level table.
  const auto end_tag = [&](std::uint32_t p, GridTag tag) {
    switch (tag) {
      case GridTag::kCellEnd: {
        if (!cell_open) break;
        cell_open = false;
        const std::uint64_t w = CellWidth(colspan);
        if (position < used && used < SaturatingAdd(position, w)) {
          RewriteInPlace(data, colspan, used - position);
        } else if (SaturatingAdd(position, w) > used && pending) {
          cut_end = p + 3;  // the '>' of /td>
          have_end = true;
        }
        position = SaturatingAdd(position, w);
        break;
      }
      case GridTag::kRowEnd:
        flush();
        cell_open = false;
        break;
      default: break;
    }
  };
  KnownStops short_tag;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    // Between tags, a pending cut looks at every byte for content. Outside
    // the top-level tables only the table tags count.
    // A short row or cell tag inside a table is followed through at once:
    // the skip would stop at its '/' and '>' and nowhere between.
    if (const std::uint32_t known = short_tag.Take(); known != 0) {
      p = known;
    } else if (g.level == 0 && !in_cell_tag && !in_column_tag) {
      // No cut is pending outside the tables.
      p = g.in_comment ? NextMarkup(g, p) : g.NextOutside(p);
    } else if (g.in_tag) {
      p = in_cell_tag || in_column_tag ? SkipInCutTag(text, p)
          : g.in_comment               ? SkipTo(kOtherTagInCommentBytes, text, p)
                                       : SkipTo(kOtherTagBytes, text, p);
    } else if (!pending || cell_open) {
      p = FindByte(text, p, '<');
    } else {
      p = SkipBlanks(text, p);  // white space between tags is no content
    }
    if (p >= text.size) break;
    if (!g.Step(p)) break;
    // As in ScanRows, each byte the scan stops at has its own rules.
    const std::uint8_t b = text.data[p];
    switch (b) {
      case '<':
        if (g.top_table_opened) {
          // The column tags of each top-level table count from its first column.
          position = 0;
          rows_in_table = 0;
        }
        if (g.top_table_closed) {
          flush();
          cell_open = false;
        }
        if (pending && !cell_open && kImage.At(text, p)) flush();
        if (!g.AtGridTag()) break;
        switch (GridTagOf('<' | g.after_open << 8)) {
          case GridTag::kRow:
            flush();
            position = table.StartOf(++r);
            ++rows_in_table;
            cell_open = false;
            while (next_resume < table.resume.size() && table.resume[next_resume].row < r)
              ++next_resume;
            if (next_resume < table.resume.size() && table.resume[next_resume].row == r &&
                !in_cell_tag && !in_column_tag) {
              // Go on after the cell's end tag name, inside the tag and
              // outside comments, as ScanRows did.
              const RowResume& resume = table.resume[next_resume++];
              position = resume.position;
              p = resume.slash;
              g.in_tag = true;
              g.in_comment = false;
              short_tag = KnownStops{};
              continue;
            }
            break;
          case GridTag::kCell:
            if (cell_open) flush();
            cell_open = in_cell_tag = true;
            colspan = Number{};
            if (position >= used && !pending) {
              pending = true;
              cut_start = p;
            }
            break;
          default:
            if (g.AtColumnTag() && rows_in_table == 0 && ColumnTag(text, p)) {
              in_column_tag = true;
              column_start = p;
              span = Number{};
            }
            break;
        }
        break;
      case '/':
        if (!g.in_tag) {
          if (pending && !cell_open) flush();
          break;
        }
        if (g.level != 1) break;
        end_tag(p, GridTagAt(text, p));
        break;
      case '>': {
        in_cell_tag = false;
        if (!in_column_tag) break;
        in_column_tag = false;
        bool shortened = false;
        if (span.found) {
          if (position < used && used < SaturatingAdd(position, span.value)) {
            RewriteInPlace(data, span, used - position);
            shortened = true;
          }
          position = SaturatingAdd(position, span.value);
        } else {
          position = SaturatingAdd(position, 1);
        }
        if (position > used && !shortened) cuts.Add(WithSpaceBefore(text, column_start), p);
        break;
      }
      default:
        if (pending && !cell_open && !g.in_tag && !IsSpaceTabCrLf(b)) flush();
        if (in_cell_tag && MatchAttributeAt(text, p, "colspan"))
          colspan = ReadNumber(text, p + 8, ValueKind::kAttribute);
        if (in_column_tag && MatchAttributeAt(text, p, "span"))
          span = ReadNumber(text, p + 5, ValueKind::kAttribute);
        break;
    }
    if (b == '<' && g.level >= 1) {
      // A short end tag outside a column tag is taken whole, as in ScanRows
      // (its '>' ends a cell tag that is open, and no more).
      const std::uint32_t shape = ShortGridTag(g.after_open);
      if (!in_column_tag && shape == 4) {
        if (g.level == 1) end_tag(p + 1, GridTagOf(g.after_open));
        g.EndTag();
        in_cell_tag = false;
        p += 4;
        continue;
      }
      short_tag.After(shape, p);
    }
  }
  flush();
}

}  // namespace

// Appends to `cuts` the empty columns at the right of the grid and shortens
// the spans that cross the new edge in place. Returns the number of cuts.
std::uint32_t FindTrailingEmptyColumns(std::uint8_t* data, std::uint32_t length, CutList& cuts) {
  const ByteView text{data, length};
  const std::uint32_t before = cuts.count();
  RowTable table;
  const std::uint64_t used = ScanRows(text, table);
  if (table.rows == 0) return 0;
  const std::uint64_t declared = DeclaredColumns(text);
  if (used < declared) CutColumns(data, text, table, used, cuts);
  return cuts.count() - before;
}

namespace {

// The numbers of a table start tag or column tag that its width depends on.
struct WidthNumbers {
  Number span;         // span=
  Number width;        // width=
  Number style_width;  // width: at the start of a declaration in style='...'
};

// Reads the width numbers of a tag byte by byte, keeping the first of each.
// A style width counts at the start of a declaration only (so min-width does
// not), after the opening apostrophe or a ';' and any white space: Excel
// breaks long style values over lines.
class WidthReader {
 public:
  void Step(ByteView text, std::uint32_t p) {
    const std::uint8_t b = text.at(p);
    switch (style_) {
      case Style::kName:
        if (b == '\'') {
          style_ = Style::kValue;
          declaration_start_ = true;
        }
        return;
      case Style::kValue:
        if (b == '\'') {
          style_ = Style::kOutside;
          return;
        }
        if (declaration_start_ && !numbers_.style_width.found && MatchNoCaseAt(text, p, "width:")) {
          numbers_.style_width = ReadNumber(text, p + 6, ValueKind::kDeclaration);
        }
        if (b == ';') {
          declaration_start_ = true;
        } else if (!IsSpaceTabCrLf(b)) {
          declaration_start_ = false;
        }
        return;
      case Style::kOutside: break;
    }
    if (MatchAttributeAt(text, p, "style") && text.at(p + 6) == '\'') {
      style_ = Style::kName;
    } else if (!numbers_.width.found && MatchAttributeAt(text, p, "width")) {
      numbers_.width = ReadNumber(text, p + 6, ValueKind::kAttribute);
    } else if (!numbers_.span.found && MatchAttributeAt(text, p, "span")) {
      numbers_.span = ReadNumber(text, p + 5, ValueKind::kAttribute);
    }
  }
  const WidthNumbers& numbers() const { return numbers_; }

 private:
  enum class Style { kOutside, kName, kValue };  // kName: from "style" to its apostrophe
  WidthNumbers numbers_;
  Style style_ = Style::kOutside;
  bool declaration_start_ = false;
};

struct Replacement {
  Number number;
  std::uint64_t value = 0;
  bool pad = false;  // right-pad a shorter number with spaces over the old run
};

}  // namespace

namespace {

// The replacements of the first table's width attribute and style width by
// the sums over its column tags, in text order.
std::vector<Replacement> PlanTableWidth(ByteView text) {
  GridTracker g{text, TableClose::kInTag};
  bool seen_table = false, in_table_tag = false, in_column_tag = false;
  bool any_width = false, any_style_width = false;
  std::uint64_t total_width = 0, total_style_width = 0;
  WidthReader reader;
  WidthNumbers table_numbers;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    // The widths are read byte by byte inside the table and column tags.
    if (!in_table_tag && !in_column_tag) {
      p = NextMarkup(g, p);
      if (p >= text.size) break;
    }
    g.Step(p);
    if (g.top_table_opened && !seen_table) {
      seen_table = in_table_tag = true;
      reader = WidthReader{};
    }
    if (g.AtGridTag() && RowStart(text, p)) break;
    if (g.AtColumnTag() && ColumnTag(text, p)) {
      in_column_tag = true;
      reader = WidthReader{};
    }
    if (!in_table_tag && !in_column_tag) continue;
    reader.Step(text, p);
    if (text.at(p) != '>') continue;
    const WidthNumbers& n = reader.numbers();
    if (in_table_tag) {
      table_numbers = n;
    } else {
      const std::uint64_t count = n.span.found ? n.span.value : 1;
      if (n.width.found) {
        any_width = true;
        total_width = SaturatingAdd(total_width, SaturatingMul(n.width.value, count));
      }
      if (n.style_width.found) {
        any_style_width = true;
        total_style_width =
            SaturatingAdd(total_style_width, SaturatingMul(n.style_width.value, count));
      }
    }
    in_table_tag = in_column_tag = false;
  }

  // Column tags without widths leave the table's width as it was.
  std::vector<Replacement> replacements;
  if (table_numbers.width.found && any_width) {
    replacements.push_back({table_numbers.width, total_width, true});
  }
  if (table_numbers.style_width.found && any_style_width) {
    replacements.push_back({table_numbers.style_width, total_style_width, false});
  }
  std::sort(
      replacements.begin(), replacements.end(),
      [](const Replacement& a, const Replacement& b) { return a.number.first < b.number.first; });
  return replacements;
}

// Writes into `output` the text with the replacements made. Returns the
// length, zero tail included, like a buffer length; two more zero bytes
// follow. 0 when a number cannot be written.
std::uint32_t WriteTableWidth(ByteView text, const std::vector<Replacement>& replacements,
                              Output& output) {
  std::uint32_t from = 0;
  for (const Replacement& r : replacements) {
    output.Bytes(text.data + from, r.number.first - from);
    char digits[24];
    const int count = FormatDecimal(r.value, digits);
    if (count <= 0) return 0;
    output.Bytes(reinterpret_cast<const std::uint8_t*>(digits), static_cast<std::size_t>(count));
    // A number with more digits than the old run is written whole.
    for (std::uint32_t k = static_cast<std::uint32_t>(count);
         r.pad && k < r.number.last - r.number.first + 1; ++k) {
      output.Byte(' ');
    }
    from = r.number.last + 1;
  }
  output.Bytes(text.data + from, text.size - from);
  const std::uint32_t length = output.size();
  output.Byte(0);
  output.Byte(0);
  return length;
}

// The same as WriteTableWidth, in place, when no new number is longer than
// the run it replaces (so nothing moves backwards). Returns false, touching
// nothing, when one is longer; otherwise `length` is what WriteTableWidth
// returns.
bool RewriteTableWidthInPlace(std::uint8_t* data, std::uint32_t size,
                              const std::vector<Replacement>& replacements, std::uint32_t& length) {
  struct Digits {
    char text[24];
    int count;
  };
  std::vector<Digits> digits(replacements.size());
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    const Replacement& r = replacements[i];
    digits[i].count = FormatDecimal(r.value, digits[i].text);
    if (digits[i].count > 0 &&
        static_cast<std::uint32_t>(digits[i].count) > r.number.last - r.number.first + 1) {
      return false;
    }
  }
  std::uint32_t out = 0, from = 0;
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    const Replacement& r = replacements[i];
    if (digits[i].count <= 0) {
      length = 0;
      return true;
    }
    std::memmove(data + out, data + from, r.number.first - from);
    out += r.number.first - from;
    const auto count = static_cast<std::uint32_t>(digits[i].count);
    std::memcpy(data + out, digits[i].text, count);
    out += count;
    const std::uint32_t room = r.number.last - r.number.first + 1;
    if (r.pad) {
      std::memset(data + out, ' ', room - count);
      out += room - count;
    }
    from = r.number.last + 1;
  }
  std::memmove(data + out, data + from, size - from);
  length = out + (size - from);
  return true;
}

// Some "<table" (in any case) stands in the text. Without one no scan ever
// enters a table: nothing is cut and no width is rewritten.
bool HasTableStart(ByteView text) {
  for (std::uint32_t p = FindBeforeLetter(text, 0, '<', 't'); p < text.size;
       p = FindBeforeLetter(text, p + 1, '<', 't')) {
    if (MatchNoCaseAt(text, p, "<table")) return true;
  }
  return false;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHTMLSpaceCol(const char* source, const char* target,
                                                            int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    if (!wp::HasTableStart(doc.view()))
      return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;
    wp::CutList cuts;
    wp::FindTrailingEmptyColumns(doc.data(), doc.n, cuts);
    // No cut reaches the zero tail, which stays at the end.
    const std::uint32_t m = wp::DropCutBytes(cuts, doc.data(), doc.n);
    const std::vector<wp::Replacement> replacements = wp::PlanTableWidth({doc.data(), m});
    std::uint32_t length = 0;
    if (wp::RewriteTableWidthInPlace(doc.data(), m, replacements, length)) {
      if (length < 2) return 0;
      return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
    }
    // Each of the two widths may grow to twenty digits.
    wp::Output out(std::uint64_t{m} + 2 + 40);
    length = wp::WriteTableWidth({doc.data(), m}, replacements, out);
    if (!out.ok() || length < 2) return 0;
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

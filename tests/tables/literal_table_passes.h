// The table passes in their first, literal form: every scan looks at every
// byte, the cell and row tags are kept as records, and cut ranges go through a
// mark buffer. The tests compare the passes with these on random documents.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/cut_list.h"
#include "frame/cut_union.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "tables/compact_valign.h"

namespace wp::literal_tags {
std::uint32_t LiteralCompactMarkedValign(const std::uint8_t* marks, const std::uint8_t* source,
                                         Output& destination, std::uint32_t length);
}  // namespace wp::literal_tags

namespace wp::literal_rows {

bool LiteralMatchBackwardNoCaseAt(ByteView text, std::uint32_t position, const char* reversed) {
  for (std::uint32_t k = 0; reversed[k] != 0; ++k) {
    if (k > position) return false;
    if (Fold(text.at(position - k)) != static_cast<std::uint8_t>(reversed[k])) return false;
  }
  return true;
}

namespace {

bool IsLineBreakByte(std::uint8_t b) {
  return b == '\r' || b == '\n';
}

}  // namespace

std::uint32_t LiteralFindTrailingEmptyRows(ByteView text, CutList& cuts) {
  cuts.Clear();
  bool in_tag = false;  // the scan runs backwards: '>' opens a tag, '<' closes it
  bool in_comment = false;
  bool table_seen = false;
  bool row_end_seen = false;
  std::uint32_t last_row_end = 0;  // after the most recent </tr
  // The ends of the rows whose </tr has been met and whose <tr not yet, so
  // that a row holding a table is cut at its own end, not at an inner row's.
  std::vector<std::uint32_t> open_row_ends;

  std::int64_t p = static_cast<std::int64_t>(text.size) - 1;
  while (p >= 1) {
    const auto at = static_cast<std::uint32_t>(p);
    const std::uint8_t b = text.at(at);
    if (b == '<') {
      if (MatchExactAt(text, at + 1, "!--")) in_comment = false;
      in_tag = false;
      --p;
      continue;
    }
    if (b == '>') {
      in_tag = true;
      if (text.before(at) == '-' && text.before(at - 1) == '-') in_comment = true;
      --p;
      continue;
    }
    if (!in_tag) {
      if (IsSpaceTabCrLf(b) || !table_seen) {
        --p;
      } else if (LiteralMatchBackwardNoCaseAt(text, at, ";psbn&") ||
                 LiteralMatchBackwardNoCaseAt(text, at, ";061#&")) {
        p -= 6;  // the byte before the entity's '&'
      } else {
        break;  // visible text inside or before the last table
      }
      continue;
    }
    if (in_comment) {
      --p;
      continue;
    }
    if (LiteralMatchBackwardNoCaseAt(text, at, "elbat/<")) {
      table_seen = true;
    } else if (!table_seen) {
      --p;
      continue;
    }
    if (LiteralMatchBackwardNoCaseAt(text, at, "rt/<")) {
      row_end_seen = true;
      last_row_end = at + 1;
      open_row_ends.push_back(last_row_end);
    } else if (!row_end_seen) {
      --p;
      continue;
    }
    if (!LiteralMatchBackwardNoCaseAt(text, at, "rt<")) {
      --p;
      continue;
    }
    // A row without a </tr of its own ends where the row after it ends.
    std::uint32_t row_end = last_row_end;
    if (!open_row_ends.empty()) {
      row_end = open_row_ends.back();
      open_row_ends.pop_back();
    }
    std::uint32_t end = row_end;
    if (IsLineBreakByte(text.at(std::uint64_t{row_end} + 1))) {
      end = row_end + 1;
      if (IsLineBreakByte(text.at(std::uint64_t{row_end} + 2))) end = row_end + 2;
    }
    std::uint32_t start = at - 2;  // the '<'
    while (start > 0 && (text.at(start - 1) == ' ' || text.at(start - 1) == '\t')) --start;
    cuts.Add(start, end);
    // The scan goes on at `start`, outside the row's tag, even when blanks
    // before its '<' were taken.
    in_tag = false;
    p = start;
  }
  return cuts.count();
}

}  // namespace wp::literal_rows

namespace wp::literal_columns {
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

bool RowStart(ByteView t, std::uint32_t p) {
  return MatchNoCaseAt(t, p, "<tr") && IsNameEnd(t.at(p + 3));
}
bool RowEnd(ByteView t, std::uint32_t p) {
  return MatchNoCaseAt(t, p, "/tr>");
}
// <thead is no cell: a cell start is always followed by a name end.
bool CellStart(ByteView t, std::uint32_t p) {
  return (MatchNoCaseAt(t, p, "<td") || MatchNoCaseAt(t, p, "<th")) && IsNameEnd(t.at(p + 3));
}
bool CellEnd(ByteView t, std::uint32_t p) {
  return MatchNoCaseAt(t, p, "/td>") || MatchNoCaseAt(t, p, "/th>");
}
bool ColumnTag(ByteView t, std::uint32_t p) {
  return (MatchNoCaseAt(t, p, "<col") && IsNameEnd(t.at(p + 4))) ||
         (MatchNoCaseAt(t, p, "<colgroup") && IsNameEnd(t.at(p + 9)));
}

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

  // Follows the byte at p; false when the scan ends here.
  bool Step(std::uint32_t p) {
    top_table_opened = top_table_closed = false;
    const std::uint8_t b = text.at(p);
    if (b == '<') {
      in_tag = true;
      if (MatchExactAt(text, p + 1, "!--")) in_comment = true;
    }
    if (in_comment && b == '-' && MatchExactAt(text, p + 1, "->")) in_comment = false;
    if (b == '>' && !in_comment) in_tag = false;
    if (b != '<') return true;
    if (in_tag && !in_comment && MatchNoCaseAt(text, p, "<table")) {
      top_table_opened = level++ == 0;
    } else if (MatchNoCaseAt(text, p, "</table>")) {
      if (close == TableClose::kInTag && in_comment) return true;
      if (level == 0) return close == TableClose::kInTag;
      top_table_closed = --level == 0;
    }
    return true;
  }

  // Rows and cells count at level 1 inside tags (comments included).
  bool AtGridTag() const { return level == 1 && in_tag; }
  // Column tags do not count inside comments.
  bool AtColumnTag() const { return level == 1 && in_tag && !in_comment; }
};

// Content: text (&nbsp; included) and images. Comments, other tags and the
// markup of nested tables are not.
bool IsContent(const GridTracker& g, std::uint32_t p) {
  const std::uint8_t b = g.text.at(p);
  if (b == '<') return MatchNoCaseAt(g.text, p, "<img");
  return !g.in_tag && !IsSpaceTabCrLf(b) && b != '>';
}

/*** FindTrailingEmptyColumns ***/

struct RowTable {
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> last_row;  // per top-level table: its last row's number
  std::vector<std::uint64_t> start;     // per row, from 1: its start position

  // Every scan counts the rows as CountRows did; a row beyond them starts at 0.
  std::uint64_t StartOf(std::uint32_t row) const { return row < start.size() ? start[row] : 0; }
};

// Counts the rows and notes which rows belong to which top-level table.
void CountRows(ByteView text, RowTable& table) {
  GridTracker g{text, TableClose::kAnyByte};
  for (std::uint32_t p = 0; p < text.size; ++p) {
    if (!g.Step(p)) break;
    if (g.top_table_opened) table.last_row.push_back(table.rows);
    if (g.AtGridTag() && RowStart(text, p)) table.last_row.back() = ++table.rows;
  }
}

// The start position of each row: the widths of the cells of earlier rows
// whose rowspan reaches down into it. A rowspan never reaches past the last
// row of its own table.
void ComputeRowStarts(ByteView text, RowTable& table) {
  std::vector<std::uint64_t> delta(std::size_t{table.rows} + 2, 0);
  GridTracker g{text, TableClose::kAnyByte};
  std::uint32_t r = 0;
  std::size_t top = 0;
  bool in_cell_tag = false;
  Number colspan, rowspan;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    if (!g.Step(p)) break;
    if (g.top_table_opened) ++top;
    if (g.AtGridTag()) {
      if (RowStart(text, p)) {
        ++r;
      } else if (CellStart(text, p)) {
        in_cell_tag = true;
        colspan = rowspan = Number{};
      }
    }
    if (!in_cell_tag) continue;
    if (MatchAttributeAt(text, p, "colspan"))
      colspan = ReadNumber(text, p + 8, ValueKind::kAttribute);
    if (MatchAttributeAt(text, p, "rowspan"))
      rowspan = ReadNumber(text, p + 8, ValueKind::kAttribute);
    if (text.at(p) != '>') continue;
    in_cell_tag = false;
    if (!rowspan.found || rowspan.value < 2 || top == 0 || top > table.last_row.size()) continue;
    const std::uint64_t first = std::uint64_t{r} + 1;
    const std::uint64_t last =
        std::min<std::uint64_t>(r + rowspan.value - 1, table.last_row[top - 1]);
    if (first > last) continue;
    // Unsigned wrap-around cancels out in the running sum below.
    delta[first] += CellWidth(colspan);
    delta[last + 1] -= CellWidth(colspan);
  }
  table.start.assign(std::size_t{table.rows} + 1, 0);
  std::uint64_t sum = 0;
  for (std::uint32_t row = 1; row <= table.rows; ++row) table.start[row] = sum += delta[row];
}

// D: the number of columns the first table declares, by its column tags, or
// else by the cells of its first row.
std::uint64_t DeclaredColumns(ByteView text) {
  GridTracker g{text, TableClose::kInTag};
  std::uint32_t rows_seen = 0, rows_in_table = 0;
  std::uint64_t column_total = 0, cell_total = 0;
  bool columns_seen = false, in_column_tag = false, in_cell_tag = false, has_colspan = false;
  for (std::uint32_t p = 0; p < text.size; ++p) {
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

// U: the position after the last non-empty cell of the widest row.
std::uint64_t UsedColumns(ByteView text, const RowTable& table) {
  GridTracker g{text, TableClose::kAnyByte};
  std::uint32_t r = 0;
  std::uint64_t position = 0, pending = 0, used = 0;
  bool cell_open = false, non_empty = false, in_cell_tag = false;
  Number colspan;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    if (!g.Step(p)) break;
    const std::uint8_t b = text.at(p);
    if (g.top_table_closed) cell_open = false;
    if (g.AtGridTag()) {
      if (RowStart(text, p)) {
        position = table.StartOf(++r);
        pending = 0;
        cell_open = false;
      } else if (CellStart(text, p)) {
        cell_open = in_cell_tag = true;
        non_empty = false;
        colspan = Number{};
      } else if (cell_open && CellEnd(text, p)) {
        cell_open = false;
        const std::uint64_t w = CellWidth(colspan);
        if (non_empty) {
          position = SaturatingAdd(position, SaturatingAdd(pending, w));
          pending = 0;
          // Counted here as well as at the row end, so that a row without
          // its closing tag still counts.
          used = std::max(used, position);
        } else {
          pending = SaturatingAdd(pending, w);
        }
      } else if (RowEnd(text, p)) {
        used = std::max(used, position);
        cell_open = false;
      }
    }
    if (in_cell_tag) {
      if (MatchAttributeAt(text, p, "colspan"))
        colspan = ReadNumber(text, p + 8, ValueKind::kAttribute);
      if (b == '>') in_cell_tag = false;
    }
    if (cell_open && IsContent(g, p)) non_empty = true;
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

  // A cut covers the trailing empty cells of one row only: it is made at the
  // row's end, or wherever the row ends without its closing tag, and it never
  // runs over a cell that has not ended or over content between cells.
  auto flush = [&] {
    if (pending && have_end) cuts.Add(WithSpaceBefore(text, cut_start), cut_end);
    pending = have_end = false;
  };

  for (std::uint32_t p = 0; p < text.size; ++p) {
    if (!g.Step(p)) break;
    const std::uint8_t b = text.at(p);
    if (g.top_table_opened) {
      // The column tags of each top-level table count from its first column.
      position = 0;
      rows_in_table = 0;
    }
    if (g.top_table_closed) {
      flush();
      cell_open = false;
    }
    if (pending && !cell_open && IsContent(g, p)) flush();
    if (g.AtGridTag()) {
      if (RowStart(text, p)) {
        flush();
        position = table.StartOf(++r);
        ++rows_in_table;
        cell_open = false;
      } else if (CellStart(text, p)) {
        if (cell_open) flush();
        cell_open = in_cell_tag = true;
        colspan = Number{};
        if (position >= used && !pending) {
          pending = true;
          cut_start = p;
        }
      } else if (cell_open && CellEnd(text, p)) {
        cell_open = false;
        const std::uint64_t w = CellWidth(colspan);
        if (position < used && used < SaturatingAdd(position, w)) {
          RewriteInPlace(data, colspan, used - position);
        } else if (SaturatingAdd(position, w) > used && pending) {
          cut_end = p + 3;  // the '>' of /td>
          have_end = true;
        }
        position = SaturatingAdd(position, w);
      } else if (RowEnd(text, p)) {
        flush();
        cell_open = false;
      } else if (g.AtColumnTag() && rows_in_table == 0 && ColumnTag(text, p)) {
        in_column_tag = true;
        column_start = p;
        span = Number{};
      }
    }
    if (in_cell_tag) {
      if (MatchAttributeAt(text, p, "colspan"))
        colspan = ReadNumber(text, p + 8, ValueKind::kAttribute);
      if (b == '>') in_cell_tag = false;
    }
    if (in_column_tag) {
      if (MatchAttributeAt(text, p, "span")) span = ReadNumber(text, p + 5, ValueKind::kAttribute);
      if (b != '>') continue;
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
  CountRows(text, table);
  if (table.rows == 0) return 0;
  ComputeRowStarts(text, table);
  const std::uint64_t declared = DeclaredColumns(text);
  const std::uint64_t used = UsedColumns(text, table);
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

// Writes into `output` the text with the first table's width attribute and
// style width replaced by the sums over its column tags. Returns the length,
// zero tail included, like a buffer length; two more zero bytes follow.
std::uint32_t RecomputeTableWidth(ByteView text, Output& output) {
  GridTracker g{text, TableClose::kInTag};
  bool seen_table = false, in_table_tag = false, in_column_tag = false;
  bool any_width = false, any_style_width = false;
  std::uint64_t total_width = 0, total_style_width = 0;
  WidthReader reader;
  WidthNumbers table_numbers;
  for (std::uint32_t p = 0; p < text.size; ++p) {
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

}  // namespace wp::literal_columns

namespace wp::literal_tags {
namespace {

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

// Finds the end of an attribute value: the byte before the first space, LF,
// CR or '>' after the value start. A value that is cut short by the tag's
// '>' ends before it.
struct AttributeEnd {
  Span* span = nullptr;
  std::uint32_t value_start = 0;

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

class TableScan {
 public:
  TableScan(ByteView text, std::vector<TagRecord>& records) : text_(text), records_(records) {}

  void Run() {
    TagScan scan;
    for (std::uint32_t p = 0; p < text_.size; ++p) {
      const std::uint8_t b = text_.at(p);
      if (b == '<') {
        scan.Step(text_, p);
        if (scan.InsideTag()) TagByte(p, b);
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
  void TagByte(std::uint32_t p, std::uint8_t b) {
    if (MatchTagNameAt(text_, p, "<table")) {
      OpenTable();
      return;
    }
    // A table closed inside its own start tag ("<table </table>") leaves no
    // entry to record the cellpadding in.
    if (in_table_tag_ && !open_.empty()) {
      if (in_cellpadding_) {
        if (b >= '1' && b <= '9') cellpadding_zero_ = false;
        if (IsSpaceTabCrLf(b) || b == '>') in_cellpadding_ = false;
      } else if (MatchAttributeAt(text_, p, "cellpadding")) {
        in_cellpadding_ = true;
        cellpadding_zero_ = true;
      }
      open_.back().cellpadding_zero = cellpadding_zero_;
    }
    if (open_.empty()) return;
    if (MatchTagNameAt(text_, p, "</table")) {
      CloseTable();
      return;
    }
    if (MatchTagNameAt(text_, p, "<tr")) {
      OpenRowOrCell(true);
      ++row_;
      open_.back().row = row_;
      row_has_height_ = false;
      return;
    }
    if (MatchTagNameAt(text_, p, "<td")) {
      OpenRowOrCell(false);
      return;
    }
    if (in_row_tag_ || in_cell_tag_) Attribute(p, b);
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
    for (AttributeEnd* end : {&height_end_, &width_end_, &valign_end_}) end->Step(p, b);
    style_height_end_.Step(p, b);
    style_width_end_.Step(p, b);
    if (padding_open_) {
      if (b >= '1' && b <= '9') current_.padding_zero = false;
      if (b == '\'' || b == ';') {
        current_.padding.end = p - 1;
        padding_open_ = false;
      } else if (b == '>') {
        padding_open_ = false;
      }
    }

    if (in_style_) {
      if (b == '\'') {
        // The style value lies between the first and second apostrophe; a
        // third one ends the style attribute for this scan.
        if (++apostrophes_ == 3) in_style_ = false;
        return;
      }
      if (apostrophes_ == 1) StyleValue(p);
      return;
    }
    if (MatchAttributeAt(text_, p, "style")) {
      in_style_ = true;
      apostrophes_ = 0;
      current_.style_start = p;
    } else if (MatchAttributeAt(text_, p, "height")) {
      height_end_ = BeginValue(current_.height, p, 6);
    } else if (MatchAttributeAt(text_, p, "valign")) {
      valign_end_ = BeginValue(current_.valign, p, 6);
      if (in_cell_tag_) current_.code = ValignCode(p + 7);
    } else if (in_cell_tag_) {
      if (MatchAttributeAt(text_, p, "width")) {
        width_end_ = BeginValue(current_.width, p, 5);
      } else if (MatchAttributeAt(text_, p, "colspan")) {
        current_.colspan = true;
      } else if (MatchAttributeAt(text_, p, "rowspan")) {
        current_.rowspan = true;
      }
    }
  }

  // The value starts at the byte after the name's '='.
  static AttributeEnd BeginValue(Span& span, std::uint32_t name, std::uint32_t name_length) {
    span = Span{name, 0};
    return AttributeEnd{&span, name + name_length + 1};
  }

  std::uint8_t ValignCode(std::uint32_t value) const {
    if (MatchNoCaseAt(text_, value, "top")) return kTop;
    if (MatchNoCaseAt(text_, value, "middle")) return kMiddle;
    if (MatchNoCaseAt(text_, value, "bottom")) return kBottom;
    if (MatchNoCaseAt(text_, value, "baseline")) return kBaseline;
    return kNoValign;
  }

  void StyleValue(std::uint32_t p) {
    if (MatchPropertyAt(text_, p, "height")) {
      style_height_end_.Start(&current_.style_height, p, 6);
    } else if (in_cell_tag_ && MatchPropertyAt(text_, p, "width")) {
      style_width_end_.Start(&current_.style_width, p, 5);
    } else if (in_cell_tag_ && MatchPropertyAt(text_, p, "padding")) {
      current_.padding = Span{p, 0};
      current_.padding_zero = true;
      padding_open_ = true;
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
      records_.push_back(r);
    }
    in_table_tag_ = in_cellpadding_ = in_row_tag_ = in_cell_tag_ = false;
  }

  ByteView text_;
  std::vector<TagRecord>& records_;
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

// An upper bound of the records the scan appends.
std::size_t CountRowAndCellTags(ByteView text) {
  std::size_t count = 0;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    if (text.at(p) == '<' && (MatchTagNameAt(text, p, "<tr") || MatchTagNameAt(text, p, "<td")))
      ++count;
  }
  return count;
}

void MarkSpan(Buffer& marks, const Span& span) {
  if (!span.complete()) return;
  for (std::uint32_t i = span.start; i <= span.end; ++i) marks[i] = kDrop;
}

// Gives each row the valign code its data cells share, and marks the move.
// Returns the number of rows that take a valign attribute.
std::uint32_t MoveValignToRows(std::vector<TagRecord>& records, std::uint32_t tables,
                               const std::vector<bool>& table_rowspan, Buffer& marks) {
  const std::size_t none = records.size();
  // Each cell's row is the latest row record of its own table before it.
  std::vector<std::size_t> row_of(records.size(), none);
  std::vector<std::size_t> current_row(std::size_t{tables} + 1, none);
  std::vector<std::uint32_t> cells(records.size(), 0);
  std::vector<bool> differ(records.size(), false);
  std::vector<std::uint8_t> shared(records.size(), 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TagRecord& r = records[i];
    if (r.is_row) {
      current_row[r.table] = i;
      continue;
    }
    const std::size_t row = current_row[r.table];
    row_of[i] = row;
    if (row == none) continue;
    if (cells[row]++ == 0) {
      shared[row] = r.code;
    } else if (shared[row] != r.code) {
      differ[row] = true;
    }
  }

  std::uint32_t moved_rows = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    TagRecord& r = records[i];
    if (!r.is_row || table_rowspan[r.table]) continue;
    if (cells[i] == 0) {
      r.code = 0;
    } else if (differ[i]) {
      r.code = kNoValign;
    } else {
      r.code = shared[i];
    }
    const std::uint8_t mark = ValignMark(r.code);
    if (mark == 0) continue;
    ++moved_rows;
    r.moved = true;
    if (r.valign.complete()) {
      // The new attribute takes the place of the row's own.
      MarkSpan(marks, r.valign);
      marks[r.valign.end + 1] = mark;
    } else if (r.style_start != 0) {
      marks[r.style_start] = mark;
    } else {
      marks[r.tag_end] = mark;
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (row_of[i] != none && records[row_of[i]].moved) records[i].moved = true;
  }
  return moved_rows;
}

void MarkRemovals(const std::vector<TagRecord>& records, const std::vector<bool>& table_colspan,
                  Buffer& marks) {
  for (const TagRecord& r : records) {
    if (r.is_row) {
      if (r.height.present() && r.style_height.complete()) MarkSpan(marks, r.style_height);
      continue;
    }
    if (r.row_has_height) {
      MarkSpan(marks, r.height);
      MarkSpan(marks, r.style_height);
    }
    if (r.moved) MarkSpan(marks, r.valign);
    if (!table_colspan[r.table] && r.row != 1) {
      MarkSpan(marks, r.width);
      MarkSpan(marks, r.style_width);
    } else if (r.width.present()) {
      MarkSpan(marks, r.style_width);
    }
    if (r.cellpadding_zero && r.padding_zero) MarkSpan(marks, r.padding);
  }
}

}  // namespace
}  // namespace wp::literal_tags

namespace wp::literal_tags {

std::uint32_t LiteralCompactMarkedValign(const std::uint8_t* marks, const std::uint8_t* source,
                                         Output& destination, std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) {
    switch (marks[i]) {
      case ' ': break;
      case kValignTop: destination.Text(" valign=top "); break;
      case kValignMiddle: destination.Text(" valign=middle "); break;
      case kValignBottom: destination.Text(" valign=bottom "); break;
      case kValignBaseline: destination.Text(" valign=baseline "); break;
      default: continue;  // dropped
    }
    destination.Byte(source[i]);
  }
  const std::uint32_t count = destination.size();
  destination.Byte(0);
  destination.Byte(0);
  return count;
}

}  // namespace wp::literal_tags

namespace wp::literal {

struct Run {
  int result = 0;
  std::string output;  // the bytes written; empty when nothing was
};

inline Document Load(const std::string& input) {
  Document doc;
  doc.n = static_cast<std::uint32_t>(input.size() + 2);
  doc.bytes = Buffer(doc.n);
  std::memcpy(doc.data(), input.data(), input.size());
  return doc;
}

inline Run Written(const std::uint8_t* bytes, std::uint32_t size) {
  return {1, std::string(reinterpret_cast<const char*>(bytes), size)};
}

inline Run DeleteSpaceRow(const std::string& input) {
  Document doc = Load(input);
  Buffer marks(doc.n);
  Buffer out(std::uint64_t{doc.n} + 2);
  CutList cuts;
  literal_rows::LiteralFindTrailingEmptyRows(doc.view(), cuts);
  FillMarks(marks, doc.n);
  MarkCutUnion(cuts, marks, doc.n);
  marks[doc.n - 2] = kKeep;
  marks[doc.n - 1] = kKeep;
  const std::uint32_t length = CompactMarked(marks.data(), doc.data(), out.data(), doc.n);
  return Written(out.data(), length - 2);
}

inline Run DeleteSpaceCol(const std::string& input) {
  Document doc = Load(input);
  Buffer marks(doc.n);
  Buffer compacted(std::uint64_t{doc.n} + 2);
  CutList cuts;
  literal_columns::FindTrailingEmptyColumns(doc.data(), doc.n, cuts);
  FillMarks(marks, doc.n);
  MarkCutRanges(cuts, marks);
  const std::uint32_t m = CompactMarked(marks.data(), doc.data(), compacted.data(), doc.n);
  CopyBytes(m, doc.data(), compacted.data());
  Output out(std::uint64_t{m} + 2 + 40);
  const std::uint32_t length = literal_columns::RecomputeTableWidth({doc.data(), m}, out);
  if (!out.ok() || length < 2) return {};
  return Written(out.data(), length - 2);
}

inline Run TableTagCutDown(const std::string& input) {
  using namespace literal_tags;
  Document doc = Load(input);
  Buffer marks(doc.n);
  FillMarks(marks, doc.n);
  std::vector<TagRecord> records;
  records.reserve(CountRowAndCellTags(doc.view()));
  TableScan scan(doc.view(), records);
  scan.Run();
  std::vector<bool> colspan(std::size_t{scan.tables()} + 1, false);
  std::vector<bool> rowspan(std::size_t{scan.tables()} + 1, false);
  for (const TagRecord& r : records) {
    if (r.colspan) colspan[r.table] = true;
    if (r.rowspan) rowspan[r.table] = true;
  }
  const std::uint32_t moved_rows = MoveValignToRows(records, scan.tables(), rowspan, marks);
  MarkRemovals(records, colspan, marks);
  Output out(std::uint64_t{doc.n} + 2 + std::uint64_t{moved_rows} * kValignMaxInsert);
  const std::uint32_t length = LiteralCompactMarkedValign(marks.data(), doc.data(), out, doc.n);
  if (!out.ok() || length < 2) return {};
  return Written(out.data(), length - 2);
}

}  // namespace wp::literal

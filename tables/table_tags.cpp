// Shortens the markup of tables.
//
// A vertical alignment that every data cell of a row shares moves from the
// cells onto the row; heights that the row already fixes, widths that only
// repeat the first row, and zero paddings in a table whose cellpadding is
// zero are removed from the cells. The scan records every row and data cell
// tag of every table; the decisions are then taken over the records, and one
// compaction drops the marked bytes and inserts the moved valign attributes.
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "tables/compact_valign.h"
#include "webprep.h"

namespace wp {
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
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fTABLETagCodeCutDown(const char* source, const char* target,
                                                             int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    if (!marks) return 0;
    wp::FillMarks(marks, doc.n);

    // One record per row or data cell tag: the table is sized from their count.
    std::vector<wp::TagRecord> records;
    records.reserve(wp::CountRowAndCellTags(doc.view()));
    wp::TableScan scan(doc.view(), records);
    scan.Run();

    // A colspan or rowspan anywhere in a table holds for all of it.
    std::vector<bool> colspan(std::size_t{scan.tables()} + 1, false);
    std::vector<bool> rowspan(std::size_t{scan.tables()} + 1, false);
    for (const wp::TagRecord& r : records) {
      if (r.colspan) colspan[r.table] = true;
      if (r.rowspan) rowspan[r.table] = true;
    }
    const std::uint32_t moved_rows = wp::MoveValignToRows(records, scan.tables(), rowspan, marks);
    wp::MarkRemovals(records, colspan, marks);
    std::vector<wp::TagRecord>().swap(records);  // the marks hold all that follows needs

    wp::Output out(std::uint64_t{doc.n} + 2 + std::uint64_t{moved_rows} * wp::kValignMaxInsert);
    const std::uint32_t length = wp::CompactMarkedValign(marks.data(), doc.data(), out, doc.n);
    if (!out.ok() || length < 2) return 0;
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

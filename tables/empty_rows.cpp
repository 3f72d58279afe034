#include "tables/empty_rows.h"

#include <vector>

#include "frame/byte_search.h"
#include "frame/matchers.h"

namespace wp {

bool MatchBackwardNoCaseAt(ByteView text, std::uint32_t position, const char* reversed) {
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

// The bytes the backward scan can react to in a state where every other
// byte only moves it on.
// In a tag outside comments: the ends of "</table", "</tr" and "<tr".
constexpr ByteTable kTagNameEnds("<>eErR");
// In a comment, or outside tags before the last table is met.
constexpr ByteTable kAngles("<>");

}  // namespace

std::uint32_t FindTrailingEmptyRows(ByteView text, CutList& cuts) {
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
    const ByteTable* skip = nullptr;
    if (in_tag && !in_comment) {
      skip = &kTagNameEnds;
    } else if (in_tag || !table_seen) {
      skip = &kAngles;
    }
    if (skip != nullptr) {
      while (p >= 1 && !skip->Has(text.data[p])) --p;
      if (p < 1) break;
    }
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
      } else if (MatchBackwardNoCaseAt(text, at, ";psbn&") ||
                 MatchBackwardNoCaseAt(text, at, ";061#&")) {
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
    if (MatchBackwardNoCaseAt(text, at, "elbat/<")) {
      table_seen = true;
    } else if (!table_seen) {
      --p;
      continue;
    }
    if (MatchBackwardNoCaseAt(text, at, "rt/<")) {
      row_end_seen = true;
      last_row_end = at + 1;
      open_row_ends.push_back(last_row_end);
    } else if (!row_end_seen) {
      --p;
      continue;
    }
    if (!MatchBackwardNoCaseAt(text, at, "rt<")) {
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

}  // namespace wp

#include "tables/empty_rows.h"

#include <bit>
#include <cstddef>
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

// A set of bytes that a backward scan looks for, sixteen bytes a step where
// SSE2 is there.
template <std::size_t kCount>
class BackStops {
 public:
  constexpr explicit BackStops(const char (&bytes)[kCount + 1]) {
    for (std::size_t k = 0; k < kCount; ++k) {
      const auto b = static_cast<std::uint8_t>(bytes[k]);
      members_[b] = true;
      for (std::uint8_t& lane : lanes_[k]) lane = b;
    }
  }

  // The last position in [1, p] whose byte is in the set, or 0 when there
  // is none (the byte at 0 is never looked at).
  std::uint32_t Last(const std::uint8_t* data, std::uint32_t p) const {
#ifdef WP_BYTE_SEARCH_SSE2
    // Blocks [p - 15, p] while they lie inside [1, p].
    while (p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p - 15));
      __m128i hit = _mm_setzero_si128();
      for (std::size_t k = 0; k < kCount; ++k)
        hit = _mm_or_si128(
            hit, _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes_[k]))));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) return p - 15 + static_cast<std::uint32_t>(31 - std::countl_zero(mask));
      p -= 16;
    }
#endif
    while (p >= 1 && !members_[data[p]]) --p;
    return p;
  }

 private:
  alignas(16) std::uint8_t lanes_[kCount][16] = {};
  bool members_[256] = {};
};

template <std::size_t kN>
BackStops(const char (&)[kN]) -> BackStops<kN - 1>;

// The bytes the backward scan can react to in a state where every other
// byte only moves it on: in a comment, or outside tags before the last
// table is met.
constexpr BackStops kAngles("<>");

// The position of the last byte of "</table", "</tr" or "<tr" where one
// starts at `at`, else 0.
std::uint32_t TagNameEndAt(ByteView text, std::uint32_t at) {
  if (text.at(at) != '<') return 0;
  const std::uint8_t second = text.at(std::uint64_t{at} + 1);
  if (second != '/') return Fold(second) == 't' && Fold(text.at(at + 2ull)) == 'r' ? at + 2 : 0;
  if (Fold(text.at(at + 2ull)) != 't') return 0;
  const std::uint8_t fourth = Fold(text.at(at + 3ull));
  if (fourth == 'r') return at + 3;
  return fourth == 'a' && MatchNoCaseAt(text, at + 4, "ble") ? at + 6 : 0;
}

// Where the backward scan, outside tags and comments inside the last table
// at `p`, next needs its full steps: it passes white space and whole tags
// that are none of "</table", "</tr" and "<tr", hold no other angle and do
// not end a comment, as those steps would, in one loop. Most of a table's
// markup is such cells.
std::int64_t SkipBlanksAndCellTags(ByteView text, std::int64_t p) {
  const std::uint8_t* data = text.data;
  while (p >= 1) {
    const std::uint8_t b = data[p];
    if (IsSpaceTabCrLf(b)) {
      --p;
      continue;
    }
    if (b != '>' || data[p - 1] == '-') break;
    const std::uint32_t angle = kAngles.Last(data, static_cast<std::uint32_t>(p - 1));
    if (angle < 1 || data[angle] != '<') break;
    // The names that count ("</table", "</tr", "<tr") all start with a 't'
    // and an 'r' or 'a' after the '<' or "</" (bit 5 set folds only a
    // letter's case): a tag whose name does not goes on, the others are
    // left to the full steps.
    const std::uint32_t name = data[angle + 1] == '/' ? angle + 2 : angle + 1;
    if (std::uint64_t{name} + 1 >= text.size) break;
    const auto second = static_cast<std::uint8_t>(data[name + 1] | 0x20);
    if ((data[name] | 0x20) == 't' && (second == 'r' || second == 'a')) break;
    p = angle - 1;
  }
  return p;
}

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
    if (!in_tag && !in_comment && table_seen) {
      p = SkipBlanksAndCellTags(text, p);
      if (p < 1) break;
    }
    if (in_tag && !in_comment && !table_seen) {
      // Before the last table is met only a "</table" counts in a tag. Its
      // "/table" holds no angle, so it ends inside the tag only where its
      // '<' is the one that closes the tag: the scan goes there at once and
      // takes the table as seen, as its 'e' would have.
      p = kAngles.Last(text.data, static_cast<std::uint32_t>(p));
      if (p < 1) break;
      if (MatchNoCaseAt(text, static_cast<std::uint32_t>(p), "</table")) table_seen = true;
    } else if (in_tag && !in_comment) {
      // The tag names that count ("</table", "</tr", "<tr") hold no angle,
      // so one can end inside the tag only where its '<' is the angle that
      // closes the tag (byte 0 too, which the stops never look at): the
      // scan goes to the end of that name, or to the angle when there is
      // none. A tag holds at most one of them.
      const std::uint32_t angle = kAngles.Last(text.data, static_cast<std::uint32_t>(p));
      const std::uint32_t name_end = TagNameEndAt(text, angle);
      if (name_end != 0 && name_end <= static_cast<std::uint32_t>(p)) {
        p = name_end;
      } else if (angle < 1) {
        break;
      } else if (text.data[angle] == '<') {
        // The tag closes outside comments: the scan goes on before it.
        in_tag = false;
        p = angle - 1;
        continue;
      } else {
        p = angle;
      }
    } else if (in_tag || !table_seen) {
      p = kAngles.Last(text.data, static_cast<std::uint32_t>(p));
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
        // A run of white space between tags goes in one loop.
        --p;
        while (p >= 1 && IsSpaceTabCrLf(text.data[p])) --p;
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

// Tidies what the removal of Office markup leaves behind: stray apostrophes,
// doubled separators and blanks in tags, style-sheet comments, empty rules.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "office/office_markup.h"

namespace wp {
namespace {

bool IsBlankBeforeTagEnd(std::uint8_t b) {
  return b == ' ' || b == '\r' || b == '\n';
}

// What the tag litter scan keeps of the quotes of the current tag.
struct TagQuotes {
  bool odd_apostrophes = false;
  std::uint32_t last_apostrophe = kNoPosition;
  bool in_double_quotes = false;
};

#ifdef WP_BYTE_SEARCH_SSE2
// Whether a separator run that a ';' starts ends at once, with nothing to
// cut, at the byte after it.
bool EndsRunAtOnce(std::uint8_t next) {
  return next != ';' && !IsBlankBeforeTagEnd(next) && next != '<' && next != '>';
}
#endif

}  // namespace

std::uint32_t FindTagLitter(ByteView text, CutList& cuts) {
  cuts.Clear();
  bool in_tag = false;
  bool in_script = false;
  bool in_comment = false;
  std::uint32_t sheet_comment = kNoPosition;  // first byte of an open /* ... */
  std::uint32_t sheet_comment_opener = 0;     // its "/*"
  TagQuotes quotes;
  std::uint32_t run_first = kNoPosition;  // a separator run: ';' and the blanks after it
  std::uint32_t run_last = 0;

  const auto open_tag = [&](std::uint32_t i) {
    in_tag = true;
    const std::uint8_t next = text.at(std::uint64_t{i} + 1);
    if (!in_script) {
      if (next == 's' && MatchExactAt(text, i + 1, "script>")) in_script = true;
      if (next == '!' && MatchExactAt(text, i + 1, "!--")) in_comment = true;
    } else if (next == '/' && MatchExactAt(text, i + 1, "/script>")) {
      in_script = false;
    }
  };
  const auto close_tag = [&](std::uint32_t i) {
    in_tag = false;
    // An apostrophe left alone in the tag is the closing one of a value
    // whose declarations all went.
    if (quotes.odd_apostrophes && quotes.last_apostrophe != kNoPosition)
      cuts.Add(quotes.last_apostrophe, quotes.last_apostrophe);
    if (i >= 2 && text.at(i - 2) == '\r' && text.at(i - 1) == '\n') cuts.Add(i - 2, i - 1);
    quotes = TagQuotes{};
  };

  // Bytes that can matter: '<' and '>' everywhere, the comment markers in
  // comments, quotes and ';' in tags. A separator run reads every byte.
  const ByteSet outside{'<', '>'};
  const ByteSet comment{'<', '>', '/', '*', '-'};
  const ByteSet tag{'<', '>', '\'', '"', ';'};
  for (std::uint32_t i = 0; i < text.size; ++i) {
#ifdef WP_BYTE_SEARCH_SSE2
    // Outside comments, scripts and runs, sixteen bytes at once: '<' and '>'
    // are taken in order, and in a tag the quotes and the ';' that start no
    // run (in double quotes, or right before a byte that ends the run at
    // once), the apostrophes counted from their mask. A ';' that starts a run
    // goes on below.
    while (run_first == kNoPosition && !in_script && !in_comment && text.size - i >= 16) {
      const auto eq = [](__m128i v, char b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(b)); };
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i));
      const unsigned apostrophes = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '\'')));
      unsigned events = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_or_si128(eq(v, '<'), eq(v, '>')), _mm_or_si128(eq(v, '"'), eq(v, ';')))));
      unsigned uncounted = apostrophes;  // the apostrophes not yet passed
      std::uint32_t stop = kNoPosition;  // where the byte loop goes on
      for (; events != 0; events &= events - 1) {
        const unsigned bit = static_cast<unsigned>(std::countr_zero(events));
        const unsigned passed = uncounted & ((1u << bit) - 1);
        uncounted &= ~passed;
        if (in_tag && passed != 0) {
          if (std::popcount(passed) & 1) quotes.odd_apostrophes = !quotes.odd_apostrophes;
          quotes.last_apostrophe = i + static_cast<std::uint32_t>(std::bit_width(passed)) - 1;
        }
        const std::uint32_t at = i + bit;
        const std::uint8_t c = text.data[at];
        if (c == '<') {
          open_tag(at);
          if (in_script || in_comment) {
            stop = at + 1;
            break;
          }
        } else if (c == '>') {
          close_tag(at);
        } else if (!in_tag) {
        } else if (c == '"') {
          quotes.in_double_quotes = !quotes.in_double_quotes;
        } else if (!quotes.in_double_quotes && !EndsRunAtOnce(text.at(std::uint64_t{at} + 1))) {
          stop = at;  // a run starts
          break;
        }
      }
      if (stop != kNoPosition) {
        i = stop;
        break;
      }
      if (in_tag && uncounted != 0) {
        if (std::popcount(uncounted) & 1) quotes.odd_apostrophes = !quotes.odd_apostrophes;
        quotes.last_apostrophe = i + static_cast<std::uint32_t>(std::bit_width(uncounted)) - 1;
      }
      i += 16;
    }
    if (i >= text.size) break;
#endif
    if (run_first == kNoPosition) {
      i = in_comment             ? comment.Next(text.data, i, text.size)
          : in_tag && !in_script ? tag.Next(text.data, i, text.size)
                                 : outside.Next(text.data, i, text.size);
      if (i >= text.size) break;
    }
    const std::uint8_t c = text.data[i];
    if (c == '<') {
      open_tag(i);
      continue;
    }
    if (c == '>') close_tag(i);

    if (in_comment) {
      if (sheet_comment == kNoPosition) {
        if (MatchExactAt(text, i, "/*")) {
          sheet_comment = text.before(i) == ' ' ? i - 1 : i;
          sheet_comment_opener = i;
        }
      } else if (i >= sheet_comment_opener + 2 && MatchExactAt(text, i, "*/")) {
        cuts.Add(sheet_comment, ThroughCrLf(text, i + 1));
        sheet_comment = kNoPosition;
      }
      if (MatchExactAt(text, i, "-->")) {
        in_comment = false;
        sheet_comment = kNoPosition;
      }
    }

    if (!in_tag || in_script || in_comment) continue;
    if (c == '\'') {
      quotes.last_apostrophe = i;
      quotes.odd_apostrophes = !quotes.odd_apostrophes;
    } else if (c == '"') {
      quotes.in_double_quotes = !quotes.in_double_quotes;
    }
    if (!quotes.in_double_quotes && c == ';') {
      if (run_first == kNoPosition) run_first = i;
      run_last = i;
      continue;
    }
    if (run_first == kNoPosition) continue;
    if (!quotes.in_double_quotes && IsBlankBeforeTagEnd(c)) {
      run_last = i;
      if (text.at(std::uint64_t{i} + 1) != '>') continue;
    }
    // The run ends: one separator stays, and nothing before '>'.
    if (run_last != run_first) cuts.Add(run_first + 1, run_last);
    run_first = kNoPosition;
  }
  return cuts.count();
}

namespace {

enum class Special { kNone, kScript, kComment };

// Bytes that neither start a style rule nor count as its content.
bool IsRuleFiller(std::uint8_t b) {
  return IsSpaceTabCrLf(b) || b == ';' || b == '!' || b == '-';
}

// Whether the step at `i` can do anything outside comments and scripts: the
// first byte of ";'", "style='", "span", " >" or CR LF (which count only in
// tags), or a '<' that may open a comment or a script. '<' and '>' elsewhere
// only move in and out of tags, which the stops are told from the bytes they
// skip. More bytes may stop than need to; only none may be missed.
bool IsTagStop(ByteView text, std::uint32_t i) {
  const std::uint8_t c = text.data[i];
  const std::uint8_t next = text.at(std::uint64_t{i} + 1);
  switch (c) {
    case '<': {
      const std::uint8_t after = text.at(std::uint64_t{i} + 2);
      return (next == 's' && after == 'c') || (next == '!' && after == '-');
    }
    case ';': return next == '\'';
    case 's': return next == 't' || next == 'p';
    case ' ': return next == '>';
    case '\r': return next == '\n';
    default: return false;
  }
}

// Whether the literal starts at `i`: one comparison where it fits in the
// view, the bounded matcher near the end.
template <std::size_t kSize>
bool StartsAt(ByteView text, std::uint32_t i, const char (&literal)[kSize]) {
  if (std::uint64_t{i} + kSize - 1 <= text.size)
    return std::memcmp(text.data + i, literal, kSize - 1) == 0;
  return MatchExactAt(text, i, literal);
}

// Kept inline in both scans of the litter: it runs at every stop.
#if defined(__GNUC__) || defined(__clang__)
#define WP_TAG_STOPS_INLINE inline __attribute__((always_inline))
#else
#define WP_TAG_STOPS_INLINE inline
#endif

// The stops of the scan outside comments and scripts (IsTagStop), sixteen
// bytes a test. The masks of the block tested last are kept, since stops come
// a few bytes apart; whether the scan is in a tag is carried over the bytes
// skipped (the last '<' or '>' before a stop tells it).
class TagStops {
 public:
  // With `outside_tags`, pattern bytes outside tags stop too: a check
  // returns at its first stop past the changes it was asked about, and such
  // stops let it return sooner.
  TagStops(ByteView text, bool outside_tags) : text_(text), outside_tags_(outside_tags) {}

  // The first stop at or after `i` that is in a tag or at a '<', or the
  // size. `in_tag` goes from the state before the step at `i` to the state
  // before the step at the stop; the scan is in a tag wherever the last '<'
  // or '>' before is a '<'.
  WP_TAG_STOPS_INLINE std::uint32_t Next(std::uint32_t i, bool& in_tag) {
    const std::uint32_t size = text_.size;
#ifdef WP_BYTE_SEARCH_SSE2
    if (i >= base_ && i < base_ + 16 && loaded_) {
      const unsigned stops = stops_ & (~0u << (i - base_));
      if (stops != 0) return Found(stops, in_tag);
      in_tag = in_tag_after_;
      i = base_ + 16;
    }
    // A block reads two bytes past its sixteen.
    while (i < size && size - i >= 18) {
      Load(i, in_tag);
      if (stops_ != 0) return Found(stops_, in_tag);
      in_tag = in_tag_after_;
      i += 16;
    }
    loaded_ = false;
#endif
    for (; i < size; ++i) {
      if (IsTagStop(text_, i) && (in_tag || outside_tags_ || text_.data[i] == '<')) return i;
      if (text_.data[i] == '<') in_tag = true;
      if (text_.data[i] == '>') in_tag = false;
    }
    return size;
  }

  // The bytes of the block kept may have been overwritten.
  void Forget() {
#ifdef WP_BYTE_SEARCH_SSE2
    loaded_ = false;
#endif
  }

 private:
#ifdef WP_BYTE_SEARCH_SSE2
  // The block at `i`, where the scan is in a tag before the step at `i` when
  // `in_tag`.
  void Load(std::uint32_t i, bool in_tag) {
    const auto eq = [](__m128i v, char b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(b)); };
    const std::uint8_t* at = text_.data + i;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i lt = eq(v, '<');
    const __m128i opener = _mm_and_si128(lt, _mm_or_si128(_mm_and_si128(eq(w, 's'), eq(x, 'c')),
                                                          _mm_and_si128(eq(w, '!'), eq(x, '-'))));
    __m128i hit = _mm_and_si128(eq(v, ';'), eq(w, '\''));
    // 't' and 'p' differ only in bit 2.
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, 's'), eq(_mm_or_si128(w, _mm_set1_epi8(4)), 't')));
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, ' '), eq(w, '>')));
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, '\r'), eq(w, '\n')));
    const unsigned opens = static_cast<unsigned>(_mm_movemask_epi8(lt));
    const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(lt, eq(v, '>'))));
    // The bytes whose last mark before is a '<' (a '<' before the block
    // counts when `in_tag`): adding a one right after each '<' to the bytes
    // that are no mark carries it up to the next mark, and the bits that
    // change are those bytes. Bit 16 stands for the byte after the block.
    const unsigned others = ~marks & 0x1FFFFu;
    const unsigned changed = (others + ((opens << 1) | static_cast<unsigned>(in_tag))) ^ others;
    in_tags_ = changed & 0xFFFFu;
    in_tag_after_ = (changed >> 16) & 1u;
    const unsigned patterns = static_cast<unsigned>(_mm_movemask_epi8(hit));
    stops_ = static_cast<unsigned>(_mm_movemask_epi8(opener)) |
             (outside_tags_ ? patterns : patterns & in_tags_);
    base_ = i;
    loaded_ = true;
  }

  // The first of `stops` (some kept, from the current byte on), and whether
  // the scan is in a tag before it.
  std::uint32_t Found(unsigned stops, bool& in_tag) const {
    const unsigned bit = static_cast<unsigned>(std::countr_zero(stops));
    in_tag = (in_tags_ >> bit) & 1u;
    return base_ + bit;
  }

  std::uint32_t base_ = 0;
  bool loaded_ = false;
  unsigned in_tags_ = 0;
  bool in_tag_after_ = false;
  unsigned stops_ = 0;
#endif
  ByteView text_;
  bool outside_tags_;
};

}  // namespace

namespace {

// The style-and-tag litter scan, from any position whose state it holds.
// With kCheck it only looks: it stops at the first cut or overwrite it
// would make and changes nothing.
template <bool kCheck>
class LitterScan {
 public:
  LitterScan(std::uint8_t* bytes, std::uint32_t length, CutList* cuts, LitterTrace* trace)
      : bytes_(bytes), length_(length), cuts_(cuts), trace_(trace) {}

  // The state outside comments and scripts: every later step goes the same
  // from there, whatever came before (seen_other is read only after a '{'
  // has set it).
  void Resync(bool in_tag) {
    in_tag_ = in_tag;
    mode_ = Special::kNone;
    rule_start_ = kNoPosition;
    brace_ = kNoPosition;
    in_braces_ = false;
    pending_separator_ = kNoPosition;
    seen_other_ = true;
  }

  // Steps from `from` on. With kCheck, returns the first byte past `after`
  // that it stops at outside comments and scripts (before its step), or
  // kNoPosition where the scan would change the text; the length at the end.
  std::uint32_t Run(std::uint32_t from, std::uint32_t after);

 private:
  // Lists a cut; true when a check must stop here.
  bool Cut(std::uint32_t first, std::uint32_t last) {
    if constexpr (kCheck) {
      return true;
    } else {
      cuts_->Add(first, last);
      return false;
    }
  }

  std::uint8_t* bytes_;
  std::uint32_t length_;
  CutList* cuts_;
  LitterTrace* trace_;
  bool in_tag_ = false;
  Special mode_ = Special::kNone;
  std::uint32_t rule_start_ = kNoPosition;
  std::uint32_t brace_ = kNoPosition;
  bool in_braces_ = false;
  std::uint32_t pending_separator_ = kNoPosition;
  bool seen_other_ = false;
  std::uint32_t special_open_ = 0;  // the '<' of the open comment or script
  // In a script only '<' and '>' can matter; a comment holds the style sheet
  // and reads every byte.
  const ByteSet<2> outside_{'<', '>'};
};

template <bool kCheck>
std::uint32_t LitterScan<kCheck>::Run(std::uint32_t from, std::uint32_t after) {
  std::uint8_t* const bytes = bytes_;
  const std::uint32_t length = length_;
  const ByteView text{bytes, length};
  bool in_tag = in_tag_;
  Special mode = mode_;
  std::uint32_t rule_start = rule_start_;
  std::uint32_t brace = brace_;
  bool in_braces = in_braces_;
  std::uint32_t pending_separator = pending_separator_;
  bool seen_other = seen_other_;
  const auto save = [&] {
    in_tag_ = in_tag;
    mode_ = mode;
    rule_start_ = rule_start;
    brace_ = brace;
    in_braces_ = in_braces;
    pending_separator_ = pending_separator;
    seen_other_ = seen_other;
  };
  const auto close_special = [&](std::uint32_t last) {
    if constexpr (!kCheck) {
      if (trace_ != nullptr) trace_->regions.push_back({special_open_, last});
    }
  };

  TagStops stops(text, kCheck);
  for (std::uint32_t i = from; i < length; ++i) {
    if (mode == Special::kNone) {
      i = stops.Next(i, in_tag);
      if (i >= length) break;
    } else if (mode == Special::kScript) {
      i = outside_.Next(bytes, i, length);
      if (i >= length) break;
    }
    if constexpr (kCheck) {
      if (mode == Special::kNone && i > after) {
        save();
        return i;
      }
    }
    const std::uint8_t c = bytes[i];
    if (c == '<') {
      in_tag = true;
      if (mode != Special::kNone) {
        if (mode == Special::kScript && MatchExactAt(text, i + 1, "/script>")) {
          mode = Special::kNone;
          close_special(i);
        }
      } else if (MatchExactAt(text, i + 1, "script>")) {
        mode = Special::kScript;
        special_open_ = i;
      } else if (MatchExactAt(text, i + 1, "!--")) {
        mode = Special::kComment;
        special_open_ = i;
      }
      continue;
    }
    if (c == '>') in_tag = false;
    const std::uint64_t next = std::uint64_t{i} + 1;

    if (mode == Special::kComment) {
      // Empty rules: a selector, its '{' and a '}' with only filler between.
      if (!IsRuleFiller(c)) {
        if (rule_start == kNoPosition) {
          // The '}' that closes a rule never starts the next one.
          if (c != '}') {
            rule_start = i;
            brace = kNoPosition;
          }
        } else if (c == '{') {
          brace = i;
        } else if (c == '}') {
          if (brace != kNoPosition && Cut(rule_start, i)) return kNoPosition;
          rule_start = kNoPosition;
          brace = kNoPosition;
        } else if (brace != kNoPosition) {
          rule_start = kNoPosition;
          brace = kNoPosition;
        }
      }
      // Doubled separators inside a rule's braces.
      if (c == '{') {
        in_braces = true;
        seen_other = true;
        pending_separator = kNoPosition;
      } else if (in_braces) {
        if (c == ';') {
          if (pending_separator == kNoPosition) {
            pending_separator = i;
            seen_other = false;
          } else if (!seen_other) {
            if (Cut(pending_separator, i - 1)) return kNoPosition;
            pending_separator = kNoPosition;
            seen_other = true;
          }
        } else if (!IsSpaceTabCrLf(c)) {
          seen_other = true;
          pending_separator = kNoPosition;
        }
      }
      if (c == '}') {
        in_braces = false;
        pending_separator = kNoPosition;
        seen_other = true;
        if (text.at(next) == '\r' && text.at(next + 1) == '\n' && text.at(next + 2) == ' ' &&
            Cut(i + 3, i + 3))
          return kNoPosition;
      }
      if (c == '{' && text.at(next) == '\t' && Cut(i + 1, i + 1)) return kNoPosition;
      if (c == ';' && text.at(next) == '\r' && text.at(next + 1) == '\n' &&
          text.at(next + 2) == '}' && Cut(i + 1, i + 2))
        return kNoPosition;
      if (MatchExactAt(text, i, "-->")) {
        in_braces = false;
        pending_separator = kNoPosition;
        seen_other = true;
        mode = Special::kNone;
        close_special(i);
        // A rule never runs on past the end of its comment.
        rule_start = kNoPosition;
        brace = kNoPosition;
      }
    }

    if (mode != Special::kNone || !in_tag) continue;
    switch (c) {
      case ';':
        if (text.at(next) == '\'' && text.at(next + 1) == '>' && Cut(i, i)) return kNoPosition;
        break;
      case ' ':
        if (text.at(next) == '>' && Cut(i, i)) return kNoPosition;
        break;
      case '\r':
        if (text.at(next) == '\n' && text.at(next + 1) == '>' && Cut(i, i + 1)) return kNoPosition;
        break;
      case 's':
        if (StartsAt(text, i, "style='") &&
            (text.at(next + 6) == ' ' || text.at(next + 6) == ';') && Cut(i + 7, i + 7))
          return kNoPosition;
        if (StartsAt(text, i, "span\r\n")) {
          if constexpr (kCheck) {
            return kNoPosition;
          } else {
            bytes[i + 4] = ' ';
            bytes[i + 5] = ' ';
            stops.Forget();
            if (trace_ != nullptr) trace_->writes.push_back(i + 4);
          }
        }
        if (StartsAt(text, i, "span  ") && Cut(i + 5, i + 5)) return kNoPosition;
        break;
      default: break;
    }
  }
  if (mode != Special::kNone) close_special(length);
  save();
  return length;
}

// Positions of the text before the cuts, told in the text after them. The
// positions asked must not decrease.
class NewPositions {
 public:
  explicit NewPositions(const std::vector<DroppedRange>& dropped) : dropped_(dropped) {}

  // Where `old` stands now; for a dropped byte, where the bytes after it start.
  std::uint32_t operator()(std::uint32_t old) {
    while (k_ < dropped_.size() && dropped_[k_].last < old) {
      removed_ += dropped_[k_].last - dropped_[k_].first + 1;
      ++k_;
    }
    if (k_ < dropped_.size() && dropped_[k_].first <= old) return dropped_[k_].first - removed_;
    return old - removed_;
  }

 private:
  const std::vector<DroppedRange>& dropped_;
  std::size_t k_ = 0;
  std::uint32_t removed_ = 0;
};

// The last '<' or '>' in [from, to), or kNoPosition. Reads only there.
std::uint32_t LastTagMark(const std::uint8_t* data, std::uint32_t from, std::uint32_t to) {
  std::uint32_t end = to;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  while (end >= from + std::uint64_t{16}) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end - 16));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt))));
    if (mask != 0) return end - 16 + static_cast<std::uint32_t>(31 - __builtin_clz(mask));
    end -= 16;
  }
#endif
  while (end > from) {
    --end;
    if (data[end] == '<' || data[end] == '>') return end;
  }
  return kNoPosition;
}

// How far a step reads ahead of its byte ("style='" and the byte after it).
constexpr std::uint32_t kLitterAhead = 8;

}  // namespace

std::uint32_t FindStyleAndTagLitter(std::uint8_t* bytes, std::uint32_t length, CutList& cuts,
                                    LitterTrace* trace) {
  cuts.Clear();
  if (trace != nullptr) {
    trace->writes.clear();
    trace->regions.clear();
  }
  LitterScan<false>(bytes, length, &cuts, trace).Run(0, length);
  return cuts.count();
}

// The scan of the new text goes step for step as the traced scan went on the
// old one wherever the nine bytes a step reads, and the byte before them, hold
// no change: those steps find nothing. So only the steps near a change are
// taken again, each stretch from a point before it to a point after it where
// both scans are outside comments and scripts and so hold the same state.
// Neither '<' nor a '>' outside comments is ever cut, so "in a tag" is read
// from the last of them before the point.
bool StyleAndTagLitterSettled(std::uint8_t* text, std::uint32_t length, const LitterTrace& trace,
                              const std::vector<DroppedRange>& dropped) {
  // The changed stretches in old positions (cuts and overwritten pairs, in
  // order), then as ranges of new steps that may go differently.
  std::vector<DroppedRange> windows;
  windows.reserve(dropped.size() + trace.writes.size());  // one at most for each change
  {
    NewPositions now(dropped);
    std::size_t d = 0;
    std::size_t w = 0;
    DroppedRange open{};
    bool have = false;
    while (d < dropped.size() || w < trace.writes.size()) {
      DroppedRange change;
      if (w == trace.writes.size() || (d < dropped.size() && dropped[d].first <= trace.writes[w])) {
        change = dropped[d++];
      } else {
        change = {trace.writes[w], trace.writes[w] + 1};
        ++w;
      }
      if (have && change.first <= open.last + std::uint64_t{1}) {
        open.last = std::max(open.last, change.last);
        continue;
      }
      if (have) {
        const std::uint32_t first = now(open.first);
        windows.push_back({first > kLitterAhead ? first - kLitterAhead : 0, now(open.last + 1)});
      }
      open = change;
      have = true;
    }
    if (have) {
      const std::uint32_t first = now(open.first);
      windows.push_back({first > kLitterAhead ? first - kLitterAhead : 0, now(open.last + 1)});
    }
  }
  // The comments and scripts of the traced scan, as new positions whose
  // step it took inside them.
  std::vector<DroppedRange> regions;
  regions.reserve(trace.regions.size());
  {
    NewPositions now(dropped);
    for (const LitterTrace::Region& region : trace.regions) {
      const std::uint32_t open = now(region.open);
      regions.push_back({open + 1, now(region.last)});
    }
  }
  // Whether, before the step at `p`, the traced scan was outside comments
  // and scripts with no '>' of a comment between the last '<' or '>' and `p`
  // (a '>' inside a comment may have gone): then, wherever this scan is
  // outside them too, both hold the same state. Asked at positions that
  // never decrease.
  std::size_t next_region = 0;  // the first region past the last position asked
  const auto in_step = [&](std::uint32_t p) {
    while (next_region < regions.size() && regions[next_region].first <= p) ++next_region;
    return next_region == 0 || p > regions[next_region - 1].last + std::uint64_t{2};
  };

  LitterScan<true> scan(text, length, nullptr, nullptr);
  std::uint32_t pos = 0;  // the scan holds the state before this step
  for (const DroppedRange& window : windows) {
    if (window.last < pos) continue;  // already taken
    if (window.first > pos && in_step(window.first)) {
      // The state there: in a tag when the last '<' or '>' before it is '<'.
      const std::uint32_t mark = LastTagMark(text, pos, window.first);
      if (mark != kNoPosition) {
        scan.Resync(text[mark] == '<');
        pos = window.first;
      }
    }
    std::uint32_t after = window.last;
    for (;;) {
      const std::uint32_t p = scan.Run(pos, after);
      if (p == kNoPosition) return false;
      pos = p;
      if (p >= length) return true;
      if (in_step(p)) break;
      after = p;
    }
  }
  return true;
}

}  // namespace wp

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
  std::uint32_t last_apostrophe = kNoPosition;  // read only while the count is odd
  bool in_double_quotes = false;
};

// Whether the literal starts at `i`: one comparison where it fits in the
// view, the bounded matcher near the end.
template <std::size_t kSize>
bool StartsAt(ByteView text, std::uint32_t i, const char (&literal)[kSize]) {
  if (std::uint64_t{i} + kSize - 1 <= text.size)
    return std::memcmp(text.data + i, literal, kSize - 1) == 0;
  return MatchExactAt(text, i, literal);
}

// Whether a separator run that a ';' starts ends at once, with nothing to
// cut, at the byte after it.
bool EndsRunAtOnce(std::uint8_t next) {
  return next != ';' && !IsBlankBeforeTagEnd(next) && next != '<' && next != '>';
}

// Bit k set where an odd number of the bits 0 to k of `bits` are set.
std::uint64_t PrefixParity(std::uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

// A parity mask whose count starts again after each of `closes`: where the
// mask is set at one, the bits from there on flip.
std::uint64_t RestartAtCloses(std::uint64_t parity, std::uint64_t closes) {
  for (std::uint64_t odd = parity & closes; odd != 0; odd = parity & closes)
    parity ^= BitsFrom(static_cast<std::uint64_t>(std::countr_zero(odd)));
  return parity;
}

// The tag litter steps from `i` on, outside comments and scripts with no
// separator run open, sixty-four bytes a round from the block masks: '<' and
// '>' only move in and out of tags, the quotes of a tag are counted by the
// parity of their masks, and the cuts at a '>' are taken in order. Returns
// the first byte whose step may do more, for the byte steps to take: a '<'
// that opens a script or a comment, or a ';' in a tag that a byte of a run
// follows (the quotes then tell whether a run starts). The size when none.
std::uint32_t SkipPlainTagSteps(ByteView text, std::uint32_t i, bool& in_tag, TagQuotes& quotes,
                                CutList& cuts) {
  const std::uint32_t size = text.size;
  bool line_feed_before = text.before(i) == '\n';
  while (i < size) {
    const ByteMasks64 block(text, i);
    const std::uint64_t valid = BitsBelow(size - i);
    const std::uint64_t opens = block.Equal('<');
    const std::uint64_t closes = block.Equal('>') & valid;
    const std::uint64_t marks = opens | closes;
    // The bytes whose last '<' or '>' before is a '<' (a '<' before the
    // block counts when in a tag): a one added right after each '<' to the
    // bytes that are no mark carries up to the next mark, and the bits that
    // change are those bytes.
    // A carry out of the top bit, or a '<' there, leaves the scan in a tag
    // after the block.
    const std::uint64_t others = ~marks;
    const std::uint64_t sum = others + ((opens << 1) | std::uint64_t{in_tag});
    const std::uint64_t in_tags = sum ^ others;
    const bool in_tag_after = sum < others || (opens >> 63) != 0;

    // The first byte the byte steps must take: '<' before "script>" or
    // "!--" (the byte after the block's last '<' is read from the text), or
    // a ';' in a tag before a byte of a run.
    std::uint64_t stop = 0;
    for (std::uint64_t m = opens & (block.EqualAny('s', '!') >> 1 | std::uint64_t{1} << 63) & valid;
         m != 0; m &= m - 1) {
      const std::uint32_t at = i + static_cast<std::uint32_t>(std::countr_zero(m));
      if (StartsAt(text, at + 1, "script>") || StartsAt(text, at + 1, "!--")) {
        stop = m & -m;
        break;
      }
    }
    for (std::uint64_t m = block.Equal(';') & in_tags & valid & (stop - 1); m != 0; m &= m - 1) {
      const std::uint32_t at = i + static_cast<std::uint32_t>(std::countr_zero(m));
      if (!EndsRunAtOnce(text.at(std::uint64_t{at} + 1))) {
        stop = m & -m;
        break;
      }
    }
    const std::uint64_t here = valid & (stop - 1);  // all of them when no stop

    const std::uint64_t apostrophes = block.Equal('\'') & in_tags & here;
    std::uint64_t odd =
        PrefixParity(apostrophes) ^ (quotes.odd_apostrophes ? ~std::uint64_t{0} : 0);
    // '>' after a '\n' (the one before the block too), then '\r' read at each.
    const std::uint64_t line_feeds = block.Equal('\n');
    const std::uint64_t after_line_feed =
        closes & here & (line_feeds << 1 | std::uint64_t{line_feed_before});
    for (std::uint64_t events = (odd & closes & here) | after_line_feed; events != 0;) {
      const auto bit = static_cast<std::uint32_t>(std::countr_zero(events));
      const std::uint64_t one = std::uint64_t{1} << bit;
      if (odd & one) {
        // An apostrophe left alone in the tag is the closing one of a value
        // whose declarations all went.
        const std::uint64_t before = apostrophes & (one - 1);
        const std::uint32_t last =
            before != 0 ? i + 63 - static_cast<std::uint32_t>(std::countl_zero(before))
                        : quotes.last_apostrophe;
        if (last != kNoPosition) cuts.Add(last, last);
        odd ^= BitsFrom(bit);
      }
      const std::uint32_t at = i + bit;
      if ((after_line_feed & one) && at >= 2 && text.data[at - 2] == '\r') cuts.Add(at - 2, at - 1);
      events = ((odd & closes & here) | after_line_feed) & BitsFrom(bit + 1);
    }
    const std::uint64_t doubles = block.Equal('"') & in_tags & here;
    std::uint64_t in_double = 0;
    if (doubles != 0 || quotes.in_double_quotes) {
      in_double = RestartAtCloses(
          PrefixParity(doubles) ^ (quotes.in_double_quotes ? ~std::uint64_t{0} : 0), closes & here);
    }
    if (apostrophes != 0)
      quotes.last_apostrophe = i + 63 - static_cast<std::uint32_t>(std::countl_zero(apostrophes));

    if (stop != 0) {
      const auto bit = static_cast<std::uint32_t>(std::countr_zero(stop));
      in_tag = (in_tags >> bit) & 1;
      quotes.odd_apostrophes = (odd >> bit) & 1;
      quotes.in_double_quotes = (in_double >> bit) & 1;
      return i + bit;
    }
    // The state after the block; after the last one, none is read.
    if (size - i <= 64) break;
    in_tag = in_tag_after;
    quotes.odd_apostrophes = odd >> 63;
    quotes.in_double_quotes = in_double >> 63;
    line_feed_before = line_feeds >> 63;
    i += 64;
  }
  return size;
}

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
    if (run_first == kNoPosition && !in_script && !in_comment) {
      i = SkipPlainTagSteps(text, i, in_tag, quotes, cuts);
      if (i >= text.size) break;
    }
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
// first byte of ";'>", "style='" and a blank or ';', "span" and two blanks,
// " >" or CR LF '>' (which count only in tags), or a '<' that may open a
// comment or a script. '<' and '>' elsewhere only move in and out of tags,
// which the stops are told from the bytes they skip. More bytes may stop
// than need to ("span" is not read, nor the byte between ';' or CR and '>');
// only none may be missed.
bool IsTagStop(ByteView text, std::uint32_t i) {
  const std::uint8_t c = text.data[i];
  const auto at = [text, i](std::uint32_t k) { return text.at(std::uint64_t{i} + k); };
  switch (c) {
    case '<': return (at(1) == 's' && at(2) == 'c') || (at(1) == '!' && at(2) == '-');
    case ';':
    case '\r': return at(2) == '>';
    case ' ': return at(1) == '>';
    case 's':
      return (at(6) == '\'' && (at(7) == ' ' || at(7) == ';')) ||
             ((at(4) == ' ' || at(4) == '\r') && (at(5) == ' ' || at(5) == '\n'));
    default: return false;
  }
}

// Kept inline in both scans of the litter: it runs at every stop.
#if defined(__GNUC__) || defined(__clang__)
#define WP_TAG_STOPS_INLINE inline __attribute__((always_inline))
#else
#define WP_TAG_STOPS_INLINE inline
#endif

// The stops of the scan outside comments and scripts (IsTagStop), a block of
// kBlock bytes (16 or 32) a test: a full scan takes large blocks, a check the
// few bytes around a change. The masks of the block tested last are kept,
// since stops come a few bytes apart; whether the scan is in a tag is carried
// over the bytes skipped (the last '<' or '>' before a stop tells it).
template <std::uint32_t kBlock>
class TagStops {
 public:
  // Every byte from `stop_from` on stops too: a check returns at its first
  // stop past the changes it was asked about.
  TagStops(ByteView text, std::uint32_t stop_from) : text_(text), stop_from_(stop_from) {}

  // The first stop at or after `i` that is in a tag or at a '<', or the
  // size. `in_tag` goes from the state before the step at `i` to the state
  // before the step at the stop; the scan is in a tag wherever the last '<'
  // or '>' before is a '<'.
  WP_TAG_STOPS_INLINE std::uint32_t Next(std::uint32_t i, bool& in_tag) {
    const std::uint32_t size = text_.size;
#ifdef WP_BYTE_SEARCH_SSE2
    if (i >= base_ && i < base_ + kBlock && loaded_) {
      const std::uint64_t stops = stops_ & BitsFrom(i - base_);
      if (stops != 0) return Found(stops, in_tag);
      in_tag = in_tag_after_;
      i = base_ + kBlock;
    }
    // A block reads seven bytes past its end.
    while (i < size && size - i >= kBlock + 7) {
      Load(i, in_tag);
      if (stops_ != 0) return Found(stops_, in_tag);
      in_tag = in_tag_after_;
      i += kBlock;
    }
    loaded_ = false;
#endif
    for (; i < size; ++i) {
      if (i >= stop_from_ || (IsTagStop(text_, i) && (in_tag || text_.data[i] == '<'))) return i;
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
  // The pattern stops and the '<' of the sixteen bytes at `at`, and the
  // '<' and '>' among them.
  struct Sixteen {
    unsigned stops;
    unsigned openers;
    unsigned opens;
    unsigned marks;
  };
  static Sixteen LoadSixteen(const std::uint8_t* at) {
    const auto eq = [](__m128i v, char b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(b)); };
    const auto load = [at](int k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
    };
    const __m128i v = load(0);
    const __m128i w = load(1);
    const __m128i x = load(2);
    const __m128i lt = eq(v, '<');
    const __m128i opener = _mm_and_si128(lt, _mm_or_si128(_mm_and_si128(eq(w, 's'), eq(x, 'c')),
                                                          _mm_and_si128(eq(w, '!'), eq(x, '-'))));
    __m128i hit = _mm_and_si128(eq(v, ' '), eq(w, '>'));
    hit = _mm_or_si128(hit, _mm_and_si128(_mm_or_si128(eq(v, ';'), eq(v, '\r')), eq(x, '>')));
    const __m128i fourth = load(4);
    const __m128i fifth = load(5);
    const __m128i sixth = load(6);
    const __m128i seventh = load(7);
    // A byte that, with some bits set, equals a pair's union is one of the
    // pair or a rarer byte whose bits it holds: one test for the two.
    const auto either = [eq](__m128i bytes, int union_of_pair) {
      const auto u = static_cast<char>(union_of_pair);
      return eq(_mm_or_si128(bytes, _mm_set1_epi8(u)), u);
    };
    const __m128i style = _mm_and_si128(eq(sixth, '\''), either(seventh, ' ' | ';'));
    const __m128i span = _mm_and_si128(either(fourth, ' ' | '\r'), either(fifth, ' ' | '\n'));
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, 's'), _mm_or_si128(style, span)));
    return {static_cast<unsigned>(_mm_movemask_epi8(hit)),
            static_cast<unsigned>(_mm_movemask_epi8(opener)),
            static_cast<unsigned>(_mm_movemask_epi8(lt)),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(lt, eq(v, '>'))))};
  }

  // The block at `i`, where the scan is in a tag before the step at `i` when
  // `in_tag`.
  void Load(std::uint32_t i, bool in_tag) {
    static_assert(kBlock == 16 || kBlock == 32);
    const Sixteen low = LoadSixteen(text_.data + i);
    std::uint64_t opens = low.opens;
    std::uint64_t marks = low.marks;
    std::uint64_t patterns = low.stops;
    std::uint64_t openers = low.openers;
    if constexpr (kBlock == 32) {
      const Sixteen high = LoadSixteen(text_.data + i + 16);
      opens |= std::uint64_t{high.opens} << 16;
      marks |= std::uint64_t{high.marks} << 16;
      patterns |= std::uint64_t{high.stops} << 16;
      openers |= std::uint64_t{high.openers} << 16;
    }
    // The bytes whose last mark before is a '<' (a '<' before the block
    // counts when `in_tag`): adding a one right after each '<' to the bytes
    // that are no mark carries it up to the next mark, and the bits that
    // change are those bytes. Bit kBlock stands for the byte after the block.
    const std::uint64_t others = ~marks & BitsBelow(kBlock + 1);
    const std::uint64_t changed = (others + ((opens << 1) | std::uint64_t{in_tag})) ^ others;
    in_tags_ = changed & BitsBelow(kBlock);
    in_tag_after_ = (changed >> kBlock) & 1;
    stops_ = openers | (patterns & in_tags_);
    if (stop_from_ < std::uint64_t{i} + kBlock)
      stops_ |=
          (stop_from_ <= i ? ~std::uint64_t{0} : BitsFrom(stop_from_ - i)) & BitsBelow(kBlock);
    base_ = i;
    loaded_ = true;
  }

  // The first of `stops` (some kept, from the current byte on), and whether
  // the scan is in a tag before it.
  std::uint32_t Found(std::uint64_t stops, bool& in_tag) const {
    const auto bit = static_cast<std::uint32_t>(std::countr_zero(stops));
    in_tag = (in_tags_ >> bit) & 1u;
    return base_ + bit;
  }

  std::uint32_t base_ = 0;
  bool loaded_ = false;
  std::uint64_t in_tags_ = 0;
  bool in_tag_after_ = false;
  std::uint64_t stops_ = 0;
#endif
  ByteView text_;
  std::uint32_t stop_from_;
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

  TagStops<kCheck ? 16 : 32> stops(text, kCheck ? after + 1 : kNoPosition);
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
      // Not in step before the end of the comment or script the traced scan
      // was in (the last one that opened before `p`).
      after = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(regions[next_region - 1].last + std::uint64_t{2}, length));
    }
  }
  return true;
}

}  // namespace wp

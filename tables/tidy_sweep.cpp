// Tidies the litter that removing attributes and style properties leaves:
// spaces before '>' and doubled spaces in tags, empty style attributes, stray
// semicolons and trailing white space in style values, lines broken inside
// data cell tags, doubled semicolons in style-sheet rules and blank lines.
//
// One removal can make another possible (an empty style attribute leaves two
// spaces behind), so the text is swept again until a sweep removes nothing.
// Every test in a sweep looks at the text as it stood when the sweep began.
//
// TidySweepOnce is one sweep in its plain form, byte by byte. The sweeps of
// the pass (MarkTidyRemovals, RemoveTidyLitter) remove the same bytes with
// less work: the first reads the text in place and passes over the bytes its
// state does not react to, found 64 at a time (ScanInPlace), and over the
// tags of a window in which nothing can be removed (PassToLastTag); each
// later one looks again only where the sweep before removed something
// (SweepChanges).
#include "tables/tidy_sweep.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"

namespace wp {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// How far the rules look around a byte: the pattern "style=''" reaches seven
// bytes past it, the tests for "-->" and a CR LF after ':' two bytes before.
constexpr std::uint32_t kLookAhead = 8;
constexpr std::uint32_t kLookBehind = 2;

enum Remembered : std::uint8_t { kNothing, kLineBreak, kSemicolon };

/*** Scan state ***/

struct TidyState {
  bool in_tag = false;
  bool in_comment = false;
  bool in_style_attribute = false;
  bool in_apostrophes = false;
  bool in_double_quotes = false;
  bool in_cell_tag = false;
  bool joining = false;  // in a cell tag, after a removed line break
  bool in_style_block = false;
  bool in_rule = false;  // between '{' and '}' of a style rule
  Remembered remembered = kNothing;
  std::uint32_t remembered_at = 0;  // the last line break or ';' that a later one may remove

  std::uint16_t Packed() const {
    return static_cast<std::uint16_t>(in_tag | in_comment << 1 | in_style_attribute << 2 |
                                      in_apostrophes << 3 | in_double_quotes << 4 |
                                      in_cell_tag << 5 | joining << 6 | in_style_block << 7 |
                                      in_rule << 8 | remembered << 9);
  }
  static TidyState Unpack(std::uint16_t bits, std::uint32_t at) {
    TidyState s;
    s.in_tag = bits & 1;
    s.in_comment = bits >> 1 & 1;
    s.in_style_attribute = bits >> 2 & 1;
    s.in_apostrophes = bits >> 3 & 1;
    s.in_double_quotes = bits >> 4 & 1;
    s.in_cell_tag = bits >> 5 & 1;
    s.joining = bits >> 6 & 1;
    s.in_style_block = bits >> 7 & 1;
    s.in_rule = bits >> 8 & 1;
    s.remembered = static_cast<Remembered>(bits >> 9 & 3);
    s.remembered_at = at;
    return s;
  }
};

// One byte of the current text as the rules see it.
struct ByteAt {
  ByteView view;        // view.at(index) is the byte; beyond the text it reads 0
  std::uint32_t index;  // with kLookBehind bytes before it and kLookAhead after in view
  std::uint32_t pos;    // where the byte stands in the marks
  std::uint32_t prev;   // where the byte before it stands, or kNone
  bool two_before;      // at least two bytes stand before it

  std::uint8_t at(int offset) const { return view.at(std::uint64_t{index} + offset); }
  std::uint8_t before() const { return view.before(index); }
};

/*** The rules ***/

// Applies the rules byte by byte. `Drops` records each removed byte once
// (Add is false when it was removed already); `Next` gives the position of
// the byte after a position in the current text (ranges are removed along it).
template <class Drops, class Next>
class TidyRules {
 public:
  TidyRules(Drops& drops, std::vector<std::uint32_t>& dropped, Next next)
      : drops_(drops), dropped_(dropped), next_(next) {}

  TidyState state;

  // Removes the byte at pos (nothing for kNone), once.
  void Drop(std::uint32_t pos) {
    if (pos == kNone || !drops_.Add(pos)) return;
    dropped_.push_back(pos);
  }

  void Byte(const ByteAt& c) {
    Apply(c);
    // Only blank bytes (and, inside a rule, semicolons) may stand between a
    // remembered line break or semicolon and the one that removes it.
    const std::uint8_t b = c.at(0);
    if (!IsSpaceTabCrLf(b) && !(state.in_rule && b == ';')) state.remembered = kNothing;
    if (state.remembered == kNothing) state.remembered_at = 0;
  }

 private:
  // Drops the bytes from `first` up to, not including, `stop`.
  void DropUpTo(std::uint32_t first, std::uint32_t stop) {
    for (std::uint32_t x = first; x != kNone && x < stop; x = next_(x)) Drop(x);
  }

  void Apply(const ByteAt& c) {
    TidyState& s = state;
    const std::uint8_t b = c.at(0);
    if (b == '<' && !s.in_comment) {
      s.in_tag = true;
      if (MatchNoCaseAt(c.view, c.index, "<!--")) {
        s.in_comment = true;
        CommentByte(c);
        return;
      }
      s.in_apostrophes = s.in_double_quotes = s.in_style_attribute = false;
      TagByte(c);
      return;
    }
    if (b == '>' && s.in_tag) {
      if (!s.in_comment) {
        if (c.before() == ' ') Drop(c.prev);
        s.in_tag = s.in_cell_tag = false;
        LineStep(c);
      } else if (c.two_before && MatchNoCaseAt(c.view, c.index - 2, "-->")) {
        s.in_comment = s.in_tag = s.in_cell_tag = s.in_rule = false;
        LineStep(c);
      } else {
        CommentByte(c);
      }
      return;
    }
    if (s.in_comment) {
      CommentByte(c);
    } else if (s.in_tag) {
      TagByte(c);
    } else {
      LineStep(c);
    }
  }

  void TagByte(const ByteAt& c) {
    TidyState& s = state;
    const std::uint8_t b = c.at(0);
    const std::uint8_t before = c.before();
    if (s.in_style_attribute) {
      if (b == '"') {
        s.in_double_quotes = !s.in_double_quotes;
      } else if (b == '\'') {
        if (s.in_apostrophes) {
          // The closing apostrophe: no separator or blank may stand before it.
          if (before == ';' || IsSpaceTabCrLf(before)) Drop(c.prev);
          s.in_style_attribute = false;
        }
        s.in_apostrophes = !s.in_apostrophes;
      } else if (b == ';') {
        if (before == '\'') Drop(c.pos);
        if (before == ';') Drop(c.prev);
      }
    } else if (MatchAttributeAt(c.view, c.index, "style")) {
      s.in_style_attribute = true;
      s.in_apostrophes = s.in_double_quotes = false;
      if (MatchNoCaseAt(c.view, c.index, "style=''")) {
        std::uint32_t x = c.pos;
        for (int k = 0; k < 8; ++k, x = next_(x)) Drop(x);
      }
    } else {
      if (b == '"') {
        s.in_double_quotes = !s.in_double_quotes;
      } else if (b == '\'') {
        s.in_apostrophes = !s.in_apostrophes;
      } else if (b == ' ' && before == ' ' && c.two_before && !s.in_apostrophes &&
                 !s.in_double_quotes) {
        Drop(c.prev);
      }
    }

    // Data cell tags: Word breaks long ones after a colon or a blank; join the
    // lines and drop the indentation of the next one.
    if (!s.in_cell_tag) {
      if (MatchTagNameAt(c.view, c.index, "<td")) {
        s.in_cell_tag = true;
        s.joining = false;
      }
    } else if (s.joining) {
      if (IsSpaceTabCrLf(b)) {
        Drop(c.pos);
      } else {
        s.joining = false;
      }
    } else if (b == '\n' && before == '\r' && c.two_before) {
      const std::uint8_t two_before = c.at(-2);
      if (two_before == ':' || IsSpaceTabCrLf(two_before)) {
        Drop(c.prev);
        Drop(c.pos);
        s.joining = true;
      }
    }

    if (!s.in_style_block) {
      if (MatchTagNameAt(c.view, c.index, "<style")) s.in_style_block = true;
    } else if (MatchTagNameAt(c.view, c.index, "</style")) {
      s.in_style_block = false;
    }
    LineStep(c);
  }

  // Bytes inside a comment matter only for the rules of a style block, which
  // Word writes inside one.
  void CommentByte(const ByteAt& c) {
    TidyState& s = state;
    if (!s.in_style_block) return;
    const std::uint8_t b = c.at(0);
    if (!s.in_rule) {
      if (b == '{') s.in_rule = true;
      return;
    }
    if (b == '}') {
      s.in_rule = false;
    } else if (b == ';') {
      if (s.remembered == kSemicolon) {
        DropUpTo(s.remembered_at, c.pos);
        s.remembered = kNothing;
      } else if (s.remembered == kNothing) {
        s.remembered = kSemicolon;
        s.remembered_at = c.pos;
      }
    }
  }

  // Blank lines: a CR LF after a remembered CR LF (with only blanks between)
  // drops everything from the remembered CR to this CR.
  void LineStep(const ByteAt& c) {
    TidyState& s = state;
    if (!c.two_before || c.at(0) != '\n' || c.before() != '\r') return;
    if (s.remembered == kLineBreak) {
      DropUpTo(s.remembered_at, c.prev);
      s.remembered = kNothing;
    } else {
      s.remembered = kLineBreak;
      s.remembered_at = c.prev;
    }
  }

  Drops& drops_;
  std::vector<std::uint32_t>& dropped_;
  Next next_;
};

auto NextInPlace = [](std::uint32_t pos) { return pos + 1; };

/*** Where the removed bytes are kept ***/

// The marks of the caller: '1' for a removed byte.
class MarkDrops {
 public:
  explicit MarkDrops(Buffer& marks) : marks_(marks) {}
  bool Add(std::uint32_t pos) {
    if (marks_[pos] == kDrop) return false;
    marks_[pos] = kDrop;
    return true;
  }

 private:
  Buffer& marks_;
};

// One bit a byte, in zero-filled memory that is touched only around
// removed bytes.
class DropBits {
 public:
  explicit DropBits(std::uint32_t size) : words_((std::uint64_t{size} + 63) / 64 * 8) {
    if (!words_) throw std::bad_alloc();
  }
  bool Add(std::uint32_t pos) {
    const std::uint64_t word = Word(pos >> 6), bit = std::uint64_t{1} << (pos & 63);
    if ((word & bit) != 0) return false;
    SetWord(pos >> 6, word | bit);
    if (count_ == 0 || pos < first_) first_ = pos;
    if (count_ == 0 || pos > last_) last_ = pos;
    ++count_;
    return true;
  }
  std::uint64_t count() const { return count_; }
  // The lowest and highest removed positions, when count() > 0.
  std::uint32_t first() const { return first_; }
  std::uint32_t last() const { return last_; }
  std::size_t words() const { return words_.size() / 8; }
  std::uint64_t Word(std::size_t w) const {
    std::uint64_t word;
    std::memcpy(&word, words_.data() + w * 8, sizeof word);
    return word;
  }

 private:
  void SetWord(std::size_t w, std::uint64_t word) {
    std::memcpy(words_.data() + w * 8, &word, sizeof word);
  }
  Buffer words_;
  std::uint64_t count_ = 0;
  std::uint32_t first_ = 0;
  std::uint32_t last_ = 0;
};

// Rules run again over text already swept, only to learn their states.
struct NoDrops {
  bool Add(std::uint32_t) { return false; }
};

/*** Passing over bytes no rule reacts to ***/

// The kinds of scan state, by the bytes that can change the state or remove
// anything in it. Every other byte leaves the state as it was, so a scan may
// pass over it. Each kind but kEveryByte has a twin (the next value) for
// while a line break or ';' is remembered: then any byte but a blank reacts,
// as it forgets what was remembered.
enum Mode : std::uint8_t {
  kEveryByte,
  kText,
  kTextRemembering,
  kComment,
  kCommentRemembering,
  kStyleComment,
  kStyleCommentRemembering,
  kRule,
  kRuleRemembering,
  kTag,
  kTagRemembering,
  kStyleValue,
  kStyleValueRemembering,
  kModes
};

struct Reaction {
  const char* always = "";   // these bytes
  bool not_blank = false;    // any byte but a space, TAB, CR or LF
  bool after_blank = false;  // a space, 's' or 'S' after a space, TAB, CR or LF
};

constexpr Reaction ReactionOf(int mode) {
  Reaction r;
  switch ((mode - 1) / 2) {
    case 0: r.always = "<\n"; break;  // text: a tag opens, a line ends
    case 1: r.always = ">"; break;    // a comment may close
    case 2: r.always = ">{"; break;   // and in a style block a rule open
    case 3: r.always = ">};"; break;  // or, in a rule, close or hold ';'
    case 4:                           // a tag: quotes, its end, a new tag, a line end,
      r.always = "<>\"'\n";           // a doubled space, a style attribute
      r.after_blank = true;
      break;
    case 5: r.always = "<>\"';\n"; break;  // a style value: its quotes and separators
  }
  r.not_blank = mode % 2 == 0;
  return r;
}

// react: 1 when the byte reacts, 2 when it reacts after a space, TAB, CR or
// LF. after: for the byte before, 1 | 2 when it is one of those, else 1; so
// a byte reacts when react[byte] & after[byte before] is not 0.
struct ModeTables {
  std::uint8_t react[kModes][256];
  std::uint8_t after[256];
};

constexpr ModeTables MakeModeTables() {
  ModeTables t{};
  for (int b = 0; b < 256; ++b) {
    t.react[kEveryByte][b] = 1;
    t.after[b] = IsSpaceTabCrLf(static_cast<std::uint8_t>(b)) ? 3 : 1;
  }
  for (int mode = kText; mode < kModes; ++mode) {
    const Reaction r = ReactionOf(mode);
    if (r.after_blank)
      for (const std::uint8_t b : {std::uint8_t{' '}, std::uint8_t{'s'}, std::uint8_t{'S'}})
        t.react[mode][b] = 2;
    for (int b = 0; b < 256; ++b) {
      if (r.not_blank && !IsSpaceTabCrLf(static_cast<std::uint8_t>(b))) t.react[mode][b] = 1;
    }
    for (const char* b = r.always; *b != 0; ++b) t.react[mode][static_cast<std::uint8_t>(*b)] = 1;
  }
  return t;
}

constexpr ModeTables kModeTables = MakeModeTables();

// The kind of a state, following the branches of TidyRules::Apply. States
// the rules never reach (a comment outside a tag, a rule outside a comment)
// and the joining of cell lines, which removes blanks, look at every byte.
Mode ModeOf(const TidyState& s) {
  Mode mode;
  if (s.in_comment) {
    if (!s.in_tag) return kEveryByte;
    if (!s.in_style_block) {
      mode = kComment;
    } else {
      mode = s.in_rule ? kRule : kStyleComment;
    }
  } else if (s.in_rule) {
    return kEveryByte;
  } else if (s.in_tag) {
    if (s.in_cell_tag && s.joining) return kEveryByte;
    mode = s.in_style_attribute ? kStyleValue : kTag;
  } else {
    mode = kText;
  }
  return s.remembered != kNothing ? static_cast<Mode>(mode + 1) : mode;
}

// The bytes that react, 64 at a time: for each mode, bit k of react[mode]
// says whether the byte at base + k reacts in that mode.
struct Reacting {
  std::uint64_t base = 0;
  std::uint64_t react[kModes] = {};
  // The comment kinds are rarer: their masks are made when first asked for.
  bool comments_known = false;
  std::uint64_t not_blank = 0;
  std::uint64_t line_feeds = 0;
  // For PassToLastTag, in a window made sixteen bytes at a time (`bytewise`
  // false): the semicolons, the spaces and the letters 's' and 'S', and the
  // line feeds the first sweep passes over.
  bool bytewise = true;
  std::uint64_t semicolons = 0, space_or_s = 0, quiet = 0;
};

constexpr bool IsCommentMode(Mode mode) {
  return mode >= kComment && mode <= kRuleRemembering;
}

// The masks for the bytes from `base` on, one by one with the tables (at
// most 64, and stopping at the end of the text). Needs 0 < base.
void FillReactingByByte(ByteView text, std::uint64_t base, Reacting& r) {
  r = Reacting{};
  r.base = base;
  r.comments_known = true;
  for (std::uint64_t k = 0; k < 64 && base + k < text.size; ++k) {
    const std::uint8_t b = text.data[base + k], before = text.data[base + k - 1];
    if (b == '\n') r.line_feeds |= std::uint64_t{1} << k;
    for (int mode = 0; mode < kModes; ++mode) {
      if ((kModeTables.react[mode][b] & kModeTables.after[before]) != 0) {
        r.react[mode] |= std::uint64_t{1} << k;
      }
    }
  }
}

#ifdef WP_BYTE_SEARCH_SSE2
std::uint64_t Bits(__m128i v, int shift) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << shift;
}

// The same, sixteen bytes at a time, from the bytes of each Reaction; all
// but the comment kinds. Needs 0 < base.
void FillReacting(ByteView text, std::uint64_t base, Reacting& r) {
  if (base + 64 > text.size) {
    FillReactingByByte(text, base, r);
    return;
  }
  const std::uint8_t* const bytes = text.data + base;
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"'),
                apostrophe = _mm_set1_epi8('\''), semicolon = _mm_set1_epi8(';'),
                space = _mm_set1_epi8(' '), four = _mm_set1_epi8(4), cr = _mm_set1_epi8('\r'),
                lf = _mm_set1_epi8('\n'), lower = _mm_set1_epi8(0x20), small_s = _mm_set1_epi8('s');
  // The bytes a tag adds to those of the text, and ';'.
  std::uint64_t text_mask = 0, tag_marks = 0, semicolons = 0, blank = 0, space_or_s = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    const __m128i is_lf = _mm_cmpeq_epi8(v, lf), is_space = _mm_cmpeq_epi8(v, space);
    const int shift = 16 * k;
    text_mask |= Bits(_mm_or_si128(_mm_cmpeq_epi8(v, lt), is_lf), shift);
    tag_marks |=
        Bits(_mm_or_si128(_mm_cmpeq_epi8(v, gt),
                          _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, apostrophe))),
             shift);
    semicolons |= Bits(_mm_cmpeq_epi8(v, semicolon), shift);
    // Only TAB and CR become CR with bit 2 set.
    blank |=
        Bits(_mm_or_si128(_mm_or_si128(is_space, is_lf), _mm_cmpeq_epi8(_mm_or_si128(v, four), cr)),
             shift);
    // Only 's' and 'S' become 's' with bit 5 set.
    space_or_s |=
        Bits(_mm_or_si128(is_space, _mm_cmpeq_epi8(_mm_or_si128(v, lower), small_s)), shift);
  }
  const std::uint64_t after_blank = blank << 1 | (IsSpaceTabCrLf(bytes[-1]) ? 1 : 0);
  const std::uint64_t value = text_mask | tag_marks | semicolons;
  const std::uint64_t tag = text_mask | tag_marks | (space_or_s & after_blank);
  r.base = base;
  r.comments_known = false;
  r.not_blank = ~blank;
  r.line_feeds = text_mask & blank;  // '<' is not blank
  r.bytewise = false;
  r.semicolons = semicolons;
  r.space_or_s = space_or_s;
  r.react[kEveryByte] = ~std::uint64_t{0};
  r.react[kText] = text_mask;
  r.react[kTextRemembering] = text_mask | r.not_blank;
  r.react[kTag] = tag;
  r.react[kTagRemembering] = tag | r.not_blank;
  r.react[kStyleValue] = value;
  r.react[kStyleValueRemembering] = value | r.not_blank;
}

// The comment kinds of a window FillReacting made sixteen bytes at a time.
void FillCommentReacting(ByteView text, Reacting& r) {
  const std::uint8_t* const bytes = text.data + r.base;
  const __m128i gt = _mm_set1_epi8('>'), semicolon = _mm_set1_epi8(';'), open = _mm_set1_epi8('{'),
                close = _mm_set1_epi8('}');
  std::uint64_t comment = 0, style_comment = 0, rule = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    const __m128i is_gt = _mm_cmpeq_epi8(v, gt);
    const int shift = 16 * k;
    comment |= Bits(is_gt, shift);
    style_comment |= Bits(_mm_or_si128(is_gt, _mm_cmpeq_epi8(v, open)), shift);
    rule |= Bits(
        _mm_or_si128(_mm_or_si128(is_gt, _mm_cmpeq_epi8(v, semicolon)), _mm_cmpeq_epi8(v, close)),
        shift);
  }
  r.comments_known = true;
  r.react[kComment] = comment;
  r.react[kCommentRemembering] = comment | r.not_blank;
  r.react[kStyleComment] = style_comment;
  r.react[kStyleCommentRemembering] = style_comment | r.not_blank;
  r.react[kRule] = rule;
  r.react[kRuleRemembering] = rule | r.not_blank;
}
#else
void FillReacting(ByteView text, std::uint64_t base, Reacting& r) {
  FillReactingByByte(text, base, r);
}
void FillCommentReacting(ByteView, Reacting&) {}
#endif

// The bytes that may follow a tag name.
constexpr bool IsTagNameEnd(std::uint8_t b) {
  return b == ' ' || b == '>' || b == '\t' || b == '\r' || b == '\n';
}

constexpr bool IsRemembering(Mode mode) {
  return mode != kEveryByte && mode % 2 == 0;
}
// The same mode with nothing remembered.
constexpr Mode Plain(Mode mode) {
  return IsRemembering(mode) ? static_cast<Mode>(mode - 1) : mode;
}

void Forget(TidyState& s) {
  s.remembered = kNothing;
  s.remembered_at = 0;
}

// Kept inline in the scan in place: they run at every stop, or window.
#if defined(__GNUC__) || defined(__clang__)
#define WP_TIDY_STOPS_INLINE inline __attribute__((always_inline))
#else
#define WP_TIDY_STOPS_INLINE inline
#endif

// The bytes a sweep in place meets most, each taken as TidyRules::Byte takes
// it in that mode. Returns the mode of the state after it, or kModes to leave
// the byte to TidyRules::Byte. Needs 0 < q.
template <class Rules>
WP_TIDY_STOPS_INLINE Mode QuickByte(Rules& rules, ByteView text, std::uint32_t q, Mode mode) {
  TidyState& s = rules.state;
  const std::uint8_t b = text.data[q], before = text.data[q - 1];
  switch (mode) {
    case kComment:
    case kCommentRemembering:
    case kStyleComment:
    case kStyleCommentRemembering:
    case kRule:
    case kRuleRemembering:
      if (b != '>') return kModes;
      Forget(s);
      if (q >= 2 && text.data[q - 2] == '-' && before == '-') {
        s.in_comment = s.in_tag = s.in_cell_tag = s.in_rule = false;
        return kText;
      }
      return Plain(mode);
    case kText:
    case kTextRemembering:
    case kTag:
    case kTagRemembering:
    case kStyleValue:
    case kStyleValueRemembering: break;
    default: return kModes;
  }
  // Not in a comment, so neither in a rule nor joining cell lines (those
  // states scan every byte).
  switch (b) {
    case '<': {
      // The matchers below fail at once unless the next byte starts them.
      const std::uint8_t next = Fold(text.at(std::uint64_t{q} + 1));
      if (next == '!' && MatchNoCaseAt(text, q, "<!--")) return kModes;
      s.in_tag = true;
      s.in_apostrophes = s.in_double_quotes = s.in_style_attribute = false;
      if (!s.in_cell_tag) {
        if (next == 't' && Fold(text.at(std::uint64_t{q} + 2)) == 'd' &&
            IsTagNameEnd(text.at(std::uint64_t{q} + 3))) {
          s.in_cell_tag = true;
          s.joining = false;
        }
      } else {
        s.joining = false;
      }
      if (!s.in_style_block) {
        if (next == 's' && MatchTagNameAt(text, q, "<style")) s.in_style_block = true;
      } else if (next == '/' && MatchTagNameAt(text, q, "</style")) {
        s.in_style_block = false;
      }
      Forget(s);
      return kTag;
    }
    case '\n':
      // In a data cell tag a line break may join lines; elsewhere only blank
      // lines count.
      if (Plain(mode) != kText && s.in_cell_tag) return kModes;
      if (q < 2 || before != '\r') return mode;
      if (s.remembered == kLineBreak) {
        for (std::uint32_t x = s.remembered_at; x < q - 1; ++x) rules.Drop(x);
        Forget(s);
        return Plain(mode);
      }
      s.remembered = kLineBreak;
      s.remembered_at = q - 1;
      return static_cast<Mode>(Plain(mode) + 1);
    case '>':
      if (Plain(mode) == kText) return kModes;
      if (before == ' ') rules.Drop(q - 1);
      s.in_tag = s.in_cell_tag = false;
      Forget(s);
      return kText;
    default: break;
  }
  if (mode == kText || mode == kTextRemembering) return kModes;
  const bool in_value = Plain(mode) == kStyleValue;
  switch (b) {
    case '"':
      s.in_double_quotes = !s.in_double_quotes;
      Forget(s);
      return Plain(mode);
    case '\'':
      Forget(s);
      if (in_value && s.in_apostrophes) {
        if (before == ';' || IsSpaceTabCrLf(before)) rules.Drop(q - 1);
        s.in_style_attribute = false;
        s.in_apostrophes = false;
        return kTag;
      }
      s.in_apostrophes = !s.in_apostrophes;
      return Plain(mode);
    case ';':
      if (!in_value) return kModes;
      if (before == '\'') rules.Drop(q);
      if (before == ';') rules.Drop(q - 1);
      Forget(s);
      return kStyleValue;
    case 's':
    case 'S': {
      if (in_value) return kModes;
      // "style" then '=': an attribute after the blank before it, unless the
      // value is empty ("style=''"), which the general rules remove.
      const std::uint64_t at = q;
      const bool style = Fold(text.at(at + 1)) == 't' && Fold(text.at(at + 2)) == 'y' &&
                         Fold(text.at(at + 3)) == 'l' && Fold(text.at(at + 4)) == 'e' &&
                         text.at(at + 5) == '=';
      if (style && text.at(at + 6) == '\'' && text.at(at + 7) == '\'') return kModes;
      Forget(s);
      if (style && IsSpaceTabCrLf(before)) {
        s.in_style_attribute = true;
        s.in_apostrophes = s.in_double_quotes = false;
        return kStyleValue;
      }
      return kTag;
    }
    case ' ':
      if (in_value) return kModes;
      if (before == ' ' && q >= 2 && !s.in_apostrophes && !s.in_double_quotes) rules.Drop(q - 1);
      return mode;
    default: return kModes;
  }
}

// The line feeds of a window that no rule needs to see in text outside tags
// with nothing remembered: the next byte that is not a space, TAB or CR lies
// in the window (within `inside`, its bits before the end of the scan) and
// is no line feed, so whatever line break the feed remembers is forgotten
// there, and the state after that byte is the same with or without it.
std::uint64_t QuietLineFeeds(const Reacting& r, std::uint64_t inside) {
  // The bytes a remembered line break reacts to: all but spaces, TABs, CRs.
  const std::uint64_t stops = r.react[kTextRemembering] & inside;
  std::uint64_t quiet = 0;
  for (std::uint64_t feeds = r.line_feeds & inside; feeds != 0; feeds &= feeds - 1) {
    const std::uint64_t after = stops & BitsFrom(std::countr_zero(feeds) + 1u);
    if (after != 0 && (r.line_feeds >> std::countr_zero(after) & 1) == 0) quiet |= feeds & -feeds;
  }
  return quiet;
}

// PassToLastTag is worth trying in a window with this many stops.
constexpr int kManyStops = 4;

// The parity of the set bits of `x` at or below each bit.
constexpr std::uint64_t PrefixParity(std::uint64_t x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

// Most windows of the markup Office writes hold nothing to remove. From the
// start of such a window up to its last '<', which sets the state of a tag
// anew, only three things of the state count at that '<': whether it is in
// a data cell tag, whether a style block or a comment has begun, and
// whether a line break is remembered (which the '<' forgets). A first sweep
// in text, a tag or a style value at the window's start (not in a style
// block) may therefore go on from that '<' when, before it, no '<' begins a
// comment or a style block, every '<' opens a tag that a '>' closes, no
// line feed can end a blank line or lies in a tag, and no byte can be
// removed: there is no space before '>', no doubled space in a tag, no ';'
// after an apostrophe or ';', no apostrophe after ';' or a blank, and no two
// apostrophes together (as in "style=''"). Sets whether the state is in a
// cell tag before that '<' and returns its index, or kNone to step the
// window as usual. Bytes of the state the rules no longer read there (the
// quotes, the joining of cell lines outside a cell tag) may keep older
// values.
template <class Rules>
WP_TIDY_STOPS_INLINE std::uint32_t PassToLastTag(Rules& rules, ByteView text, const Reacting& r,
                                                 std::uint64_t inside, Mode mode) {
  TidyState& s = rules.state;
  if (r.bytewise || mode == kEveryByte || IsCommentMode(mode) || s.in_style_block) return kNone;
  // Passing over a few stops costs more than stepping them.
  std::uint64_t stops = r.react[mode] & inside;
  for (int k = 1; k < kManyStops; ++k) stops &= stops - 1;
  if (stops == 0) return kNone;
  const std::uint64_t blanks = ~r.not_blank;
  const std::uint64_t opens = r.react[kText] & r.not_blank & inside;
  if (opens == 0) return kNone;
  const int last = 63 - std::countl_zero(opens);
  const std::uint64_t before_last = BitsBelow(static_cast<std::uint64_t>(last));
  // A line break remembered at the start must be forgotten (at a byte other
  // than a space, TAB or CR) before a line feed comes.
  if (IsRemembering(mode) &&
      (r.line_feeds >> std::countr_zero(r.react[kTextRemembering] & inside) & 1) != 0)
    return kNone;
  std::uint64_t closes = 0, apostrophes = 0, bangs = 0;
#ifdef WP_BYTE_SEARCH_SSE2
  for (int k = 0; k < 4; ++k) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + r.base + 16 * k));
    closes |= Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), 16 * k);
    apostrophes |= Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')), 16 * k);
    bangs |= Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('!')), 16 * k);
  }
#endif
  const std::uint8_t b = text.data[r.base - 1];  // the byte before the window
  const auto after = [](std::uint64_t mask, bool before) { return mask << 1 | (before ? 1 : 0); };
  const std::uint64_t spaces = r.space_or_s & blanks;
  const std::uint64_t removable =
      (closes & after(spaces, b == ' ')) |
      (r.semicolons & after(apostrophes | r.semicolons, b == '\'' || b == ';')) |
      (apostrophes & after(r.semicolons | blanks, b == ';' || IsSpaceTabCrLf(b))) |
      (apostrophes & after(apostrophes, b == '\'')) | (r.line_feeds & ~r.quiet);
  if ((removable & before_last) != 0) return kNone;
  // No comment and no style block begins.
  const std::uint8_t beyond = text.at(r.base + 64);
  const std::uint64_t next_bang = bangs >> 1 | (beyond == '!' ? std::uint64_t{1} << 63 : 0);
  for (std::uint64_t x = opens & next_bang & before_last; x != 0; x &= x - 1)
    if (MatchNoCaseAt(text, static_cast<std::uint32_t>(r.base) + std::countr_zero(x), "<!--"))
      return kNone;
  const std::uint64_t next_s =
      (r.space_or_s & r.not_blank) >> 1 | ((beyond | 0x20) == 's' ? std::uint64_t{1} << 63 : 0);
  for (std::uint64_t x = opens & next_s & before_last; x != 0; x &= x - 1)
    if (MatchTagNameAt(text, static_cast<std::uint32_t>(r.base) + std::countr_zero(x), "<style"))
      return kNone;
  // Where the '<' and '>' take turns, the bytes inside tags are those after
  // an odd number of them (an even one when the window starts in a tag).
  const std::uint64_t angles = (opens | closes) & before_last;
  const std::uint64_t in_tags = PrefixParity(angles) ^ (s.in_tag ? ~std::uint64_t{0} : 0);
  if (((opens & ~in_tags) | (closes & in_tags)) & before_last) return kNone;
  const std::uint64_t doubled = spaces & after(spaces, b == ' ');
  if (((doubled | r.line_feeds) & in_tags & before_last) != 0) return kNone;
  // A cell tag before the last '<' is one that the last angle before it opened.
  bool in_cell_tag = s.in_cell_tag;
  if (angles != 0) {
    const int a = 63 - std::countl_zero(angles);
    const std::uint64_t q = r.base + static_cast<std::uint64_t>(a);
    in_cell_tag = (opens >> a & 1) != 0 && Fold(text.at(q + 1)) == 't' &&
                  Fold(text.at(q + 2)) == 'd' && IsTagNameEnd(text.at(q + 3));
  }
  s.in_cell_tag = in_cell_tag;
  if (in_cell_tag) s.joining = false;
  return static_cast<std::uint32_t>(r.base + static_cast<std::uint64_t>(last));
}

// Runs the rules over text[from, to) in place, passing over the bytes the
// current state does not react to. `run(first, stop, state)` reports bytes
// passed over (the state after each is the one before them), `after(pos,
// state)` the state after a byte the rules took. Without kKeepsStates the
// states between bytes are not reported, and the scan also passes over the
// line feeds of QuietLineFeeds: the removals and the state at `to` stay the
// same.
template <bool kKeepsStates, class Rules, class Run, class After>
void ScanInPlace(Rules& rules, ByteView text, std::uint32_t from, std::uint32_t to, Run run,
                 After after) {
  std::uint32_t p = from;
  if (p == 0 && p < to) {
    rules.Byte(ByteAt{text, 0, 0, kNone, false});
    after(0, rules.state);
    p = 1;
  }
  // From here every index stays inside the text: 0 < p <= q < to <= text.size.
  Mode mode = ModeOf(rules.state);
  if (p >= to) return;
  // The windows of 64 bytes follow each other from p on; `inside` holds the
  // bits of the current one that lie before `to`.
  Reacting reacting;
  std::uint64_t inside = 0;
  const auto fill = [&](std::uint64_t base) {
    FillReacting(text, base, reacting);
    inside = to - base >= 64 ? ~std::uint64_t{0} : BitsBelow(to - base);
    if (!kKeepsStates) {
      reacting.quiet = QuietLineFeeds(reacting, inside);
      reacting.react[kText] &= ~reacting.quiet;
    }
  };
  // The masks of the comment kinds are made when a window is first read in
  // one: only the rules (rules.Byte) lead into a comment.
  const auto comment_masks = [&] {
    if (!reacting.comments_known && IsCommentMode(mode)) FillCommentReacting(text, reacting);
  };
  for (std::uint64_t base = p;; base += 64) {
    if (base >= to) {
      if (to > p) run(p, to, rules.state);
      return;
    }
    fill(base);
    comment_masks();
    if (!kKeepsStates) {
      const std::uint32_t open = PassToLastTag(rules, text, reacting, inside, mode);
      if (open != kNone) {
        mode = kText;
        p = open;
      }
    }
    // The bytes of the window that react in the mode, one by one (p may lie
    // in the window before, with nothing left to step up to this one).
    const auto ahead = [&] {
      return reacting.react[mode] & inside & BitsFrom(p > base ? p - base : 0);
    };
    for (std::uint64_t m = ahead(); m != 0; m = ahead()) {
      const auto q = static_cast<std::uint32_t>(base + std::countr_zero(m));
#ifndef NDEBUG
      for (std::uint64_t k = p; k <= q; ++k) {
        const bool reacts =
            (kModeTables.react[mode][text.data[k]] & kModeTables.after[text.data[k - 1]]) != 0;
        assert(reacts == (k == q) || (!kKeepsStates && mode == kText && text.data[k] == '\n'));
      }
#endif
      if (q > p) run(p, q, rules.state);
      Mode next = QuickByte(rules, text, q, mode);
      if (next == kModes) {
        rules.Byte(ByteAt{text, q, q, q - 1, q >= 2});
        next = ModeOf(rules.state);
        mode = next;
        comment_masks();
      }
      assert(next == ModeOf(rules.state));
      mode = next;
      after(q, rules.state);
      p = q + 1;
    }
  }
}

/*** Later sweeps: only where the text changed ***/

// The current text as a list over the original positions, so that a sweep
// sees the removals of the sweeps before it without moving any byte. A link
// of 0 stands for the neighbour in the original text; the links are kept in
// blocks allocated when a removal first changes one of theirs, so only the
// blocks around removed bytes cost memory.
class LiveText {
 public:
  // Every byte of the text, in order.
  explicit LiveText(ByteView text)
      : text_(text), blocks_((std::uint64_t{text.size} >> kLinkShift) + 1) {
    head_ = text.size == 0 ? kNone : 0;
  }

  std::uint32_t head() const { return head_; }
  std::uint32_t Next(std::uint32_t p) const {
    if (p == kNone) return kNone;
    const Links* block = blocks_[p >> kLinkShift].get();
    const std::uint32_t stored = block == nullptr ? 0 : block[p & kLinkMask].next;
    return Decode(stored, p + 1 == text_.size ? kNone : p + 1);
  }
  std::uint32_t Prev(std::uint32_t p) const {
    if (p == kNone) return kNone;
    const Links* block = blocks_[p >> kLinkShift].get();
    const std::uint32_t stored = block == nullptr ? 0 : block[p & kLinkMask].prev;
    return Decode(stored, p == 0 ? kNone : p - 1);
  }
  std::uint8_t Byte(std::uint32_t p) const { return p == kNone ? 0 : text_.at(p); }

  // Takes out the bytes of one sweep, in ascending order. Returns, for each,
  // the byte before the gap it leaves.
  std::vector<std::uint32_t> Remove(const std::vector<std::uint32_t>& dropped) {
    std::vector<std::uint32_t> before_gap;
    before_gap.reserve(dropped.size());
    for (std::uint32_t q : dropped) {
      const std::uint32_t p = Prev(q), n = Next(q);
      if (p == kNone) {
        head_ = n;
      } else {
        LinksOf(p).next = Encode(n);
      }
      if (n != kNone) LinksOf(n).prev = Encode(p);
      before_gap.push_back(p);  // earlier removals are out already, so p is live
    }
    return before_gap;
  }

 private:
  static constexpr std::uint32_t kLinkShift = 12;
  static constexpr std::uint32_t kLinkMask = (std::uint32_t{1} << kLinkShift) - 1;
  struct Links {
    std::uint32_t next;
    std::uint32_t prev;
  };

  // A stored link: 0 for the original neighbour, kNone as itself, any other
  // position one up (positions stay below kNone - 1).
  static std::uint32_t Decode(std::uint32_t stored, std::uint32_t original) {
    if (stored == 0) return original;
    return stored == kNone ? kNone : stored - 1;
  }
  static std::uint32_t Encode(std::uint32_t to) { return to == kNone ? kNone : to + 1; }
  Links& LinksOf(std::uint32_t p) {
    std::unique_ptr<Links[]>& block = blocks_[p >> kLinkShift];
    if (!block) block.reset(new Links[std::size_t{kLinkMask} + 1]());
    return block[p & kLinkMask];
  }

  ByteView text_;
  std::vector<std::unique_ptr<Links[]>> blocks_;
  std::uint32_t head_ = kNone;
};

// A window of the current text around one byte, moved forward byte by byte.
class Window {
 public:
  Window(const LiveText& live, std::uint32_t at) : live_(live) {
    pos_[kLookBehind] = at;
    for (std::uint32_t k = kLookBehind; k > 0; --k) pos_[k - 1] = live.Prev(pos_[k]);
    for (std::uint32_t k = kLookBehind + 1; k < kSize; ++k) pos_[k] = live.Next(pos_[k - 1]);
    for (std::uint32_t k = 0; k < kSize; ++k) bytes_[k] = live.Byte(pos_[k]);
  }
  void Advance() {
    for (std::uint32_t k = 0; k + 1 < kSize; ++k) {
      pos_[k] = pos_[k + 1];
      bytes_[k] = bytes_[k + 1];
    }
    pos_[kSize - 1] = live_.Next(pos_[kSize - 2]);
    bytes_[kSize - 1] = live_.Byte(pos_[kSize - 1]);
  }
  std::uint32_t pos() const { return pos_[kLookBehind]; }
  ByteAt Current() const {
    // Bytes before the start of the text read 0, as ByteView::before does.
    return ByteAt{
        {bytes_, kSize}, kLookBehind, pos_[kLookBehind], pos_[kLookBehind - 1], pos_[0] != kNone};
  }

 private:
  static constexpr std::uint32_t kSize = kLookBehind + 1 + kLookAhead;
  const LiveText& live_;
  std::uint32_t pos_[kSize];
  std::uint8_t bytes_[kSize];
};

// The state after each byte, as the latest sweep that passed it left it.
// The first sweep keeps only the state at the start of each block; a block's
// states are worked out again from there (the first sweep's states do not
// depend on what it removed) when a later sweep first reaches the block, so
// only the blocks around removals cost memory. The flags take two bytes a
// byte. The remembered position means something only while a line break or
// ';' is remembered (TidyRules::Byte sets it to 0 otherwise), so a block
// keeps those positions (four bytes a byte) only once one of its states
// remembers anything.
class StateTable {
 public:
  struct Start {
    std::uint16_t bits;
    std::uint32_t at;
  };

  StateTable(ByteView text, std::uint32_t block_shift, std::vector<Start> starts)
      : text_(text), shift_(block_shift), starts_(std::move(starts)), blocks_(starts_.size()) {}

  void Store(std::uint32_t p, const TidyState& s) {
    Block& block = BlockOf(p);
    block.bits[p & Mask()] = s.Packed();
    if (s.remembered == kNothing) return;  // a stale position stays unread
    if (!block.at) block.at.reset(new std::uint32_t[Size(p >> shift_)]);
    block.at[p & Mask()] = s.remembered_at;
  }
  TidyState Load(std::uint32_t p) {
    Block& block = BlockOf(p);
    return TidyState::Unpack(block.bits[p & Mask()], At(block, p));
  }
  bool Same(std::uint32_t p, const TidyState& s) {
    Block& block = BlockOf(p);
    return block.bits[p & Mask()] == s.Packed() && At(block, p) == s.remembered_at;
  }

 private:
  struct Block {
    std::unique_ptr<std::uint16_t[]> bits;
    std::unique_ptr<std::uint32_t[]> at;  // read only where bits remember something
  };

  std::uint32_t Mask() const { return (std::uint32_t{1} << shift_) - 1; }
  std::uint32_t Size(std::uint32_t k) const {
    const std::uint64_t first = std::uint64_t{k} << shift_;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(text_.size - first, Mask() + 1ull));
  }

  Block& BlockOf(std::uint32_t p) {
    Block& block = blocks_[p >> shift_];
    if (!block.bits) Fill(p >> shift_, block);
    return block;
  }
  // Sweeps the block again as the first sweep did, from its start state.
  void Fill(std::uint32_t k, Block& block) {
    const std::uint32_t first = k << shift_;
    const std::uint32_t stop = first + Size(k);
    block.bits.reset(new std::uint16_t[stop - first]);
    NoDrops none;
    std::vector<std::uint32_t> unused;
    TidyRules rules(none, unused, NextInPlace);
    rules.state = TidyState::Unpack(starts_[k].bits, starts_[k].at);
    std::uint16_t* const bits = block.bits.get() - first;
    auto keep = [&](std::uint32_t from, std::uint32_t to, const TidyState& s) {
      if (s.remembered == kNothing) return;
      if (!block.at) block.at.reset(new std::uint32_t[stop - first]);
      std::fill(block.at.get() + (from - first), block.at.get() + (to - first), s.remembered_at);
    };
    ScanInPlace<true>(
        rules, text_, first, stop,
        [&](std::uint32_t from, std::uint32_t to, const TidyState& s) {
          std::fill(bits + from, bits + to, s.Packed());
          keep(from, to, s);
        },
        [&](std::uint32_t p, const TidyState& s) {
          bits[p] = s.Packed();
          keep(p, p + 1, s);
        });
  }
  std::uint32_t At(const Block& block, std::uint32_t p) const {
    if (TidyState::Unpack(block.bits[p & Mask()], 0).remembered == kNothing) return 0;
    return block.at[p & Mask()];
  }

  ByteView text_;
  std::uint32_t shift_;
  std::vector<Start> starts_;
  std::vector<Block> blocks_;
};

// One later sweep. A removal changes what the rules see for the kLookAhead
// bytes before its gap and the kLookBehind bytes after it; from there the
// sweep goes on until its state is again the one stored for that byte.
// Beyond that point, up to the next gap, the text and the state are as the
// sweep before saw them, so that sweep's finding (nothing to remove) stands.
template <class Drops>
void SweepChanges(LiveText& live, StateTable& states, std::vector<std::uint32_t>& dropped,
                  Drops& drops) {
  // The rules drop in ascending order but for the ranges from a remembered
  // position and the bytes of an empty style attribute.
  if (!std::is_sorted(dropped.begin(), dropped.end())) std::sort(dropped.begin(), dropped.end());
  const std::vector<std::uint32_t> before_gap = live.Remove(dropped);
  std::vector<std::uint32_t> found;
  TidyRules rules(drops, found, [&live](std::uint32_t p) { return live.Next(p); });

  auto start_of = [&](std::size_t g) {
    std::uint32_t s = before_gap[g];
    if (s == kNone) return live.head();
    for (std::uint32_t k = 1; k < kLookAhead && live.Prev(s) != kNone; ++k) s = live.Prev(s);
    return s;
  };
  auto end_of = [&](std::size_t g) {  // the last byte that looks back over the gap
    std::uint32_t e = before_gap[g] == kNone ? live.head() : live.Next(before_gap[g]);
    for (std::uint32_t k = 1; k < kLookBehind && e != kNone; ++k) e = live.Next(e);
    return e;
  };

  // The start of the next gap's region, asked at every byte: kept for its gap.
  std::size_t known = SIZE_MAX;
  std::uint32_t known_start = 0;
  auto start_at = [&](std::size_t i) {
    if (i != known) {
      known = i;
      known_start = start_of(i);
    }
    return known_start;
  };

  std::size_t g = 0;
  while (g < before_gap.size()) {
    const std::uint32_t start = start_at(g);
    if (start == kNone) break;
    const std::uint32_t before_start = live.Prev(start);
    rules.state = before_start == kNone ? TidyState{} : states.Load(before_start);
    Window window(live, start);
    std::uint32_t region_end = 0;
    bool to_the_end = false;
    for (;;) {
      const std::uint32_t p = window.pos();
      while (g < before_gap.size() && start_at(g) <= p) {
        const std::uint32_t e = end_of(g);
        if (e == kNone) to_the_end = true;
        region_end = std::max(region_end, e == kNone ? 0 : e);
        ++g;
      }
      rules.Byte(window.Current());
      const bool resynced = !to_the_end && p > region_end && rules.state.remembered == kNothing &&
                            states.Same(p, rules.state);
      states.Store(p, rules.state);
      if (resynced) break;
      window.Advance();
      if (window.pos() == kNone) break;
    }
  }
  dropped.swap(found);
}

// Sweeps until a sweep removes nothing. The first sweep reads the whole
// text in place, passing over the bytes its state does not react to, and
// keeps the state at the start of each block of 2^block_shift bytes.
template <class Drops>
void SweepUntilStable(ByteView text, Drops& drops, std::uint32_t block_shift) {
  std::vector<StateTable::Start> starts;
  starts.reserve((std::uint64_t{text.size} >> block_shift) + 1);
  std::vector<std::uint32_t> dropped;
  {
    TidyRules rules(drops, dropped, NextInPlace);
    auto nothing = [](auto&&...) {};
    const std::uint64_t block = std::uint64_t{1} << block_shift;
    for (std::uint64_t first = 0; first < text.size; first += block) {
      starts.push_back({rules.state.Packed(), rules.state.remembered_at});
      const auto stop =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(text.size, first + block));
      ScanInPlace<false>(rules, text, static_cast<std::uint32_t>(first), stop, nothing, nothing);
    }
  }
  if (dropped.empty()) return;
  StateTable states(text, block_shift, std::move(starts));
  // The list starts from the text as it stood: each sweep takes out what the
  // one before it dropped.
  LiveText live(text);
  while (!dropped.empty()) SweepChanges(live, states, dropped, drops);
}

}  // namespace

bool TidySweepOnce(ByteView text, Buffer& marks) {
  std::vector<std::uint32_t> dropped;
  MarkDrops drops(marks);
  TidyRules rules(drops, dropped, NextInPlace);
  for (std::uint32_t p = 0; p < text.size; ++p) {
    rules.Byte(ByteAt{text, p, p, p > 0 ? p - 1 : kNone, p >= 2});
  }
  return !dropped.empty();
}

void MarkTidyRemovals(ByteView text, Buffer& marks, std::uint32_t block_shift) {
  DropBits drops(text.size);
  SweepUntilStable(text, drops, block_shift);
  if (drops.count() == 0) return;
  for (std::size_t w = 0; w < drops.words(); ++w) {
    for (std::uint64_t word = drops.Word(w); word != 0; word &= word - 1) {
      marks[w * 64 + static_cast<std::uint32_t>(std::countr_zero(word))] = kDrop;
    }
  }
}

TidyKept RemoveTidyLitter(std::uint8_t* text, std::uint32_t size) {
  DropBits drops(size);
  SweepUntilStable(ByteView{text, size}, drops, kTidyBlockShift);
  if (drops.count() == 0) return {0, size};
  const std::size_t first_word = drops.first() / 64, last_word = drops.last() / 64;
  if (size - drops.first() <= drops.last()) {
    // Each kept run from the first removed byte on moves forward over the
    // removed bytes before it.
    std::uint32_t kept = drops.first(), from = drops.first();
    for (std::size_t w = first_word; w <= last_word; ++w) {
      for (std::uint64_t word = drops.Word(w); word != 0; word &= word - 1) {
        const auto removed = static_cast<std::uint32_t>(w * 64 + std::countr_zero(word));
        CopyBytes(removed - from, text + kept, text + from);
        kept += removed - from;
        from = removed + 1;
      }
    }
    CopyBytes(size - from, text + kept, text + from);
    return {0, kept + (size - from)};
  }
  // Fewer bytes stand before the last removed byte than after the first:
  // each kept run up to the last one moves back over the removed bytes after it.
  std::uint32_t start = drops.last() + 1, stop = drops.last() + 1;
  for (std::size_t w = last_word + 1; w-- > first_word;) {
    for (std::uint64_t word = drops.Word(w); word != 0;) {
      const int bit = 63 - std::countl_zero(word);
      word &= ~(std::uint64_t{1} << bit);
      const auto removed = static_cast<std::uint32_t>(w * 64 + static_cast<std::uint32_t>(bit));
      const std::uint32_t count = stop - (removed + 1);
      start -= count;
      if (count > 0) std::memmove(text + start, text + removed + 1, count);
      stop = removed;
    }
  }
  start -= stop;
  if (stop > 0) std::memmove(text + start, text, stop);
  return {start, size - start};
}

}  // namespace wp

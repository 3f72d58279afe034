// Finds the markup that only Office reads: conditional comments, the rules of
// the style sheet, elements and attributes of the Office namespaces, named
// meta elements, the attributes of the html element, "mso-" declarations,
// lang attributes and at-rules.
//
// One forward scan runs two machines side by side: the conditions and
// style-sheet machine, which reacts to '<', ']' and '>' wherever they stand,
// and the tag machine, which follows tags, comments and attributes. The scan
// steps only on the bytes that one of them can react to in its current
// state, read from bit masks of such bytes made for 64 bytes at a time.
#include "office/office_markup.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/byte_search.h"
#include "frame/matchers.h"

// The scan's hot steps are kept inline and its rare ones out of line, so
// that the loop over the stops stays small.
#if defined(__GNUC__) || defined(__clang__)
#define WP_OFFICE_HOT inline __attribute__((always_inline))
#define WP_OFFICE_COLD __attribute__((noinline))
#else
#define WP_OFFICE_HOT inline
#define WP_OFFICE_COLD
#endif

namespace wp {
namespace {

// MatchExactAt for a literal, compared in one piece.
template <std::size_t kSize>
bool MatchLiteral(ByteView text, std::uint64_t at, const char (&pattern)[kSize]) {
  return at + (kSize - 1) <= text.size && std::memcmp(text.data + at, pattern, kSize - 1) == 0;
}

/*** Conditions ***/

// The categories of the condition that starts at `from` and runs to the
// first '>'. Only a '!', 'm' or 'v' can begin a name, so the condition is
// read 64 bytes at a time from masks and only those bytes are looked at, in
// order.
WP_OFFICE_COLD std::uint32_t ReadCondition(ByteView text, std::uint32_t from) {
  bool mso = false, not_mso = false, vml = false, not_vml = false;
  for (std::uint64_t base = from; base < text.size; base += 64) {
    const ByteMasks64 masks(text, base);
    const std::uint64_t closes = masks.Equal('>');
    std::uint64_t names = masks.EqualAny('!', 'm', 'v');
    if (closes != 0) names &= BitsBelow(std::countr_zero(closes));  // before the first '>'
    for (; names != 0; names &= names - 1) {
      const auto j =
          static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(std::countr_zero(names));
      switch (text.data[j]) {
        case '!':
          if (!not_mso && MatchLiteral(text, j, "!mso")) not_mso = true;
          if (!not_vml && MatchLiteral(text, j, "!vml")) not_vml = true;
          break;
        case 'm':
          if (!mso && !not_mso && MatchLiteral(text, j, "mso")) mso = true;
          break;
        default:  // 'v'
          if (!vml && !not_vml && MatchLiteral(text, j, "vml")) vml = true;
          break;
      }
    }
    if (closes != 0) break;
  }
  std::uint32_t categories = 0;
  if (mso) categories |= kConditionMso;
  if (vml) categories |= kConditionVml;
  if (not_mso) categories |= kConditionNotMso;
  return categories != 0 ? categories : kConditionOther;
}

/*** Office tags and attributes ***/

enum class TagKind { kNone, kDownlevelCondition, kDropTag, kDropDownlevelBlock, kHtmlTag };
enum class AttributeKind { kNone, kDeclaration, kNamespaced, kLang };

bool IsSelectedPrefix(std::uint8_t letter, std::uint32_t namespaces, bool with_p) {
  switch (letter) {
    case 'o': return (namespaces & kPrefixO) != 0;
    case 'w': return (namespaces & kPrefixW) != 0;
    case 'x': return (namespaces & kPrefixX) != 0;
    case 'v': return (namespaces & kPrefixV) != 0;
    case 'p': return with_p && (namespaces & kPrefixP) != 0;
    default: return false;
  }
}

// The PowerPoint elements that go with prefix p.
bool IsPowerPointElement(ByteView text, std::uint32_t at) {
  for (const char* name : {"colorscheme", "placeholder", "slide", "shaperange", "oleclientdata"})
    if (MatchExactAt(text, at, name)) return true;
  return false;
}

bool IsOfficeEndTag(ByteView text, std::uint32_t at, std::uint32_t namespaces) {
  const std::uint8_t letter = text.at(at);
  if (letter == 'p' && (namespaces & kPrefixP) && MatchExactAt(text, at, "p:slide")) return true;
  const std::uint8_t next = text.at(std::uint64_t{at} + 1);
  return (next == ':' || next == '>') && IsSelectedPrefix(letter, namespaces, false);
}

/*** Stops ***/

// The bytes the scan can react to, as bits over 64 bytes (bit j for the byte
// at start + j), one mask for each kind. Inside an attribute a state stops at
// the bytes of its own mask, at '<' and '>', at ']' while a block waits for
// its end and, in a comment, at "-->", '@' and '}'. Between attributes it
// stops at '>' only while a tag or block waits for one, at the '<' that a
// rule looks at, and in a tag at the tag stops. More bytes may stop than
// need to; only none may be missed.
enum class Stops {
  kNone,         // no stops of its own: outside tags
  kOpen,         // '<'
  kClose,        // '>'
  kBracket,      // ']'
  kComment,      // "-->", '@' and '}'
  kTag,          // between attributes: a space two bytes before ':' or 'a'
                 // (" o:", " lang="), "ms", CR
  kDeclaration,  // ';', an apostrophe, and the byte before a '>'
  kQuoted,       // '"' and the byte before a '>'
  kUnquoted,     // '"' and the byte before a space or a '>'
  kLang,         // CR LF and the byte before a space or a '>'
};
inline constexpr int kStopKinds = 10;

#ifdef WP_BYTE_SEARCH_SSE2

inline __m128i Eq(__m128i v, char b) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(b));
}
inline __m128i Both(__m128i a, __m128i b) {
  return _mm_and_si128(a, b);
}
inline __m128i Either(__m128i a, __m128i b) {
  return _mm_or_si128(a, b);
}

// Whether each of sixteen bytes is a stop of one kind: v holds the bytes, w
// and x the bytes one and two further on.
template <Stops kStops>
__m128i BlockStops(__m128i v, __m128i w, __m128i x) {
  switch (kStops) {
    case Stops::kNone: break;
    case Stops::kOpen: return Eq(v, '<');
    case Stops::kClose: return Eq(v, '>');
    case Stops::kBracket: return Eq(v, ']');
    case Stops::kComment:
      return Either(Both(Both(Eq(v, '-'), Eq(w, '-')), Eq(x, '>')), Either(Eq(v, '@'), Eq(v, '}')));
    case Stops::kTag: {
      __m128i hit = Both(Eq(v, ' '), Either(Eq(x, ':'), Eq(x, 'a')));
      hit = Either(hit, Both(Eq(v, 'm'), Eq(w, 's')));
      return Either(hit, Eq(v, '\r'));
    }
    case Stops::kDeclaration: return Either(Either(Eq(v, ';'), Eq(v, '\'')), Eq(w, '>'));
    case Stops::kQuoted: return Either(Eq(v, '"'), Eq(w, '>'));
    case Stops::kUnquoted: return Either(Eq(v, '"'), Either(Eq(w, ' '), Eq(w, '>')));
    case Stops::kLang:
      return Either(Both(Eq(v, '\r'), Eq(w, '\n')), Either(Eq(w, ' '), Eq(w, '>')));
  }
  return _mm_setzero_si128();
}

// The stops of each of the kinds among the 64 bytes from p, which reads
// p[0..66), into masks[kind]; sixteen bytes at a time.
template <Stops... kKinds>
void FindStops(const std::uint8_t* p, std::uint64_t (&masks)[kStopKinds]) {
  std::uint64_t found[sizeof...(kKinds)] = {};
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 2));
    std::size_t n = 0;
    ((found[n++] |=
      std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(BlockStops<kKinds>(v, w, x)))}
      << (16 * k)),
     ...);
  }
  std::size_t n = 0;
  ((masks[static_cast<int>(kKinds)] = found[n++]), ...);
}

#else

// Whether the byte v is a stop of one kind, w and x the bytes after it.
template <Stops kStops>
bool ByteStops(std::uint8_t v, std::uint8_t w, std::uint8_t x) {
  switch (kStops) {
    case Stops::kNone: break;
    case Stops::kOpen: return v == '<';
    case Stops::kClose: return v == '>';
    case Stops::kBracket: return v == ']';
    case Stops::kComment: return (v == '-' && w == '-' && x == '>') || v == '@' || v == '}';
    case Stops::kTag:
      return (v == ' ' && (x == ':' || x == 'a')) || (v == 'm' && w == 's') || v == '\r';
    case Stops::kDeclaration: return v == ';' || v == '\'' || w == '>';
    case Stops::kQuoted: return v == '"' || w == '>';
    case Stops::kUnquoted: return v == '"' || w == ' ' || w == '>';
    case Stops::kLang: return (v == '\r' && w == '\n') || w == ' ' || w == '>';
  }
  return false;
}

// One byte at a time where SSE2 is missing.
template <Stops... kKinds>
void FindStops(const std::uint8_t* p, std::uint64_t (&masks)[kStopKinds]) {
  ((masks[static_cast<int>(kKinds)] = 0), ...);
  for (int j = 0; j < 64; ++j) {
    const std::uint64_t bit = std::uint64_t{1} << j;
    ((masks[static_cast<int>(kKinds)] |= ByteStops<kKinds>(p[j], p[j + 1], p[j + 2]) ? bit : 0),
     ...);
  }
}

#endif

// The stops of the 64 bytes from the window's start. Those of '<', '>' and
// of tags are found when the window moves, the others when a state first
// asks for them. Windows follow one another from the start of the text, so
// that the window also knows which of its bytes lie inside a tag: those after
// a '<' with no '>' since.
class StopWindow {
 public:
  explicit StopWindow(ByteView text) : text_(text) { MoveTo(0); }

  std::uint64_t start() const { return start_; }
  std::uint64_t end() const { return end_; }
  // The window's bytes and the two after them; bytes past the text read as
  // 0, as through at().
  const std::uint8_t* bytes() const { return bytes_; }

  // Moves to the next window, which starts at `start`, the end of this one.
  WP_OFFICE_COLD void MoveTo(std::uint32_t start) {
    const std::uint64_t opens_before = masks_[Index(Stops::kOpen)];
    if (opens_before != 0)
      last_open_ = static_cast<std::uint32_t>(start_) + 63 -
                   static_cast<std::uint32_t>(std::countl_zero(opens_before));
    const bool in_tag = start != 0 && (in_tag_after_ >> 63) != 0;
    start_ = start;
    end_ = std::uint64_t{start} + 64;
    if (std::uint64_t{start} + 64 + 2 <= text_.size) {
      bytes_ = text_.data + start;
    } else {
      for (std::uint32_t j = 0; j < sizeof(padded_); ++j)
        padded_[j] = std::uint64_t{start} + j < text_.size ? text_.data[start + j] : 0;
      bytes_ = padded_;
    }
    FindStops<Stops::kOpen, Stops::kClose>(bytes_, masks_);
    FindStops<Stops::kTag>(bytes_, masks_);
    found_ = Bit(Stops::kOpen) | Bit(Stops::kClose) | Bit(Stops::kTag) | Bit(Stops::kNone);
    const std::uint64_t opens = masks_[Index(Stops::kOpen)];
    const std::uint64_t closes = masks_[Index(Stops::kClose)];
    // Whether each byte leaves the scan inside a tag: a carry that starts at
    // each '<' (or at the start, inside a tag) runs on over every byte but
    // '>' and clears the bits it runs over; a second '<' on its way keeps
    // its own bit.
    const std::uint64_t goes_on = ~closes;
    in_tag_after_ = (goes_on & ~(goes_on + opens + (in_tag ? 1 : 0))) | opens;
    in_tag_before_ = in_tag_after_ << 1 | (in_tag ? 1 : 0);
  }

  std::uint64_t open() const { return masks_[Index(Stops::kOpen)]; }
  std::uint64_t close() const { return masks_[Index(Stops::kClose)]; }
  std::uint64_t tag() const { return masks_[Index(Stops::kTag)]; }
  // The bytes that a tag holds when the scan reaches them.
  std::uint64_t in_tag_before() const { return in_tag_before_; }

  // The last '<' before `i` (at most the window's end), or kNoPosition.
  std::uint32_t LastOpenBefore(std::uint32_t i) const {
    const std::uint64_t opens = open() & BitsBelow(i - start_);
    if (opens == 0) return last_open_;
    return static_cast<std::uint32_t>(start_) + 63 -
           static_cast<std::uint32_t>(std::countl_zero(opens));
  }

  WP_OFFICE_HOT std::uint64_t Get(Stops kind) {
    if ((found_ & Bit(kind)) == 0) Find(kind);
    return masks_[Index(kind)];
  }

 private:
  WP_OFFICE_COLD void Find(Stops kind) {
    switch (kind) {
      case Stops::kBracket: FindStops<Stops::kBracket>(bytes_, masks_); break;
      case Stops::kComment: FindStops<Stops::kComment>(bytes_, masks_); break;
      case Stops::kDeclaration: FindStops<Stops::kDeclaration>(bytes_, masks_); break;
      case Stops::kQuoted: FindStops<Stops::kQuoted>(bytes_, masks_); break;
      case Stops::kUnquoted: FindStops<Stops::kUnquoted>(bytes_, masks_); break;
      case Stops::kLang: FindStops<Stops::kLang>(bytes_, masks_); break;
      default: break;  // found when the window moved
    }
    found_ |= Bit(kind);
  }

  static int Index(Stops kind) { return static_cast<int>(kind); }
  static unsigned Bit(Stops kind) { return 1u << Index(kind); }

  ByteView text_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 64;
  const std::uint8_t* bytes_ = nullptr;  // the text, or padded_
  unsigned found_ = 0;
  std::uint64_t masks_[kStopKinds] = {};  // kNone's stays empty
  std::uint64_t in_tag_after_ = 0;
  std::uint64_t in_tag_before_ = 0;
  std::uint32_t last_open_ = kNoPosition;  // the last '<' before the window
  alignas(16) std::uint8_t padded_[80];
};

/*** The scan ***/

// One object per call, its state named as the steps name it. Cuts that
// enclose others (a dropped tag and its attributes, a block and its tags)
// take their place in the list when they open and get their range when they
// close, so that the list comes out in the order of first bytes but for the
// rare cuts that reach back (see FindOfficeMarkup), and applying it needs no
// sort.
class OfficeMarkupScan {
 public:
  OfficeMarkupScan(std::uint32_t markup, std::uint32_t namespaces, std::uint32_t deletion,
                   ByteView text, CutList& cuts)
      : markup_(markup), namespaces_(namespaces), deletion_(deletion), text_(text), cuts_(cuts) {
    MarkOpenings();
  }

  // Returns the number of cuts.
  std::uint32_t Run() {
    for (std::uint32_t i = Next(0); i < text_.size; i = Next(i + 1)) {
      const std::uint8_t c = text_.data[i];
      switch (c) {
        case '<': {
          const std::uint8_t second = At(std::uint64_t{i} + 1);
          ConditionAtOpen(i, second);
          TagOpens(i, second);
          if (attribute_pending_) {
            // Found now only if the declaration goes on past the '<';
            // otherwise nothing needs it any more.
            if (attribute_ == AttributeKind::kDeclaration) DeclarationAttribute(i);
            attribute_pending_ = false;
          }
          break;
        }
        case '>':
          ConditionAtClose(i);
          TagCloses(i);
          OtherByte(i, c);
          break;
        case ']':
          ConditionAtBracket(i);
          OtherByte(i, c);
          break;
        default:
          OtherByte(i, c);
          if (attribute_ != AttributeKind::kNone) FollowAttribute(i);
          break;
      }
    }
    return found_;
  }

 private:
  // The first byte at or after `i` that the current state can react to,
  // or the size.
  WP_OFFICE_HOT std::uint32_t Next(std::uint32_t i) {
    if (i >= window_.end()) {  // windows follow one another
      if (i >= text_.size) return text_.size;
      window_.MoveTo(i);
    }
    if (attribute_ == AttributeKind::kNone) return NextBetweenAttributes(i);  // most stops
    Stops own = Stops::kLang;
    if (attribute_ == AttributeKind::kDeclaration) {
      own = Stops::kDeclaration;
    } else if (attribute_ == AttributeKind::kNamespaced) {
      if (!name_begun_) return i;  // the name begins within a few bytes
      own = quotes_ == 1 ? Stops::kQuoted : Stops::kUnquoted;
    }
    for (;;) {
      if (i >= window_.end()) {
        if (i >= text_.size) return text_.size;
        window_.MoveTo(i);
      }
      std::uint64_t stops = window_.open() | window_.close() | window_.Get(own);
      if (BracketStops()) stops |= window_.Get(Stops::kBracket);
      if (in_comment_) stops |= window_.Get(Stops::kComment);
      stops >>= i - window_.start();
      if (stops != 0) return i + static_cast<std::uint32_t>(std::countr_zero(stops));
      i = static_cast<std::uint32_t>(window_.end());
    }
  }

  // Next() between attributes. Passes over the '<' that no rule looks at
  // (see RuledOpenings) and the '>' that no tag or block waits for: all they
  // do to the state is where the scan is in a tag, which the window tells,
  // and which '<' came last, which window_.LastOpenBefore tells when asked.
  // In a tag it stops only where an attribute can start.
  WP_OFFICE_HOT std::uint32_t NextBetweenAttributes(std::uint32_t i) {
    // The kinds of tag that wait for their '>': a dropped tag, the html
    // element, and a downlevel condition up to its first '>'.
    constexpr unsigned kWaitForClose =
        1u << static_cast<int>(TagKind::kDropTag) | 1u << static_cast<int>(TagKind::kHtmlTag);
    const bool close_stops = in_at_rule_ || opener_pending_ ||
                             ((kWaitForClose >> static_cast<int>(kind_)) & 1) != 0 ||
                             (kind_ == TagKind::kDownlevelCondition && opener_end_ == kNoPosition);
    const bool bracket_stops = BracketStops();
    for (;;) {
      const auto start = static_cast<std::uint32_t>(window_.start());
      std::uint64_t stops = RuledOpenings() | (window_.tag() & window_.in_tag_before());
      if (close_stops) stops |= window_.close();
      if (bracket_stops) stops |= window_.Get(Stops::kBracket);
      if (in_comment_) stops |= window_.Get(Stops::kComment);
      stops &= ~std::uint64_t{0} << (i - start);
      if (stops != 0) {
        const auto bit = static_cast<unsigned>(std::countr_zero(stops));
        in_tag_ = ((window_.in_tag_before() >> bit) & 1) != 0;
        return start + bit;
      }
      i = static_cast<std::uint32_t>(window_.end());
      if (i >= text_.size) return text_.size;
      window_.MoveTo(i);
    }
  }

  // The '<' of the window that the rules look at (see MarkOpenings): in
  // any state, only where no tag is active, only while a style element is
  // open. Found once for each window.
  WP_OFFICE_HOT std::uint64_t RuledOpenings() {
    if (ruled_start_ != window_.start()) {
      ruled_start_ = window_.start();
      ruled_ = ruled_untagged_ = ruled_in_style_ = 0;
      const std::uint8_t* bytes = window_.bytes();
      for (std::uint64_t opens = window_.open(); opens != 0; opens &= opens - 1) {
        const auto j = static_cast<unsigned>(std::countr_zero(opens));
        const unsigned kinds = open_second_[bytes[j + 1]] & open_third_[bytes[j + 2]];
        if (kinds == 0) continue;
        const std::uint64_t bit = std::uint64_t{1} << j;
        if (kinds & (kOpenAny | kOpenStyle)) ruled_ |= bit;
        if (kinds & (kOpenNamed | kOpenPrefix | kOpenEndPrefix)) ruled_untagged_ |= bit;
        if (kinds & kOpenStyleEnd) ruled_in_style_ |= bit;
      }
    }
    std::uint64_t ruled = ruled_;
    if (!active_) ruled |= ruled_untagged_;
    if (style_tag_ != kNoPosition) ruled |= ruled_in_style_;
    return ruled;
  }

  // The CR of the last CR LF pair before `i`, or kNoPosition. Found walking
  // back to where the last question stopped, so that each byte is read
  // once over the scan; asked only with growing positions.
  WP_OFFICE_COLD std::uint32_t LastLineBreakBefore(std::uint32_t i) {
    for (std::uint32_t k = i; k > line_scanned_; --k) {
      if (At(k - 1) == '\r' && At(k) == '\n') {
        last_line_break_ = k - 1;
        break;
      }
    }
    if (i > line_scanned_) line_scanned_ = i;
    return last_line_break_;
  }

  // What a walk back from `i` finds: the last space, the CR of the last
  // CR LF pair, or none when a '<' comes first. Each byte is read once over
  // the scan, as above; a '<' resets the walk. No '<' lies between `i` and
  // `now`, the scan's position.
  WP_OFFICE_COLD std::uint32_t BoundaryBefore(std::uint32_t i, std::uint32_t now) {
    const std::uint32_t open = window_.LastOpenBefore(now);
    if (open != kNoPosition && open + 1 > boundary_scanned_) {
      boundary_ = kNoPosition;
      boundary_scanned_ = open + 1;
    }
    const std::uint8_t* data = text_.data;  // i lies inside the text
    for (std::uint32_t k = i; k > boundary_scanned_; --k) {
      const std::uint8_t b = data[k - 1];
      if (b == ' ') {
        boundary_ = k - 1;
        break;
      }
      if (b == '\n' && k >= 2 && data[k - 2] == '\r') {
        boundary_ = k - 2;
        break;
      }
    }
    if (i > boundary_scanned_) boundary_scanned_ = i;
    return boundary_;
  }

  // A ']' only matters to a block that waits for its "]-->".
  bool BracketStops() const { return in_condition_ && !opener_pending_; }

  bool On(std::uint32_t bit) const { return (markup_ & bit) != 0; }
  template <std::size_t kSize>
  bool Match(std::uint64_t at, const char (&pattern)[kSize]) const {
    return MatchLiteral(text_, at, pattern);
  }
  std::uint8_t At(std::uint64_t at) const { return text_.at(at); }
  void Cut(std::uint32_t first, std::uint32_t last) {
    cuts_.AddPlain(first, last);
    ++found_;
  }
  // A place in the list for a plain cut whose range is known later; it
  // covers nothing until then.
  std::uint32_t Reserve() {
    const std::uint32_t index = cuts_.count();
    cuts_.AddPlain(1, 0);
    return index;
  }
  void Fill(std::uint32_t index, std::uint32_t first, std::uint32_t last) {
    CutRecord& record = cuts_[index];
    record.first = first;
    record.last = last;
    ++found_;
  }

  /*** Conditional comments and style-sheet rules ***/

  // `second` is the byte after the '<' at `i`.
  void ConditionAtOpen(std::uint32_t i, std::uint8_t second) {
    if (On(kMarkupConditionals)) {
      if (!in_condition_ && second == '!' && Match(i, "<!--[")) {
        // A block is deleted whole only when every category of its
        // condition asks for it; otherwise only its two markers go.
        unwrap_ = (ReadCondition(text_, i + 5) & ~deletion_) != 0;
        block_start_ = i;
        block_cut_ = Reserve();
        in_condition_ = true;
        opener_pending_ = unwrap_;
      }
    }
    if (On(kMarkupStyleRules)) {
      if (second == 's' && Match(i, "<style>")) {
        style_tag_ = i;
        style_cut_ = Reserve();
        style_opener_ = Match(i + 9, "<!--");
      } else if (second == '/' && style_tag_ != kNoPosition && Match(i, "</style>")) {
        // Word writes "<style>", CR LF, "<!--", CR LF, rules, "-->", CR LF,
        // "</style>". Only that shape keeps its element and empty comment;
        // any other loses the whole element, so that neither a lone "-->"
        // shows as text nor an open comment swallows the rest.
        const bool style_closer = i >= 5 && MatchExactAt(text_, i - 5, "-->");
        if (style_opener_ && style_closer) {
          const std::uint32_t first = style_tag_ + 15;
          if (first + 6 <= i) Fill(style_cut_, first, i - 6);
        } else {
          Fill(style_cut_, style_tag_, ThroughCrLf(text_, i + 7));
        }
        style_tag_ = kNoPosition;
      }
    }
  }

  void ConditionAtClose(std::uint32_t i) {
    if (opener_pending_) {
      Fill(block_cut_, block_start_, ThroughCrLf(text_, i));
      opener_pending_ = false;
    }
  }

  void ConditionAtBracket(std::uint32_t i) {
    if (!in_condition_ || opener_pending_ || !Match(i, "]-->")) return;
    if (unwrap_) {
      Cut(window_.LastOpenBefore(i), ThroughCrLf(text_, i + 3));  // "<![endif]-->"
    } else {
      Fill(block_cut_, block_start_, ThroughCrLf(text_, i + 3));
    }
    in_condition_ = false;
  }

  /*** Tags ***/

  // Which bytes after a '<' can make a rule look at its tag: a bit set in
  // open_second_[the byte after the '<'], in open_third_[the one after that]
  // and among the kinds asked for.
  static constexpr std::uint8_t kOpenAny = 1;        // '!'
  static constexpr std::uint8_t kOpenNamed = 32;     // "<ht" and "<me"
  static constexpr std::uint8_t kOpenPrefix = 2;     // a selected prefix and ':'
  static constexpr std::uint8_t kOpenEndPrefix = 4;  // '/' and a selected prefix
  static constexpr std::uint8_t kOpenStyle = 8;      // "<st"
  static constexpr std::uint8_t kOpenStyleEnd = 16;  // "</s"
  void MarkOpenings() {
    for (std::uint8_t& bits : open_third_) bits = kOpenAny;
    // The two bytes after the '<' of the openings of one kind.
    const auto mark = [this](std::uint8_t second, std::uint8_t third, std::uint8_t kind) {
      open_second_[second] |= kind;
      open_third_[third] |= kind;
    };
    mark('!', '!', kOpenAny);
    mark('h', 't', kOpenNamed);
    if (On(kMarkupNamedMeta)) mark('m', 'e', kOpenNamed);
    if (On(kMarkupNamespaces)) {
      for (std::uint8_t letter : {'o', 'w', 'x', 'v', 'p'}) {
        if (!IsSelectedPrefix(letter, namespaces_, true)) continue;
        mark(letter, ':', kOpenPrefix);
        mark('/', letter, kOpenEndPrefix);
      }
    }
    if (On(kMarkupStyleRules)) {
      mark('s', 't', kOpenStyle);
      mark('/', 's', kOpenStyleEnd);
    }
  }

  void TagOpens(std::uint32_t i, std::uint8_t second) {
    in_tag_ = true;
    if (active_) {
      if (kind_ == TagKind::kDownlevelCondition) {
        if (opener_end_ != kNoPosition && Match(i + 1, "![endif]>")) {
          Fill(tag_cut_, tag_start_, opener_end_);
          Cut(i, i + 9);
          kind_ = TagKind::kNone;
          active_ = false;
        }
      } else if (kind_ == TagKind::kDropDownlevelBlock) {
        if (Match(i + 1, "![endif]>")) {
          Fill(tag_cut_, tag_start_, i + 9);
          kind_ = TagKind::kNone;
          active_ = false;
        }
      }
      return;
    }
    tag_start_ = i;
    kind_ = KindOfTag(i, second);
    if (second == '!' && Match(i + 1, "!--")) in_comment_ = true;
    if (kind_ != TagKind::kNone) {
      active_ = true;
      tag_cut_ = Reserve();
    }
  }

  // The first rule that applies names what happens to the tag at `i`. The
  // rules are told apart by the byte after the '<'.
  TagKind KindOfTag(std::uint32_t i, std::uint8_t second) {
    const bool namespaces = On(kMarkupNamespaces);
    switch (second) {
      case '!':
        if (On(kMarkupVmlFallback) && Match(i + 1, "![if !vml]"))
          return TagKind::kDropDownlevelBlock;
        if (Match(i + 1, "![if ")) {
          opener_end_ = kNoPosition;
          return TagKind::kDownlevelCondition;
        }
        return TagKind::kNone;
      case 'p':
        if (namespaces && (namespaces_ & kPrefixP) && At(i + 2) == ':')
          return IsPowerPointElement(text_, i + 3) ? TagKind::kDropTag : TagKind::kNone;
        return TagKind::kNone;  // p is no prefix of an element here
      case '/':
        if (namespaces)
          return IsOfficeEndTag(text_, i + 2, namespaces_) ? TagKind::kDropTag : TagKind::kNone;
        return TagKind::kNone;
      case 'm':
        if (On(kMarkupNamedMeta) && Match(i, "<meta name=")) return TagKind::kDropTag;
        return TagKind::kNone;
      case 'h':
        if (Match(i, "<html ")) {
          tag_start_ = i + 5;  // the element keeps only its name
          return TagKind::kHtmlTag;
        }
        return TagKind::kNone;
      default:
        if (namespaces && At(i + 2) == ':' && IsSelectedPrefix(second, namespaces_, false))
          return TagKind::kDropTag;
        return TagKind::kNone;
    }
  }

  void TagCloses(std::uint32_t i) {
    attribute_ = AttributeKind::kNone;
    in_tag_ = false;
    in_at_rule_ = false;
    if (kind_ == TagKind::kDropTag) {
      Fill(tag_cut_, tag_start_, ThroughCrLf(text_, i));
    } else if (kind_ == TagKind::kHtmlTag) {
      if (tag_start_ < i) Fill(tag_cut_, tag_start_, i - 1);
    } else {
      return;
    }
    kind_ = TagKind::kNone;
    active_ = false;
  }

  WP_OFFICE_HOT void OtherByte(std::uint32_t i, std::uint8_t c) {
    if (in_comment_ && (c == '-' || c == '@' || c == '}')) InComment(i, c);
    if (in_tag_) {
      switch (attribute_) {
        case AttributeKind::kNone: AttributeStarts(i, c); break;
        case AttributeKind::kDeclaration: InDeclaration(i, c); break;
        case AttributeKind::kNamespaced: InNamespacedAttribute(i, c); break;
        case AttributeKind::kLang: InLang(i, c); break;
      }
    }
    if (kind_ == TagKind::kDownlevelCondition && opener_end_ == kNoPosition && c == '>')
      opener_end_ = i;
  }

  // At-rules of the comment-wrapped style sheet run from the line break
  // before their '@' to their '}' and the line break after it.
  WP_OFFICE_COLD void InComment(std::uint32_t i, std::uint8_t c) {
    if (On(kMarkupAtRules)) {
      if (in_at_rule_) {
        if (c == '}') {
          Fill(at_rule_cut_, at_rule_start_, ThroughCrLf(text_, i));
          in_at_rule_ = false;
        }
      } else if (c == '@') {
        const std::uint8_t b = text_.before(i);
        if (i == 0 || b == '\r' || b == '\n' || b == ' ' || b == '\t' || b == '}' || b == '-') {
          in_at_rule_ = true;
          const std::uint32_t line_break = LastLineBreakBefore(i);
          at_rule_start_ = line_break != kNoPosition ? line_break : i;
          at_rule_cut_ = Reserve();
        }
      }
    }
    if (c == '-' && Match(i, "-->")) in_comment_ = false;
  }

  /*** Attributes ***/

  // Each rule starts at a byte of its own, so at most one applies.
  void AttributeStarts(std::uint32_t i, std::uint8_t c) {
    switch (c) {
      case 'm':
        if (On(kMarkupMsoDeclarations) && Match(i, "mso-")) {
          attribute_ = AttributeKind::kDeclaration;
          declaration_start_ = i;
          declaration_mso_ = i;
          while (declaration_start_ > 0 && At(declaration_start_ - 1) == '\t') --declaration_start_;
          attribute_pending_ = true;  // DeclarationAttribute() finds it
        }
        break;
      case ' ':
        if (On(kMarkupNamespaces) && IsSelectedPrefix(At(i + 1), namespaces_, true) &&
            At(i + 2) == ':') {
          StartNamespaced(i);
        } else if (On(kMarkupLang) && Match(i, " lang=")) {
          attribute_ = AttributeKind::kLang;
          lang_start_ = i + 1;
        }
        break;
      case '\r':
        // A '"' that ends no attribute and a line break before a prefix: the
        // attribute starts at the line break, as the '"' would have had it.
        if (text_.before(i) == '"' && attribute_end_ != i - 1 && On(kMarkupNamespaces) &&
            At(i + 1) == '\n' && IsSelectedPrefix(At(i + 2), namespaces_, true) &&
            At(i + 3) == ':') {
          StartNamespaced(i);
          break;
        }
        if (On(kMarkupLang) && At(i + 1) == '\n' && Match(i + 2, "lang=")) {
          attribute_ = AttributeKind::kLang;
          lang_start_ = i + 2;
        }
        break;
      default: break;
    }
  }

  void StartNamespaced(std::uint32_t start) {
    attribute_ = AttributeKind::kNamespaced;
    attribute_start_ = start;
    quotes_ = 0;
    name_begun_ = false;
  }

  // Where the attribute that holds the declaration begins (see
  // BoundaryBefore), walked back to from the declaration's "mso-" only when
  // needed, at the latest at the next '<'. A walk that is left out changes
  // no later one: each finds the last boundary since the '<'.
  std::uint32_t DeclarationAttribute(std::uint32_t now) {
    if (attribute_pending_) {
      declaration_attribute_ = BoundaryBefore(declaration_mso_, now);
      attribute_pending_ = false;
    }
    return declaration_attribute_;
  }

  // The name and unquoted value of an Office attribute after `i`, byte by
  // byte as InNamespacedAttribute takes them, while they lie in the window
  // and are no '<', '>' or ']' and no comment is open: for these few bytes
  // that is shorter than finding the stops of the state. A quoted value is
  // left to the stops. `i` becomes the last byte looked at.
  WP_OFFICE_HOT void FollowAttribute(std::uint32_t& i) {
    if (in_comment_ || attribute_ != AttributeKind::kNamespaced || quotes_ != 0) return;
    const auto start = static_cast<std::uint32_t>(window_.start());
    const std::uint8_t* bytes = window_.bytes();  // two more bytes than the window
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(64, text_.size - start));
    std::uint32_t k = i + 1 - start;
    for (; k < end; ++k) {
      const std::uint8_t c = bytes[k];
      const std::uint8_t next = bytes[k + 1];
      if ((c | 2) == '>' || c == ']') break;  // '<', '>' or ']'
      if (c == '"') {
        quotes_ = 1;
      } else if (!name_begun_) {
        name_begun_ = !IsSpaceTabCrLf(c);
      } else if (next == ' ' || next == '>') {
        Cut(attribute_start_, start + k);
        attribute_ = AttributeKind::kNone;
      }
      if (next == '>') attribute_ = AttributeKind::kNone;
      if (attribute_ == AttributeKind::kNone) attribute_end_ = start + k;
      if (attribute_ == AttributeKind::kNone || quotes_ != 0) {
        ++k;
        break;
      }
    }
    i = start + k - 1;
  }

  WP_OFFICE_COLD void InDeclaration(std::uint32_t i, std::uint8_t c) {
    if (c == ';' || c == '\'') {
      std::uint32_t first = declaration_start_;
      std::uint32_t last = (At(i + 1) == '\r' && At(i + 2) == '\n') ? i + 2
                           : At(i + 1) == '}'                       ? i
                                                                    : i - 1;
      // The declaration was the whole quoted value: the attribute goes with
      // it, all but its closing apostrophe.
      if (text_.before(first) == '\'' && At(std::uint64_t{last} + 1) == '\'' &&
          DeclarationAttribute(i) != kNoPosition)
        first = declaration_attribute_;
      if (text_.before(first) == ';' && At(std::uint64_t{last} + 1) == ';') ++last;
      Cut(first, last);
      attribute_ = AttributeKind::kNone;
      return;
    }
    if (At(i + 1) != '>') return;
    // The tag ends inside the declaration: a double-quoted value that begins
    // with it goes with its attribute, up to the closing double quote.
    if (text_.before(declaration_start_) == '"' && DeclarationAttribute(i) != kNoPosition) {
      for (std::uint32_t j = declaration_start_; j < text_.size && At(j) != '>'; ++j) {
        if (At(j) != '"') continue;
        std::uint32_t last = j;
        if (text_.before(declaration_attribute_) == ';' && At(std::uint64_t{last} + 1) == ';')
          ++last;
        Cut(declaration_attribute_, last);
        break;
      }
    }
    attribute_ = AttributeKind::kNone;
  }

  WP_OFFICE_COLD void InNamespacedAttribute(std::uint32_t i, std::uint8_t c) {
    if (c == '"') ++quotes_;
    if (quotes_ == 0) {
      if (!name_begun_) {
        if (!IsSpaceTabCrLf(c)) name_begun_ = true;
      } else if (At(i + 1) == ' ' || At(i + 1) == '>') {
        Cut(attribute_start_, i);
        attribute_ = AttributeKind::kNone;
      }
    } else if (quotes_ == 2) {
      Cut(attribute_start_, i);
      attribute_ = AttributeKind::kNone;
    }
    if (At(i + 1) == '>') attribute_ = AttributeKind::kNone;
    if (attribute_ == AttributeKind::kNone) attribute_end_ = i;
  }

  WP_OFFICE_COLD void InLang(std::uint32_t i, std::uint8_t c) {
    const std::uint8_t next = At(i + 1);
    if (next == ' ' || next == '>') {
      Cut(lang_start_, next == ' ' ? i + 1 : i);
      attribute_ = AttributeKind::kNone;
    } else if (c == '\r' && next == '\n') {
      Cut(lang_start_, i + 1);
      attribute_ = AttributeKind::kNone;
    }
  }

  const std::uint32_t markup_;
  const std::uint32_t namespaces_;
  const std::uint32_t deletion_;
  const ByteView text_;
  CutList& cuts_;
  std::uint32_t found_ = 0;
  StopWindow window_{text_};

  // Conditions and the style sheet.
  bool in_condition_ = false;
  bool unwrap_ = false;
  bool opener_pending_ = false;  // an unwrapped block waits for its opener's '>'
  std::uint32_t block_start_ = 0;
  std::uint32_t block_cut_ = 0;
  std::uint32_t style_tag_ = kNoPosition;
  std::uint32_t style_cut_ = 0;
  bool style_opener_ = false;  // "<!--" on the line after "<style>"

  // Tags and comments.
  TagKind kind_ = TagKind::kNone;
  bool active_ = false;
  std::uint32_t tag_start_ = 0;
  std::uint32_t tag_cut_ = 0;
  bool in_tag_ = false;
  bool in_comment_ = false;
  std::uint32_t opener_end_ = kNoPosition;
  bool in_at_rule_ = false;
  std::uint32_t at_rule_start_ = 0;
  std::uint32_t at_rule_cut_ = 0;
  std::uint32_t last_line_break_ = kNoPosition;  // the CR of the last CR LF
  std::uint32_t line_scanned_ = 0;               // bytes before it looked at

  // Attributes.
  AttributeKind attribute_ = AttributeKind::kNone;
  std::uint32_t declaration_start_ = 0;
  std::uint32_t declaration_mso_ = 0;
  std::uint32_t declaration_attribute_ = kNoPosition;
  bool attribute_pending_ = false;
  std::uint32_t attribute_start_ = 0;
  std::uint32_t attribute_end_ = kNoPosition;  // where an Office attribute last ended
  std::uint32_t quotes_ = 0;
  bool name_begun_ = false;
  std::uint32_t lang_start_ = 0;
  std::uint32_t boundary_ = kNoPosition;
  std::uint32_t boundary_scanned_ = 0;
  std::uint64_t ruled_start_ = kNoPosition;  // the window of the three
  std::uint64_t ruled_ = 0;
  std::uint64_t ruled_untagged_ = 0;
  std::uint64_t ruled_in_style_ = 0;
  std::uint8_t open_second_[256] = {};
  std::uint8_t open_third_[256] = {};
};

}  // namespace

std::uint32_t FindOfficeMarkup(std::uint32_t markup, std::uint32_t /*extra*/,
                               std::uint32_t namespaces, std::uint32_t deletion, ByteView text,
                               CutList& cuts) {
  cuts.Clear();
  return OfficeMarkupScan(markup, namespaces, deletion, text, cuts).Run();
}

}  // namespace wp

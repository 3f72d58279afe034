#include "office/empty_inline.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "office/office_markup.h"
#include "office/outside_tags.h"
#include "office/tag_bytes.h"

namespace wp {
namespace {

struct InlineElement {
  const char* start;
  bool needs_name_end;  // the byte after `start` must be a space, LF, CR or '>'
  const char* end;
};

constexpr std::array<InlineElement, 20> kInlineElements = {{
    {"<font", false, "</font>"},
    {"<em", true, "</em>"},
    {"<strong", true, "</strong>"},
    {"<samp", true, "</samp>"},
    {"<acronym", true, "</acronym>"},
    {"<cite", true, "</cite>"},
    {"<code", true, "</code>"},
    {"<dfn", true, "</dfn>"},
    {"<kbd", true, "</kbd>"},
    {"<tt", true, "</tt>"},
    {"<b", true, "</b>"},
    {"<i", true, "</i>"},
    {"<u", true, "</u>"},
    {"<s", true, "</s>"},
    {"<sub", true, "</sub>"},
    {"<sup", true, "</sup>"},
    {"<ins", true, "</ins>"},
    {"<del", true, "</del>"},
    {"<var", true, "</var>"},
    {"<span", true, "</span>"},
}};

constexpr std::uint32_t kNotOpen = 0xFFFFFFFFu;

// The element kinds, in table order, whose start pattern has a given byte
// after its '<' (or whose end pattern has it after its "</"): at a '<' only
// these can match.
struct Candidates {
  std::uint8_t count = 0;
  std::uint8_t kinds[kInlineElements.size()] = {};
};

struct CandidateTable {
  Candidates by_start[256];
  Candidates by_end[256];

  // The kinds that share a letter exclude each other (each but "<font",
  // alone on its letter, needs its name to end), so the order in which they
  // are tried only costs time: from the end of the table, span first.
  constexpr CandidateTable() {
    for (std::size_t k = kInlineElements.size(); k-- > 0;) {
      Candidates& start = by_start[static_cast<std::uint8_t>(kInlineElements[k].start[1])];
      start.kinds[start.count++] = static_cast<std::uint8_t>(k);
      Candidates& end = by_end[static_cast<std::uint8_t>(kInlineElements[k].end[2])];
      end.kinds[end.count++] = static_cast<std::uint8_t>(k);
    }
  }
};

constexpr CandidateTable kCandidates;

// The pairs of bytes after a '<' (or after "</") that some pattern can start
// with, the image's "im" among them: a '<' whose bytes make no such pair is
// passed at once.
class PairFilter {
 public:
  constexpr PairFilter() {
    for (const InlineElement& element : kInlineElements) {
      const char* start = element.start + 1;  // the name
      const char* end = element.end + 2;      // the name and '>'
      if (start[1] != 0) {
        AddStart(start[0], start[1]);
      } else {
        for (char after : {' ', '\n', '\r', '>'}) AddStart(start[0], after);
      }
      AddEnd(end[0], end[1]);
    }
    AddStart('i', 'm');
    with_spans_ = start_;
    for (int b = 0; b < 256; ++b) {
      Add(with_spans_, 's', static_cast<char>(b));
      Add(with_spans_, '!', static_cast<char>(b));
    }
    Add(with_spans_, '/', 's');
  }

  bool Passes(std::uint8_t first, std::uint8_t second, std::uint8_t third) const {
    return first == '/' ? Has(end_, second, third) : Has(start_, first, second);
  }
  // Whether a start pattern (or the image's) can begin with the two bytes
  // of `pair`, the first in its low byte (as a little-endian load gives them).
  bool PassesStart(std::uint16_t pair) const { return (start_[pair >> 6] >> (pair & 63)) & 1u; }
  // The same, or a bare span's pattern can: an 's' or a '!', or "/s".
  bool PassesStartOrSpan(std::uint16_t pair) const {
    return (with_spans_[pair >> 6] >> (pair & 63)) & 1u;
  }

 private:
  using Bits = std::array<std::uint64_t, 1024>;  // one bit per pair of bytes

  static constexpr std::size_t Index(std::uint8_t a, std::uint8_t b) {
    return std::size_t{b} << 8 | a;
  }
  static constexpr bool Has(const Bits& bits, std::uint8_t a, std::uint8_t b) {
    return (bits[Index(a, b) >> 6] >> (Index(a, b) & 63)) & 1u;
  }
  static constexpr void Add(Bits& bits, char a, char b) {
    const std::size_t k = Index(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
    bits[k >> 6] |= std::uint64_t{1} << (k & 63);
  }
  constexpr void AddStart(char a, char b) { Add(start_, a, b); }
  constexpr void AddEnd(char a, char b) { Add(end_, a, b); }

  Bits start_{};
  Bits end_{};
  Bits with_spans_{};
};

constexpr PairFilter kPairs;

// The last start tag of one element kind that is still empty.
struct OpenElement {
  std::uint32_t start = kNotOpen;  // its '<'
  std::uint32_t end = 0;           // its '>'
  bool pending = false;            // between its '<' and its '>'
};

// A pattern's bytes after the '<' (a start tag's name, or an end tag's
// name and '>' after "</") as one word to compare eight bytes with at once.
struct PatternWord {
  std::uint64_t value = 0;
  std::uint64_t mask = 0;
  std::uint32_t length = 0;
};

constexpr PatternWord WordOf(const char* pattern) {
  std::array<std::uint8_t, 8> value{};
  std::array<std::uint8_t, 8> mask{};
  std::uint32_t n = 0;
  for (; pattern[n] != 0; ++n) {
    value[n] = static_cast<std::uint8_t>(pattern[n]);
    mask[n] = 0xFF;
  }
  return {std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(mask), n};
}

struct PatternWords {
  PatternWord start[kInlineElements.size()];
  PatternWord end[kInlineElements.size()];

  constexpr PatternWords() {
    for (std::size_t k = 0; k < kInlineElements.size(); ++k) {
      start[k] = WordOf(kInlineElements[k].start + 1);
      end[k] = WordOf(kInlineElements[k].end + 2);
    }
  }
};

constexpr PatternWords kWords;

// What the tag at a '<' is to the scan, from the sixteen bytes there (zero
// past the end of the text, as the matchers read them).
struct TagAtOpen {
  static constexpr int kNone = -1;
  int kind = kNone;  // the element kind whose start or end pattern matches
  bool end = false;  // the end pattern
  bool image = false;
};

TagAtOpen ReadTag(const office::TagBytes& tag_bytes) {
  const std::uint8_t* bytes = tag_bytes.bytes;
  const auto word_at = [&](int from) {
    std::uint64_t word;
    std::memcpy(&word, bytes + from, sizeof word);
    return word;
  };
  TagAtOpen tag;
  // Every start pattern has its name's first letter after the '<', every
  // end pattern a '/' and then that letter.
  if (bytes[1] == '/') {
    const Candidates& candidates = kCandidates.by_end[bytes[2]];
    const std::uint64_t word = word_at(2);
    for (std::uint8_t n = 0; n < candidates.count; ++n) {
      const PatternWord& end = kWords.end[candidates.kinds[n]];
      if ((word & end.mask) == end.value) return {candidates.kinds[n], true, false};
    }
    return tag;
  }
  const Candidates& candidates = kCandidates.by_start[bytes[1]];
  const std::uint64_t word = word_at(1);
  for (std::uint8_t n = 0; n < candidates.count; ++n) {
    const std::size_t k = candidates.kinds[n];
    const PatternWord& start = kWords.start[k];
    if ((word & start.mask) == start.value &&
        (!kInlineElements[k].needs_name_end || IsNameEnd(bytes[1 + start.length])))
      return {static_cast<int>(k), false, false};
  }
  tag.image = bytes[1] == 'i' && bytes[2] == 'm' && bytes[3] == 'g' &&
              (bytes[4] == ' ' || bytes[4] == '\n' || bytes[4] == '\r');
  return tag;
}

// The first position from `from` on where "-->" starts, or the text's size.
std::uint32_t CommentEnd(ByteView text, std::uint32_t from) {
  for (std::uint32_t i = FindByte(text, from, '-'); i < text.size; i = FindByte(text, i + 1, '-'))
    if (MatchExactAt(text, i, "-->")) return i;
  return text.size;
}

constexpr std::uint32_t kNotBare = 0xFFFFFFFEu;

// The scan of FindAllEmptyInlineElements and, with kSpans, the bare spans
// of FindAllBareSpans at the same time (see there).
template <bool kSpans>
bool FindNested(std::uint32_t extra, ByteView text, CutList& cuts) {
  // The list holds a record for each tag the scan keeps, in order; their
  // flags tell what became of them.
  cuts.Clear();
  constexpr std::uint8_t kCut = 1;        // an empty element's tag
  constexpr std::uint8_t kCleared = 2;    // a start tag text or an image took off the open lists
  constexpr std::uint8_t kRemoved = 4;    // a bare span's tag, which goes with its partner
  constexpr std::uint8_t kAfterOpen = 8;  // a start tag right after a '<' no '>' has closed
  // Every tag the scan cuts ends with its '>', so a cut that follows another
  // at once follows a '>': removing the cuts joins only bytes outside tags
  // (CutsJoinOnlyOutsideTags) when no tag cut lies after a '<' still open.
  // The nearest '<' or '>' before each tag kept is looked for once: that
  // walk stops at the tag before, so the walks never overlap.
  const auto after_open = [&](std::uint32_t i) {
    if (i == 0 || text.data[i - 1] == '>') return false;
    const std::uint32_t angle = FindLastTagMark(text, 0, i);
    return angle != i && text.data[angle] == '<';
  };
  const auto add = [&](std::uint32_t first, std::uint32_t last, std::uint8_t flag) {
    cuts.Add(first, last).flag = flag;
  };
  std::array<std::vector<std::uint32_t>, kInlineElements.size()> open;  // tag indexes
  std::size_t open_count = 0;
  std::uint32_t pending = kNotOpen;  // the start tag waiting for its '>'
  bool in_tag = false;
  constexpr std::size_t kSpan = kInlineElements.size() - 1;
  static_assert(kInlineElements[kSpan].start[1] == 's' && kInlineElements[kSpan].start[2] == 'p');
  std::uint32_t filled = 0;  // one bit for each kind whose open list may hold tags
  const auto clear_all = [&] {
    for (; filled != 0; filled &= filled - 1) {
      const auto kind = static_cast<std::size_t>(std::countr_zero(filled));
      if (kSpans && kind == kSpan)
        for (std::uint32_t k : open[kind]) cuts[k].flag |= kCleared;
      open[kind].clear();
    }
    open_count = 0;
  };
  // The span start tags not yet paired as brackets, innermost last: the
  // index of a bare one in the list, kNotBare for another. Comments and
  // scripts hold no spans here.
  std::vector<std::uint32_t> spans;
  bool in_script = false;
  std::uint32_t spans_from = 0;  // a comment ends here: no span before it

  // The steps at a '<'. False where the scan gives up.
  const auto at_open = [&](std::uint32_t i) {
    const office::TagBytes bytes(text, i);
    bool span_start = false;
    bool bare = false;
    TagAtOpen span;                    // a span's start or end tag to the empty elements too
    std::uint32_t partner = kNotOpen;  // the bare start tag this end tag goes with
    if (kSpans && i >= spans_from) {
      const std::uint8_t second = bytes.bytes[1];
      if (in_script) {
        if (second == '/' && bytes.Has(1, "/script>")) in_script = false;
      } else if (second == 's') {
        if (bytes.Has(1, "span")) {
          span_start = true;
          bare = bytes.bytes[5] == '>' ||
                 ((extra & kExtraEmptyStyleSpans) && bytes.Has(5, " style=''>"));
          if (IsNameEnd(bytes.bytes[5])) span = {static_cast<int>(kSpan), false, false};
        } else if (bytes.Has(1, "script>")) {
          in_script = true;
        }
      } else if (second == '!') {
        if (bytes.Has(1, "!--")) spans_from = CommentEnd(text, i + 1);
      } else if (second == '/' && bytes.bytes[2] == 's' && bytes.Has(1, "/span>")) {
        span = {static_cast<int>(kSpan), true, false};
        if (!spans.empty()) {
          partner = spans.back();
          spans.pop_back();
          if (partner == kNotBare) partner = kNotOpen;
        }
      }
    }
    if (pending != kNotOpen) return false;  // a start tag that another '<' interrupts
    in_tag = true;
    if (partner != kNotOpen) {
      // The end tag goes with its bare start tag: to the empty elements
      // neither is there. The start tag then must be the innermost open
      // span still, or cleared by text or an image; where an end tag took
      // it, or a span only the empty elements see lies above it, the scan
      // gives up.
      CutRecord& start = cuts[partner];
      if ((start.flag & kAfterOpen) || after_open(i)) return false;
      if (!(start.flag & kCleared)) {
        if (open[kSpan].empty() || open[kSpan].back() != partner) return false;
        open[kSpan].pop_back();
        --open_count;
      }
      start.flag |= kRemoved;
      add(i, i + 6, kRemoved);
      return true;
    }
    const std::uint32_t pushed = cuts.count();
    if (span.kind != TagAtOpen::kNone ||
        kPairs.Passes(bytes.bytes[1], bytes.bytes[2], bytes.bytes[3])) {
      const TagAtOpen tag = span.kind != TagAtOpen::kNone ? span : ReadTag(bytes);
      if (tag.kind != TagAtOpen::kNone && !tag.end) {
        pending = pushed;
        open[tag.kind].push_back(pending);
        filled |= 1u << tag.kind;
        ++open_count;
        add(i, i, after_open(i) ? kAfterOpen : 0);
      } else if (tag.kind != TagAtOpen::kNone) {
        if (!open[tag.kind].empty()) {
          CutRecord& start = cuts[open[tag.kind].back()];
          if ((start.flag & kAfterOpen) || after_open(i)) return false;
          start.flag |= kCut;
          open[tag.kind].pop_back();
          --open_count;
          add(i, i + kWords.end[tag.kind].length + 1, kCut);
        }
      } else if (tag.image) {
        clear_all();
      }
    }
    if (span_start) {
      // A bare start tag is a span start tag to the empty elements too.
      if (bare && pushed == cuts.count()) return false;
      spans.push_back(bare ? pushed : kNotBare);
    }
    return true;
  };

  // Sixty-four bytes at a time. With nothing open only the '<' of a start
  // tag of some kind matters to the empty elements: an end tag has nothing
  // to pair with, text and images nothing to clear, and no start tag waits
  // for its '>' (`in_tag` is then behind, which nothing reads before the
  // next start tag sets it). With something open every '<' and '>'
  // matters, and outside tags the bytes of text (not blanks); their masks
  // are made only for the blocks where something is open. The spans react
  // to '<' with an 's' or a '!' after it, or "/s".
  const std::uint8_t* const data = text.data;
  const std::uint32_t size = text.size;
  for (std::uint64_t base = 0; base < size; base += 64) {
    const std::uint64_t opens = ByteMasks64(text, base).Equal('<');
    std::uint64_t live = ~std::uint64_t{0};
    std::uint64_t closes = 0;
    std::uint64_t words = 0;
    bool closes_made = false;
    bool words_made = false;
    for (;;) {
      std::uint64_t bit = 0;  // of the '<' to take the steps at
      if (open_count == 0) {
        std::uint64_t starts = opens & live;
        for (; starts != 0; starts &= starts - 1) {
          const std::uint64_t i = base + static_cast<std::uint64_t>(std::countr_zero(starts));
          std::uint16_t pair = 0;
          if (size - i > 2) {
            std::memcpy(&pair, data + i + 1, sizeof pair);
          } else {
            pair = static_cast<std::uint16_t>(text.at(i + 1) | text.at(i + 2) << 8);
          }
          if (kSpans && i >= spans_from ? kPairs.PassesStartOrSpan(pair) : kPairs.PassesStart(pair))
            break;
        }
        if (starts == 0) break;
        bit = static_cast<std::uint64_t>(std::countr_zero(starts));
        live = BitsFrom(bit + 1);
      } else {
        // Loaded again here, after the stores above, so that the masks are
        // made only where something is open, and the text's only where it
        // may follow a tag that something open waits behind.
        if (!closes_made) {
          closes = ByteMasks64(text, base).Equal('>');
          closes_made = true;
        }
        if (!in_tag && !words_made) {
          words = ~ByteMasks64(text, base).EqualAny(' ', '\t', '\r', '\n') & BitsBelow(size - base);
          words_made = true;
        }
        const std::uint64_t wanted = (opens | closes | (in_tag ? 0 : words)) & live;
        if (wanted == 0) break;
        bit = static_cast<std::uint64_t>(std::countr_zero(wanted));
        live = BitsFrom(bit + 1);
        const auto i = static_cast<std::uint32_t>(base + bit);
        if ((closes >> bit) & 1u) {
          if (pending != kNotOpen) cuts[pending].last = i;
          pending = kNotOpen;
          in_tag = false;
          // Text mostly follows a tag at once: nothing open is then empty.
          if (size - i > 1) {
            const std::uint8_t next = data[i + 1];
            if (next != '<' && next != '>' && !IsSpaceTabCrLf(next)) {
              clear_all();
              live = BitsFrom(bit + 2);
            }
          }
          continue;
        }
        if (((opens >> bit) & 1u) == 0) {
          clear_all();  // text: nothing open here is empty
          continue;
        }
      }
      if (!at_open(static_cast<std::uint32_t>(base + bit))) return false;
    }
  }
  // Each step's cuts must join only bytes outside tags in the text it
  // scans (above); a bare span's tags are whole tags, so the empty elements'
  // cuts do so in the text they leave exactly where they do here. The tags
  // that stay then cover nothing.
  for (std::uint32_t k = 0; k < cuts.count(); ++k) {
    CutRecord& cut = cuts[k];
    if ((cut.flag & (kCut | kRemoved)) == 0) {
      cut.first = 1;
      cut.last = 0;
    }
    cut.flag = 0;
  }
  return true;
}

}  // namespace

std::uint32_t FindEmptyInlineElements(ByteView text, CutList& cuts) {
  cuts.Clear();
  std::array<OpenElement, kInlineElements.size()> open{};
  bool any_open = false;  // lets a run of text clear the table once, not per byte
  bool in_tag = false;
  const auto clear_all = [&] {
    if (!any_open) return;
    open.fill(OpenElement{});
    any_open = false;
  };

  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t c = text.at(i);
    if (c == '<') {
      in_tag = true;
      bool matched = false;
      for (std::size_t k = 0; k < kInlineElements.size() && !matched; ++k) {
        const InlineElement& element = kInlineElements[k];
        if (MatchExactAt(text, i, element.start) &&
            (!element.needs_name_end ||
             IsNameEnd(text.at(std::uint64_t{i} + std::strlen(element.start))))) {
          open[k].start = i;
          open[k].pending = true;
          any_open = true;
          matched = true;
        } else if (MatchExactAt(text, i, element.end)) {
          if (open[k].start != kNotOpen) {
            cuts.Add(open[k].start, open[k].end);
            cuts.Add(i, i + static_cast<std::uint32_t>(std::strlen(element.end)) - 1);
            open[k] = OpenElement{};
          }
          matched = true;
        }
      }
      if (!matched && MatchExactAt(text, i, "<img")) {
        const std::uint8_t after = text.at(std::uint64_t{i} + 4);
        if (after == ' ' || after == '\n' || after == '\r') clear_all();  // an image is content
      }
    }
    if (c == '>') {
      if (any_open) {
        for (OpenElement& element : open) {
          if (!element.pending) continue;
          element.end = i;
          element.pending = false;
        }
      }
      in_tag = false;
    } else if (!in_tag && !IsSpaceTabCrLf(c)) {
      clear_all();  // text: nothing open here is empty
    }
  }
  return cuts.count();
}

// Each scan pairs an end tag with the start tag of its kind that comes
// right before it (no other tag of that kind between, no text or image since):
// it removes every adjacent couple of each kind. Repeating that until nothing
// is left pairs start and end tags of each kind as brackets, each stretch
// between two pieces of text (or images) on its own. Tags of one kind never
// change what happens to another, and text never moves, so one scan with a
// stack per kind finds them all, as long as removals join only bytes outside
// tags (CutsJoinOnlyOutsideTags) and every start tag is closed by its '>'
// before the next '<'.
bool FindAllEmptyInlineElements(ByteView text, CutList& cuts) {
  return FindNested<false>(0, text, cuts);
}

// A bare span's tags are whole tags ("<span>" and the like, "</span>"), so
// once FindAllBareSpans could remove them all at once, the text they leave
// holds every other tag as it was. Its scan for empty elements sees the
// same tags, text and images here, once the bare spans' tags are passed
// over: a bare start tag is an open span that its partner closes without a
// cut, unless text or an image cleared it before.
bool FindAllBareSpansAndEmptyInlineElements(std::uint32_t extra, ByteView text, CutList& cuts) {
  return FindNested<true>(extra, text, cuts);
}

}  // namespace wp

// Shifts the left offsets of the body's elements by amounts given per unit and
// writes every number it touches in one normal form.
//
// Two rebuilds, the one as if after the other: the first looks for
// "margin-left" in style attributes, the second (over the first one's result)
// for "left". In both, the "margin-left" declarations of the head's style
// rules are found as well; those are never shifted, only rewritten. One scan
// normally finds the values of both (RebuildJoined); where the first
// rebuild's changes could matter to the second, they run in turn. A value is shifted when it
// comes from a style attribute and either every value is to be adjusted or it
// is negative; its unit (pt, mm or px, lower case only) chooses the amount.
// Numbers are written with "%.3f" and lose their trailing zeros and point.
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "webprep.h"

namespace wp {
namespace {

// The names the scan matches, with what must follow them.
constexpr FoldedWord kStyleAttribute("style=");
constexpr FoldedWord kLeftName("left:");
constexpr FoldedWord kMarginLeftName("margin-left:");

enum class ValueKind : std::uint8_t { kAttribute, kRule };
enum class Unit : std::uint8_t { kNone, kPt, kMm, kPx };

// One number found by a rebuild's scan: bytes first..last (inclusive).
struct ValueRecord {
  ValueKind kind;
  Unit unit;
  std::uint32_t first;
  std::uint32_t last;
};

struct ShiftOptions {
  float pt = 0;
  float mm = 0;
  float px = 0;
  bool adjust_all = false;
  bool tables_only = false;
};

bool IsNumberByte(std::uint8_t b) {
  return (b >= '0' && b <= '9') || b == '.' || b == '-';
}

Unit UnitAt(ByteView text, std::uint32_t p) {
  const std::uint8_t a = text.at(p);
  const std::uint8_t b = text.at(std::uint64_t{p} + 1);
  if (a == 'p' && b == 't') return Unit::kPt;
  if (a == 'm' && b == 'm') return Unit::kMm;
  if (a == 'p' && b == 'x') return Unit::kPx;
  return Unit::kNone;
}

// The state of reading one property's values: a rebuild reads one, the
// joined rebuild both at once.
struct ValueReader {
  ValueReader(const char* wanted_name, std::vector<ValueRecord>& found)
      : wanted(wanted_name),
        length(static_cast<std::uint32_t>(std::strlen(wanted_name))),
        records(&found) {}

  const char* wanted;    // the property looked for in style attributes
  std::uint32_t length;  // of `wanted`, where its ':' stands after the name
  std::vector<ValueRecord>* records;
  bool property = false;
  bool rule_property = false;
  bool colon = false;
  bool has_number = false;
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  void ClearValue() {
    colon = false;
    has_number = false;
  }
};

// The first position at or after `p` holding '<' or '>', ':' when `colon`
// is set, or where one of two property names could begin: the name's first
// letter (given in lower case) in either case with the ':' after the name
// in its place. The names may be the same. Inside a comment (kComment) a
// '<' counts only before 'h' or 't' (in either case) and a '>' only after a
// '-'. Returns text.size when there is none.
template <bool kComment>
std::uint32_t SkipToTagColonOrNames(ByteView text, std::uint32_t p, bool colon,
                                    const ValueReader& one, const ValueReader& other) {
  const std::uint8_t a = static_cast<std::uint8_t>(one.wanted[0]);
  const std::uint8_t b = static_cast<std::uint8_t>(other.wanted[0]);
  const std::uint32_t a_colon = one.length;
  const std::uint32_t b_colon = other.length;
  // Without a colon to stop at, '<' stands in for it.
  const std::uint8_t extra = colon ? ':' : '<';
  const std::uint8_t* data = text.data;
  const std::uint32_t size = text.size;
#ifdef WP_BYTE_SEARCH_SSE2
  const std::uint32_t reach = (a_colon > b_colon ? a_colon : b_colon) + 16;
  // Inside a comment the byte before p is read too.
  if (p < size && (!kComment || p > 0)) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i close = _mm_set1_epi8('>');
    const __m128i more = _mm_set1_epi8(static_cast<char>(extra));
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vcolon = _mm_set1_epi8(':');
    // Sixteen positions a round while their bytes and the colons after the
    // names lie inside the view.
    while (size - p >= reach) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      const __m128i fv = _mm_or_si128(v, lower);
      const __m128i ca = _mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + a_colon)), vcolon);
      const __m128i cb = _mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + b_colon)), vcolon);
      const __m128i names = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(fv, va), ca),
                                         _mm_and_si128(_mm_cmpeq_epi8(fv, vb), cb));
      __m128i bytes = _mm_cmpeq_epi8(v, more);
      if constexpr (kComment) {
        const __m128i fw =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1)), lower);
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p - 1));
        const __m128i tag_name = _mm_or_si128(_mm_cmpeq_epi8(fw, _mm_set1_epi8('h')),
                                              _mm_cmpeq_epi8(fw, _mm_set1_epi8('t')));
        bytes = _mm_or_si128(
            bytes, _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, open), tag_name),
                                _mm_and_si128(_mm_cmpeq_epi8(v, close),
                                              _mm_cmpeq_epi8(before, _mm_set1_epi8('-')))));
      } else {
        bytes =
            _mm_or_si128(bytes, _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
      }
      const int mask = _mm_movemask_epi8(_mm_or_si128(bytes, names));
      if (mask != 0)
        return p + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
      p += 16;
    }
  }
#endif
  for (; p < size; ++p) {
    const std::uint8_t c = data[p];
    if (c == extra) return p;
    if (kComment) {
      const std::uint8_t next = text.at(std::uint64_t{p} + 1) | 0x20;
      if (c == '<' && (next == 'h' || next == 't')) return p;
      if (c == '>' && text.before(p) == '-') return p;
    } else if (c == '<' || c == '>') {
      return p;
    }
    // Setting bit 5 folds a letter to lower case and makes no other byte a
    // lower-case letter.
    const std::uint8_t folded = c | 0x20;
    if ((folded == a && text.at(std::uint64_t{p} + a_colon) == ':') ||
        (folded == b && text.at(std::uint64_t{p} + b_colon) == ':'))
      return p;
  }
  return size;
}

// The first position at or after `p` where a tag of the body that has not
// reached its style attribute can change the scan's state: a '<' before 'h'
// or, with kTable, before 't' (in either case), an 'l' in either case with a
// ':' four bytes on, which each name the scan reads ends with ("left:"), and
// outside a comment (kComment false) a '<' before '!', inside one the '-' of
// a "->". Returns text.size when there is none.
template <bool kComment, bool kTable>
std::uint32_t SkipToPlainStop(ByteView text, std::uint32_t p) {
  const std::uint8_t* data = text.data;
  const std::uint32_t size = text.size;
  // A stop at a byte whose pair is not there costs only a step.
  const auto stop = [&](std::uint32_t i) {
    const std::uint8_t c = data[i];
    const std::uint8_t next = text.at(std::uint64_t{i} + 1);
    const std::uint8_t fn = next | 0x20;
    if (c == '<') return (!kComment && next == '!') || fn == 'h' || (kTable && fn == 't');
    if ((c | 0x20) == 'l' && text.at(std::uint64_t{i} + 4) == ':') return true;
    return kComment && c == '-' && next == '>';
  };
#ifdef WP_BYTE_SEARCH_SSE2
  if (p < size) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i t = _mm_set1_epi8('t');
    const __m128i h = _mm_set1_epi8('h');
    // Sixteen positions a round while their bytes and the four after them
    // lie inside the view.
    while (size - p >= 20) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
      const __m128i fv = _mm_or_si128(v, lower);
      const __m128i fw = _mm_or_si128(w, lower);
      __m128i after_open = _mm_cmpeq_epi8(fw, h);
      if constexpr (kTable) after_open = _mm_or_si128(after_open, _mm_cmpeq_epi8(fw, t));
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 4));
      __m128i more = _mm_and_si128(_mm_cmpeq_epi8(fv, _mm_set1_epi8('l')),
                                   _mm_cmpeq_epi8(x, _mm_set1_epi8(':')));
      if constexpr (kComment) {
        more = _mm_or_si128(more, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')),
                                                _mm_cmpeq_epi8(w, _mm_set1_epi8('>'))));
      } else {
        after_open = _mm_or_si128(after_open, _mm_cmpeq_epi8(w, _mm_set1_epi8('!')));
      }
      const __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, open), after_open), more);
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0)
        return p + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
      p += 16;
    }
  }
#endif
  for (; p < size; ++p)
    if (stop(p)) return p;
  return size;
}

// Whether the declaration `name` ("margin-left" or "left") with its ':'
// starts at p: after a blank, an apostrophe or a ';', or in a rule also a
// '{' (what MatchPropertyAt and MatchRulePropertyAt say).
bool PropertyAt(ByteView text, std::uint32_t p, const char* name, bool rule) {
  const bool named = name[0] == 'l' ? kLeftName.At(text, p) : kMarginLeftName.At(text, p);
  if (!named) return false;
  const std::uint8_t b = text.before(p);
  return IsSpaceTabCrLf(b) || b == '\'' || b == ';' || (rule && b == '{');
}

// The bytes the scan can act on inside a tag, by its step.
constexpr ByteTable kTagBytes("<>");
constexpr ByteTable kTableTagBytes("<>sS");
constexpr ByteTable kColonBytes("<>:");
constexpr ByteTable kRuleOpenBytes("<>{");
constexpr ByteTable kRuleNameBytes("<>}mM");
constexpr ByteTable kRuleColonBytes("<>}:");
constexpr ByteTable kRuleNameOrColonBytes("<>}mM:");

// The scan of a rebuild, for one or two readers. Each reader looks for its
// own property in style attributes; style rules are always searched for
// "margin-left". Every reader sees the text as if it were scanned alone.
template <std::size_t kReaders>
class ValueScan {
 public:
  ValueScan(ByteView text, bool tables_only, std::array<ValueReader, kReaders>& readers)
      : text_(text), tables_only_(tables_only), readers_(readers) {}

  // In the body, outside a tag and in a tag until its style attribute is
  // found, most tags change nothing but whether the scan is inside a tag:
  // those go by unstepped (PlainStep), and a position that needs to know
  // asks the text before it (InTagAt). Everywhere else each state skips to
  // the next byte it can act on.
  void Run() {
    std::uint32_t p = 0;
    while (p < text_.size) {
      if (Plain()) {
        p = PlainStep(p);
      } else {
        p = RunFrom(p);
        plain_since_ = p;
      }
    }
  }

 private:
  bool Plain() const { return !in_head_ && (!in_tag_ || !style_attribute_); }

  // One stop of the plain state from p on; returns where the scan goes on.
  // A '<' passed over would open a tag and clear the attribute's state, a
  // '>' passed over would close it: outside a tag both are cleared at once,
  // and a stop other than a '<' outside a comment takes whether it is in a
  // tag from the last of them. Outside a comment a tag is read only when a
  // name may stand in it, from its '<' on (Replay). Only an open table tag
  // (which a '>' closes) makes every '<' and '>' a stop.
  std::uint32_t PlainStep(std::uint32_t p) {
    if (!in_tag_) ClearAttribute();
    if (tables_only_ && table_tag_) {
      p = SkipTo(text_, p, kTableTagBytes);
    } else if (in_comment_) {
      p = tables_only_ ? SkipToPlainStop<true, true>(text_, p)
                       : SkipToPlainStop<true, false>(text_, p);
      if (p < text_.size && text_.data[p] == '-') {
        ++p;  // the '>' of a "->"
      } else if (p < text_.size) {
        // A name may end here, or a tag name may change what the scan makes
        // of a style attribute before it: the comment, one tag to the scan,
        // is read again from its start, or from where the plain state began
        // inside it (a head tag before that must not be read twice).
        if (comment_start_ < plain_since_) return Replay(plain_since_);
        in_comment_ = false;
        return Replay(comment_start_);
      }
    } else {
      p = tables_only_ ? SkipToPlainStop<false, true>(text_, p)
                       : SkipToPlainStop<false, false>(text_, p);
      if (p < text_.size && text_.data[p] != '<') {
        // A name may end here: the tag around it, if any, is read whole.
        in_tag_ = InTagAt(p);
        return in_tag_ ? Replay(last_mark_) : p + 1;
      }
    }
    if (p >= text_.size) return p;
    if (!in_comment_ && text_.data[p] != '<') in_tag_ = InTagAt(p);
    Step(p);
    return Next(p);
  }

  // Steps the tag or comment from p on (its '<', or inside a comment where
  // the plain state began) as far as the plain state reads it: up to its
  // style attribute, its end or the next tag. Every byte from p on was
  // passed over or stepped in the plain state, in the body: stepping it
  // again changes nothing that stepping it once did not (a table tag stays
  // one).
  std::uint32_t Replay(std::uint32_t p) {
    for (;;) {
      Step(p);
      p = Next(p);
      if (!Plain() || !in_tag_) return p;
      p = SkipToTagOrName(text_, p, "style");
      if (p >= text_.size || (text_.data[p] == '<' && !in_comment_)) return p;
    }
  }

  // Whether p (outside a comment) lies in a tag: the last '<' or '>' before
  // it is a '<'. Asked in increasing order; each byte is searched once.
  bool InTagAt(std::uint32_t p) {
    const std::uint32_t mark = FindLastTagMark(text_, marks_to_, p);
    if (mark < p) {
      last_mark_ = mark;
      last_mark_opens_ = text_.data[mark] == '<';
    }
    marks_to_ = p;
    return last_mark_opens_;
  }

  void ClearAttribute() {
    style_attribute_ = false;
    for (ValueReader& reader : Readers()) {
      reader.property = false;
      reader.ClearValue();
    }
  }

  // Steps from p on until the scan is back in the plain state; returns where
  // it goes on.
  std::uint32_t RunFrom(std::uint32_t p) {
    while (p < text_.size) {
      p = NextActive(p);
      if (p >= text_.size) break;
      Step(p);
      p = Next(p);
      if (Plain()) return p;
    }
    return p;
  }

  // What the byte at p does.
  void Step(std::uint32_t p) {
    const std::uint8_t c = text_.at(p);
    if (c == '<' || c == '>') {
      marks_to_ = p + 1;
      last_mark_ = p;
      last_mark_opens_ = c == '<';
    }
    if (c == '<' && !in_comment_) {
      in_tag_ = true;
      const bool comment = text_.at(std::uint64_t{p} + 1) == '!' && MatchNoCaseAt(text_, p, "<!--");
      if (comment) {
        in_comment_ = true;
        comment_start_ = p;
        in_rule_ = false;
      }
      style_attribute_ = false;
      for (ValueReader& reader : Readers()) {
        if (comment) reader.rule_property = false;
        reader.property = false;
        reader.ClearValue();
      }
      // At a '<' only a tag name can change anything: a table's, the head's
      // start, or in the head its end and a style block's start or end.
      const std::uint8_t second = Fold(text_.at(std::uint64_t{p} + 1));
      if (second == 't' ? Fold(text_.at(std::uint64_t{p} + 2)) == 'a'
                        : (in_head_ ? second == '/' || second == 's' : second == 'h'))
        Examine(p);
    } else if (c == '>' && in_tag_) {
      if (!in_comment_) {
        in_tag_ = false;
        table_tag_ = false;
      } else if (p >= 2 && MatchNoCaseAt(text_, p - 2, "-->")) {
        in_comment_ = false;
        in_tag_ = false;
      } else {
        Examine(p);
      }
    } else if (c != '>' && in_tag_) {
      // Inside a comment '<' is an ordinary byte, so a style block wrapped
      // in a comment is examined byte by byte.
      Examine(p);
    }
  }

  std::array<ValueReader, kReaders>& Readers() const { return readers_; }

  // Where the scan goes on after the byte at p: past the number a reader
  // took there.
  std::uint32_t Next(std::uint32_t p) const { return resume_ > p + 1 ? resume_ : p + 1; }

  // The next byte at or after p that the scan can act on in its present
  // state; every byte passed over would leave the state of each reader as
  // it is.
  std::uint32_t NextActive(std::uint32_t p) const {
    if (!in_tag_) return FindByte(text_, p, '<');
    if (!in_head_) {
      // The names still looked for, and whether a reader waits for its ':'.
      const ValueReader* names[2] = {nullptr, nullptr};
      std::uint32_t named = 0;
      bool colon = false;
      for (const ValueReader& reader : Readers()) {
        if (!reader.property) {
          names[named++] = &reader;
        } else if (reader.colon) {
          return p;
        } else {
          colon = true;
        }
      }
      if (named == 0) return SkipTo(text_, p, kColonBytes);
      // Inside a comment only a tag name or the comment's end can act at a
      // '<' or '>'.
      return in_comment_
                 ? SkipToTagColonOrNames<true>(text_, p, colon, *names[0], *names[named - 1])
                 : SkipToTagColonOrNames<false>(text_, p, colon, *names[0], *names[named - 1]);
    }
    if (tables_only_ || !in_style_block_ || !in_comment_) return SkipTo(text_, p, kTagBytes);
    if (!in_rule_) return SkipTo(text_, p, kRuleOpenBytes);
    bool name = false;
    bool colon = false;
    for (const ValueReader& reader : Readers()) {
      if (!reader.rule_property) {
        name = true;
      } else if (reader.colon) {
        return p;
      } else {
        colon = true;
      }
    }
    if (name && colon) return SkipTo(text_, p, kRuleNameOrColonBytes);
    return SkipTo(text_, p, name ? kRuleNameBytes : kRuleColonBytes);
  }

  // The matchers run only where the byte at p (and, for tag names, the one
  // after the '<') can begin their pattern.
  void Examine(std::uint32_t p) {
    const std::uint8_t c = text_.at(p);
    const bool open = c == '<';
    const std::uint8_t second = open ? Fold(text_.at(std::uint64_t{p} + 1)) : 0;
    if (second == 't' && !table_tag_ && Fold(text_.at(std::uint64_t{p} + 2)) == 'a' &&
        MatchTagNameAt(text_, p, "<table"))
      table_tag_ = true;
    if (!in_head_) {
      if (second == 'h' && MatchTagNameAt(text_, p, "<head")) {
        in_head_ = true;
        return;
      }
      if (!style_attribute_) {
        // An attribute: "style" after a blank and before '='.
        if (kStyleAttribute.At(text_, p) && IsSpaceTabCrLf(text_.before(p))) {
          style_attribute_ = !tables_only_ || table_tag_;
          for (ValueReader& reader : Readers()) reader.property = false;
        }
        return;
      }
      for (ValueReader& reader : Readers()) {
        if (!reader.property) {
          if (Fold(c) == static_cast<std::uint8_t>(reader.wanted[0]) &&
              PropertyAt(text_, p, reader.wanted, false)) {
            reader.property = true;
            reader.ClearValue();
            reader.colon = true;
            TakeValue(reader, p + reader.length + 1);
          }
        } else {
          ReadValue(reader, p, ValueKind::kAttribute);
        }
      }
      return;
    }

    // In the head: the rules of a style block, inside its comment.
    if (second == '/' && MatchTagNameAt(text_, p, "</head")) in_head_ = false;
    if (tables_only_) return;
    if (!in_style_block_) {
      if (second != 's' || !MatchTagNameAt(text_, p, "<style")) return;
      in_style_block_ = true;
      in_rule_ = false;
    } else if (second == '/' && MatchTagNameAt(text_, p, "</style")) {
      in_style_block_ = false;
      return;
    }
    if (!in_comment_) return;
    if (!in_rule_) {
      if (c == '{') {
        in_rule_ = true;
        for (ValueReader& reader : Readers()) reader.rule_property = false;
      }
      return;
    }
    if (c == '}') in_rule_ = false;  // and the byte may still end a value
    for (ValueReader& reader : Readers()) {
      if (!reader.rule_property) {
        if (Fold(c) == 'm' && PropertyAt(text_, p, "margin-left", true)) {
          reader.rule_property = true;
          reader.ClearValue();
        }
      } else {
        ReadValue(reader, p, ValueKind::kRule);
      }
    }
  }

  // The value of a style attribute's declaration whose name and ':' end
  // before `from`, read at once: no byte of the name, its ':' or the number
  // can start another name or end a tag, and neither can the byte that ends
  // the number, as it follows a ':' or a number byte. Only an ending '<' or
  // '>' (or the text's end) is left to the scan, which reads it as ever.
  void TakeValue(ValueReader& reader, std::uint32_t from) {
    std::uint32_t end = from;
    while (end < text_.size && IsNumberByte(text_.data[end])) ++end;
    if (end > from) {
      reader.has_number = true;
      reader.first = from;
      reader.last = end - 1;
    }
    const std::uint8_t c = text_.at(end);
    if (end >= text_.size || c == '<' || c == '>') {
      if (end > resume_) resume_ = end;
      return;
    }
    if (reader.has_number)
      reader.records->push_back(
          {ValueKind::kAttribute, UnitAt(text_, end), reader.first, reader.last});
    reader.property = false;
    reader.ClearValue();
    if (end + 1 > resume_) resume_ = end + 1;
  }

  // The value after the property's name: a ':' and then, without any blank,
  // the number's bytes. The first other byte ends it.
  void ReadValue(ValueReader& reader, std::uint32_t p, ValueKind kind) {
    const std::uint8_t c = text_.at(p);
    if (!reader.colon) {
      if (c == ':') reader.colon = true;
      return;
    }
    if (IsNumberByte(c)) {
      if (!reader.has_number) {
        reader.has_number = true;
        reader.first = p;
      }
      // The rest of the number is taken at once: a number byte changes
      // nothing else, for this reader or any other, so the scan goes on
      // after it.
      std::uint32_t end = p + 1;
      while (end < text_.size && IsNumberByte(text_.data[end])) ++end;
      reader.last = end - 1;
      if (end > resume_) resume_ = end;
      return;
    }
    if (reader.has_number)
      reader.records->push_back({kind, UnitAt(text_, p), reader.first, reader.last});
    if (kind == ValueKind::kAttribute) {
      reader.property = false;
    } else {
      reader.rule_property = false;
    }
    reader.ClearValue();
  }

  ByteView text_;
  bool tables_only_;
  std::array<ValueReader, kReaders>& readers_;

  bool in_tag_ = false;
  bool in_comment_ = false;
  bool in_head_ = false;
  bool in_style_block_ = false;
  bool in_rule_ = false;
  bool style_attribute_ = false;
  bool table_tag_ = false;
  std::uint32_t resume_ = 0;  // the end of the last number a reader took
  // The text before marks_to_ was searched for '<' and '>'; the last one
  // found was a '<'.
  std::uint32_t comment_start_ = 0;  // the '<' of the comment the scan is in
  std::uint32_t plain_since_ = 0;    // where the plain state last began
  std::uint32_t marks_to_ = 0;
  std::uint32_t last_mark_ = 0;
  bool last_mark_opens_ = false;
};

// Room for "%.3f" of any double: up to 309 integer digits, a sign, the point,
// three decimals and the terminator.
constexpr std::size_t kNumberRoom = 400;

// Writes `value` as "%.3f" does into `number` (at least 24 bytes) and returns
// the length, or 0 where the exact thousandths are not worked out here: at
// 2^53 and above, and halfway between two thousandths (where the rounding
// rule decides). A double is a 53-bit integer m times 2^-s, so value * 1000
// is m * 1000 (below 2^63) shifted right by s, and the bits shifted out say
// exactly which way it rounds.
int FormatThousandths(double value, char* number) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t thousandths = 0;
  if (exponent != 0) {
    const int shift = 1075 - exponent;
    if (shift < 0) return 0;
    const std::uint64_t scaled =
        ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) * 1000;
    if (shift == 0) {
      thousandths = scaled;
    } else if (shift < 64) {
      // Below 2^-11 (a shift of 64 or more) the value rounds to 0.
      thousandths = scaled >> shift;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest == half) return 0;
      if (rest > half) ++thousandths;
    }
  }
  char digits[24];
  int count = 0;
  std::uint64_t whole = thousandths / 1000;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  int length = 0;
  if ((bits >> 63) != 0) number[length++] = '-';
  while (count > 0) number[length++] = digits[--count];
  const auto fraction = static_cast<unsigned>(thousandths % 1000);
  number[length++] = '.';
  number[length++] = static_cast<char>('0' + fraction / 100);
  number[length++] = static_cast<char>('0' + fraction / 10 % 10);
  number[length++] = static_cast<char>('0' + fraction % 10);
  return length;
}

// Appends the normal form of a number without a sign, with at most one
// point, nine digits before it and three after it, when the number is one:
// what "%.3f" writes of it, its trailing zeros and point taken off, is its
// digits without the leading zeros of the whole part and the trailing ones
// of the fraction (the value read differs from the exact one by far less
// than half a thousandth). Returns false, having appended nothing, for any
// other number.
bool AppendShortNumber(ByteView text, const ValueRecord& record, std::string& texts) {
  const std::uint8_t* begin = text.data + record.first;
  const std::uint8_t* end = text.data + record.last + 1;
  const std::uint8_t* point = end;
  for (const std::uint8_t* b = begin; b < end; ++b) {
    if (*b == '.' && point == end) {
      point = b;
    } else if (*b < '0' || *b > '9') {
      return false;
    }
  }
  const std::uint8_t* whole = begin;
  while (whole < point && *whole == '0') ++whole;
  if (point - whole > 9) return false;
  const std::uint8_t* fraction_end = end;
  if (point < end) {
    if (end - point - 1 > 3) return false;
    while (fraction_end > point + 1 && fraction_end[-1] == '0') --fraction_end;
  }
  if (whole == point) {
    texts.push_back('0');
  } else {
    texts.append(reinterpret_cast<const char*>(whole), static_cast<std::size_t>(point - whole));
  }
  if (point < end && fraction_end > point + 1)
    texts.append(reinterpret_cast<const char*>(point),
                 static_cast<std::size_t>(fraction_end - point));
  return true;
}

// Appends the new text of one number to `texts`.
void FormatValue(ByteView text, const ValueRecord& record, const ShiftOptions& options,
                 std::string& texts) {
  // A number without a '-' is shifted only where every value is.
  const bool may_shift =
      record.kind == ValueKind::kAttribute && options.adjust_all && record.unit != Unit::kNone;
  if (!may_shift && AppendShortNumber(text, record, texts)) return;
  double value = ParseDecimal(text, record.first, record.last);
  if (record.kind == ValueKind::kAttribute && (options.adjust_all || value < 0)) {
    switch (record.unit) {
      case Unit::kPt: value += options.pt; break;
      case Unit::kMm: value += options.mm; break;
      case Unit::kPx: value += options.px; break;
      case Unit::kNone: break;
    }
  }
  if (!std::isfinite(value)) {
    // Only a number of more than 300 digits gets here; it stays as it was.
    texts.append(reinterpret_cast<const char*>(text.data) + record.first,
                 record.last - record.first + 1);
    return;
  }
  char number[kNumberRoom];
  int length = FormatThousandths(value, number);
  if (length == 0) length = std::snprintf(number, sizeof number, "%.3f", value);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof number) length = 0;
  while (length > 0 && number[length - 1] == '0') --length;
  if (length > 0 && number[length - 1] == '.') --length;
  texts.append(number, static_cast<std::size_t>(length));
}

// New numbers in document order: Text(i) replaces records[i]. The records
// are those a scan found, with the replacements that change nothing taken
// out as they are formatted.
struct Replacements {
  explicit Replacements(std::vector<ValueRecord>&& found) : records(std::move(found)) {}

  std::vector<ValueRecord> records;
  std::string texts;                // the new numbers, one after another
  std::vector<std::uint32_t> ends;  // where each one's text ends in `texts`
  std::size_t kept = 0;             // records before this one are done

  // Formats the number of `number` in `text` as the new text of `record`,
  // the next record; a text that equals the record's bytes in `original`
  // (when given) is left out. Returns whether it was kept.
  bool Add(ByteView text, const ValueRecord& number, const ValueRecord& record,
           const ShiftOptions& options, const std::uint8_t* original) {
    const std::size_t begin = texts.size();
    FormatValue(text, number, options, texts);
    const std::string_view made(texts.data() + begin, texts.size() - begin);
    if (original != nullptr &&
        made == std::string_view(reinterpret_cast<const char*>(original) + record.first,
                                 record.last - record.first + 1)) {
      texts.resize(begin);
      return false;
    }
    records[kept++] = record;
    ends.push_back(static_cast<std::uint32_t>(texts.size()));
    return true;
  }
  // After the last Add.
  void Finish() { records.resize(kept); }

  std::string_view Text(std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return {texts.data() + begin, ends[i] - begin};
  }
};

// The text a rebuild wrote: in place or in a buffer of its own.
struct Rebuilt {
  Output own{0};
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

// Writes the `size` bytes at `bytes` with every replacement made:
// `for_each(visit)` calls visit(record, new text) for each, in increasing
// order and not overlapping, and is called twice. When no prefix of the text
// grows, the result is written over the text itself (each write then ends
// before what is still to be read); otherwise into `spare` (which must not
// hold the text) when it fits there, else into a fresh buffer. False when
// memory runs out or the text would pass the 32-bit length.
template <class ForEach>
bool WriteReplaced(std::uint8_t* bytes, std::uint32_t size, const ForEach& for_each, Buffer* spare,
                   Rebuilt& result) {
  std::uint64_t length = size;
  bool in_place = true;  // no prefix of the result is longer than its source
  std::uint64_t added = 0;
  for_each([&](const ValueRecord& record, std::string_view number) {
    length = length - (record.last - record.first + 1);
    added += number.size();
    if (length + added > size) in_place = false;
  });
  length += added;
  if (length > 0xFFFFFFFFu) return false;

  std::uint8_t* destination = nullptr;
  std::size_t capacity = 0;
  if (in_place) {
    destination = bytes;
    capacity = size;
  } else if (spare != nullptr && *spare && length <= spare->size()) {
    destination = spare->data();
    capacity = spare->size();
  } else {
    result.own = Output(length);
    if (!result.own.ok()) return false;
    destination = result.own.data();
    capacity = result.own.capacity();
  }
  std::size_t written = 0;
  bool fits = true;
  auto put = [&](const std::uint8_t* from_bytes, std::size_t count) {
    if (count == 0) return;
    if (count > capacity - written) {
      fits = false;
      return;
    }
    if (destination + written != from_bytes) std::memmove(destination + written, from_bytes, count);
    written += count;
  };
  std::uint32_t from = 0;
  for_each([&](const ValueRecord& record, std::string_view number) {
    put(bytes + from, record.first - from);
    put(reinterpret_cast<const std::uint8_t*>(number.data()), number.size());
    from = record.last + 1;
  });
  put(bytes + from, size - from);
  if (!fits || written != length) return false;
  result.data = destination;
  result.size = static_cast<std::uint32_t>(written);
  return true;
}

// One rebuild: finds the values of `wanted` in the `size` bytes at `bytes`
// and writes the text with every value replaced by its new form.
bool RebuildValues(std::uint8_t* bytes, std::uint32_t size, const char* wanted,
                   const ShiftOptions& options, Buffer* spare, Rebuilt& result) {
  const ByteView text{bytes, size};
  std::vector<ValueRecord> records;
  std::array<ValueReader, 1> reader = {ValueReader(wanted, records)};
  ValueScan<1>(text, options.tables_only, reader).Run();
  Replacements replacements(std::move(records));
  for (std::size_t i = 0; i < replacements.records.size(); ++i) {
    const ValueRecord record = replacements.records[i];
    replacements.Add(text, record, record, options, nullptr);
  }
  replacements.Finish();
  auto for_each = [&](const auto& visit) {
    for (std::size_t i = 0; i < replacements.records.size(); ++i)
      visit(replacements.records[i], replacements.Text(i));
  };
  return WriteReplaced(bytes, size, for_each, spare, result);
}

enum class Joined : std::uint8_t { kWritten, kFailed, kApart };

// Both rebuilds from one scan of the document: the values of "margin-left"
// are found in it, and so are the values of "left" that the second rebuild
// would find in the first one's result. That holds while the first rebuild
// changes nothing the second one reacts to: a changed number just before a
// '>' (which may end a comment after it), or one that the second rebuild
// would read only in part, makes the two be run one after the other
// (kApart). A number both read (a rule's) is formatted twice, the second time
// from its first new text.
Joined RebuildJoined(std::uint8_t* bytes, std::uint32_t size, const ShiftOptions& options,
                     Rebuilt& result) {
  const ByteView text{bytes, size};
  std::vector<ValueRecord> margins;
  std::vector<ValueRecord> lefts;
  std::array<ValueReader, 2> readers = {ValueReader("margin-left", margins),
                                        ValueReader("left", lefts)};
  ValueScan<2>(text, options.tables_only, readers).Run();

  // The first rebuild's new numbers, the unchanged ones left out (the second
  // rebuild reads their bytes as they are), and the length of its result.
  Replacements first(std::move(margins));
  std::uint64_t first_length = size;
  for (std::size_t k = 0; k < first.records.size(); ++k) {
    const ValueRecord record = first.records[k];
    if (!first.Add(text, record, record, options, bytes)) continue;
    if (text.at(std::uint64_t{record.last} + 1) == '>') return Joined::kApart;
    first_length =
        first_length - (record.last - record.first + 1) + first.Text(first.kept - 1).size();
  }
  first.Finish();
  if (first_length > 0xFFFFFFFFu) return Joined::kFailed;

  // The second rebuild's new numbers. One that meets a changed first number
  // must be that number, and is read from its new text.
  Replacements second(std::move(lefts));
  std::string again;  // a first new text, behind a byte that keeps the record off 0
  std::size_t i = 0;
  for (std::size_t k = 0; k < second.records.size(); ++k) {
    const ValueRecord record = second.records[k];
    while (i < first.records.size() && first.records[i].last < record.first) ++i;
    if (i == first.records.size() || record.last < first.records[i].first) {
      second.Add(text, record, record, options, bytes);
      continue;
    }
    if (first.records[i].first != record.first || first.records[i].last != record.last)
      return Joined::kApart;
    again.assign(1, ':');
    again.append(first.Text(i));
    const ByteView view{reinterpret_cast<const std::uint8_t*>(again.data()),
                        static_cast<std::uint32_t>(again.size())};
    ValueRecord read_again = record;
    read_again.first = 1;
    read_again.last = static_cast<std::uint32_t>(again.size() - 1);
    second.Add(view, read_again, record, options, nullptr);
  }
  second.Finish();

  // Both in document order; where the two meet, the second's text stands.
  auto for_each = [&](const auto& visit) {
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < first.records.size() || b < second.records.size()) {
      if (b == second.records.size() ||
          (a < first.records.size() && first.records[a].first < second.records[b].first)) {
        visit(first.records[a], first.Text(a));
        ++a;
      } else {
        if (a < first.records.size() && first.records[a].first == second.records[b].first) ++a;
        visit(second.records[b], second.Text(b));
        ++b;
      }
    }
  };
  return WriteReplaced(bytes, size, for_each, nullptr, result) ? Joined::kWritten : Joined::kFailed;
}

float Amount(const char* text) {
  if (text == nullptr) return 0;
  const ByteView view{reinterpret_cast<const std::uint8_t*>(text),
                      static_cast<std::uint32_t>(std::strlen(text))};
  return static_cast<float>(ParseDecimal(view, 0, 0));
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeMarginLeft(const char* source,
                                                              const char* target, const char* point,
                                                              const char* millimetre,
                                                              const char* pixel, int,
                                                              int adjust_all, int tables_only) {
  return wp::GuardPass([&] {
    wp::ShiftOptions options;
    options.pt = wp::Amount(point);
    options.mm = wp::Amount(millimetre);
    options.px = wp::Amount(pixel);
    options.adjust_all = (adjust_all & 0xFFFF) != 0;
    options.tables_only = (tables_only & 1) != 0;

    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    // When the rebuilds cannot be joined, the second one reads the first
    // one's result, which may be a buffer of its own.
    wp::Rebuilt first;
    wp::Rebuilt second;
    switch (wp::RebuildJoined(doc.data(), doc.n, options, second)) {
      case wp::Joined::kWritten: break;
      case wp::Joined::kFailed: return 0;
      case wp::Joined::kApart: {
        if (!wp::RebuildValues(doc.data(), doc.n, "margin-left", options, nullptr, first)) return 0;
        // When the first result was not written in place, the document's
        // buffer is free for the second.
        wp::Buffer* spare = first.data == doc.data() ? nullptr : &doc.bytes;
        if (!wp::RebuildValues(first.data, first.size, "left", options, spare, second)) return 0;
        break;
      }
    }
    // The lengths count the zero tail, which no record touches.
    return wp::WriteTarget(target, second.data, second.size - 2) ? 1 : 0;
  });
}

// Removes the line-start class rules of the style sheet that no tag of the
// body uses.
//
// Excel writes one rule per cell format, each on a line of its own and
// selected by a bare class name:
//
//   CR LF ".xl24" CR LF TAB "{...}" CR LF
//
// Such a rule whose class no class attribute after the head names is cut,
// together with the line break after its '}'. Every other byte, including any
// rule that does not have exactly this shape (an element before the '.', white
// space before it at the start of its line), stays.
//
// Class names and class values are compared as 50-byte fields: the name's
// bytes, cut to 50, and zeros behind them.
#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "css/style_sheet.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint32_t kNameField = 50;

// A class name as it is compared: its first 50 bytes, less the zero bytes
// at their end (the name stands in a 50-byte field, zero-filled behind it).
struct NameKey {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
};

// The key of the `length` bytes at `first`, which lie inside the view.
NameKey KeyOf(ByteView text, std::uint32_t first, std::uint32_t length) {
  std::uint32_t size = std::min(length, kNameField);
  while (size > 0 && text.data[first + size - 1] == 0) --size;
  return {text.data + first, size};
}

bool SameKey(const NameKey& a, const NameKey& b) {
  if (a.size != b.size) return false;
  for (std::uint32_t k = 0; k < a.size; ++k)
    if (a.bytes[k] != b.bytes[k]) return false;
  return true;
}

// One line-start class rule of the style sheet.
struct ClassEntry {
  std::uint32_t first = 0;  // the rule's '.'
  std::uint32_t last = 0;   // its '}', extended over the line break after it
  std::uint32_t name = 0;   // where its name's key lies in the table's names
  std::uint32_t name_size = 0;
};

// The class table of one call. It grows with the document, so no number of
// rules can overflow it. The names are kept apart: the bytes a rule's name
// is read from need not be next to each other in the document.
struct ClassTable {
  std::vector<ClassEntry> entries;
  std::string names;

  NameKey Name(const ClassEntry& entry) const {
    return {reinterpret_cast<const std::uint8_t*>(names.data()) + entry.name, entry.name_size};
  }
};

bool IsLineBreak(std::uint8_t b) {
  return b == '\r' || b == '\n';
}
bool IsQuote(std::uint8_t b) {
  return b == '\'' || b == '"';
}

// The class names of the rules, each with its used flag: an open-addressing
// table sized once from the number of rules (at most half full).
class UsedNames {
 public:
  explicit UsedNames(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    slots_.resize(capacity);
  }
  void Add(const NameKey& name) { Find(name, true); }
  // Marks the name used when it is in the table.
  void Use(const NameKey& name) {
    if (Slot* slot = Find(name, false)) slot->used = true;
  }
  bool Used(const NameKey& name) {
    const Slot* slot = Find(name, false);
    return slot != nullptr && slot->used;
  }

 private:
  struct Slot {
    NameKey name;
    bool taken = false;
    bool used = false;
  };

  static std::size_t Hash(const NameKey& name) {
    return static_cast<std::size_t>(HashNameBytes(name.bytes, name.size));
  }

  Slot* Find(const NameKey& name, bool add) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = Hash(name) & mask;; k = (k + 1) & mask) {
      Slot& slot = slots_[k];
      if (!slot.taken) {
        if (!add) return nullptr;
        slot.taken = true;
        slot.name = name;
        return &slot;
      }
      if (SameKey(slot.name, name)) return &slot;
    }
  }

  std::vector<Slot> slots_;
};

// Bits for the bytes the walks react to: each walk skips, from one such byte
// to the next, the bytes that no step of its current state has a rule for.
enum ByteKind : std::uint8_t {
  kTagByte = 1,       // '<' '>'
  kSlash = 2,         // '/'
  kDash = 4,          // '-'
  kDot = 8,           // '.'
  kBrace = 16,        // '}'
  kClassLetter = 32,  // 'c' 'C'
  kEquals = 64,       // '='
};

constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds['<'] = kinds['>'] = kTagByte;
  kinds['/'] = kSlash;
  kinds['-'] = kDash;
  kinds['.'] = kDot;
  kinds['}'] = kBrace;
  kinds['c'] = kinds['C'] = kClassLetter;
  kinds['='] = kEquals;
  return kinds;
}();

// The first position from i on, below size, whose byte is of a wanted kind
// (the tag bytes are always wanted); size when there is none.
std::uint32_t SkipToKind(const std::uint8_t* bytes, std::uint32_t i, std::uint32_t size,
                         std::uint8_t wanted) {
  wanted |= kTagByte;
  while (i < size && (kByteKinds[bytes[i]] & wanted) == 0) ++i;
  return i;
}

// As SkipToKind for the tag bytes and one other byte (two for a letter, in
// either case), sixteen bytes at a time where the machine allows.
template <std::uint8_t kWanted, char kByte, char kOtherCase = kByte>
std::uint32_t SkipToTagOr(const std::uint8_t* bytes, std::uint32_t i, std::uint32_t size) {
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i open = _mm_set1_epi8('<');
  const __m128i close = _mm_set1_epi8('>');
  const __m128i one = _mm_set1_epi8(kByte);
  const __m128i other = _mm_set1_epi8(kOtherCase);
  while (i < size && size - i >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, open), _mm_cmpeq_epi8(block, close)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, one), _mm_cmpeq_epi8(block, other)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  return SkipToKind(bytes, i, size, kWanted);
}

/*** First walk: the line-start class rules of the head's style sheets ***/

// Office wraps its rules in "<!--" "-->"; the '<' of the opener counts as the
// start of a tag, so the rules are seen as long as no '>' comes before the
// comment's end.
void CollectClassRules(ByteView text, ClassTable& table) {
  bool in_tag = false, in_head = false, in_style = false, in_comment = false;
  bool rule_open = false, in_name = false;
  ClassEntry rule;
  std::uint8_t name[kNameField];
  std::uint32_t name_length = 0;

  for (std::uint32_t i = 0; i < text.size; ++i) {
    // Outside a tag only a '<' matters. Inside one: the tag bytes, in the
    // head the '/' of its end tag and of the style element's, in the comment
    // the '-' of its end and the '.' that starts a rule or the '}' that ends
    // it. Every byte of a rule's name is looked at.
    if (!in_tag) {
      i = FindByte(text, i, '<');
    } else if (!in_name) {
      std::uint8_t wanted = in_head ? kSlash : 0;
      if (in_comment) wanted |= kDash | (rule_open ? kBrace : kDot);
      i = SkipToKind(text.data, i, text.size, wanted);
    }
    if (i >= text.size) break;
    const std::uint8_t c = text.at(i);
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
      continue;
    }
    if (!in_tag) continue;

    if (!in_head) {
      if (MatchNoCaseAt(text, i, "<head")) in_head = true;
      continue;
    }
    if (MatchNoCaseAt(text, i, "/head>")) return;
    if (!in_style) {
      if (MatchNoCaseAt(text, i, "<style")) in_style = true;
      continue;
    }

    if (!in_comment) {
      if (MatchNoCaseAt(text, i, "<!--")) in_comment = true;
    } else {
      if (!rule_open) {
        if (c == '.' && IsLineBreak(text.before(i))) {
          rule = ClassEntry{};
          rule.first = i;
          name_length = 0;
          rule_open = true;
          in_name = true;
        }
      } else if (in_name) {
        // A '{' right after the name also ends it, so that a rule written on
        // one line keeps its own extent instead of running into the next.
        if (IsSpaceTabCrLf(c) || c == '{') {
          in_name = false;
          while (name_length > 0 && name[name_length - 1] == 0) --name_length;
          rule.name = static_cast<std::uint32_t>(table.names.size());
          rule.name_size = name_length;
          table.names.append(reinterpret_cast<const char*>(name), name_length);
        } else if (name_length < kNameField) {
          name[name_length++] = c;
        }
      } else if (c == '}') {
        rule.last = i;
        if (IsLineBreak(text.at(i + 1))) {
          rule.last = i + 1;
          if (IsLineBreak(text.at(i + 2))) rule.last = i + 2;
        }
        table.entries.push_back(rule);
        rule_open = false;
      }
      if (MatchNoCaseAt(text, i, "-->")) {
        in_comment = false;
        rule_open = false;  // a rule never spans the end of its comment
      }
    }

    if (MatchNoCaseAt(text, i, "/style>")) {
      in_style = false;
      in_comment = false;  // nor the end of its style element
      rule_open = false;
    }
  }
}

/*** Second walk: the class values of the tags after the head ***/

// Marks the class name of `length` bytes at `first` used.
void UseName(ByteView text, std::uint32_t first, std::uint32_t length, UsedNames& used) {
  if (length == 0) return;  // an empty value names no class
  used.Use(KeyOf(text, first, length));
}

// The class values of the tags after the head, marked used in `used`.
class UseWalk {
 public:
  UseWalk(ByteView text, UsedNames& used) : text_(text), used_(used) {}

  // Past the head most bytes are tags outside class values, which the tag
  // walk takes in strides; the rest goes byte rule by byte rule.
  void Run() {
    std::uint32_t i = 0;
    while (i < text_.size) {
      i = Bytes(i);
      if (i < text_.size) i = Tags(i);
    }
  }

 private:
  // The byte rules from `from` on, up to the first position past the head
  // outside a class attribute (or the end).
  std::uint32_t Bytes(std::uint32_t from) {
    for (std::uint32_t i = from; i < text_.size; ++i) {
      if (past_head_ && !in_class_ && !after_equals_) return i;
      // Outside a tag only a '<' matters. Inside one: the tag bytes and, by the
      // state, the '/' of the head's end tag, the first letter of "class" or
      // its '='. From the '=' on every byte is looked at.
      if (!in_tag_) {
        i = FindByte(text_, i, '<');
      } else if (!after_equals_) {
        if (!past_head_) {
          i = SkipToTagOr<kSlash, '/'>(text_.data, i, text_.size);
        } else if (!in_class_) {
          i = SkipToTagOr<kClassLetter, 'c', 'C'>(text_.data, i, text_.size);
        } else {
          i = SkipToTagOr<kEquals, '='>(text_.data, i, text_.size);
        }
      }
      if (i >= text_.size) break;
      const std::uint8_t c = text_.at(i);
      if (c == '<') {
        in_tag_ = true;
      } else if (c == '>') {
        in_tag_ = false;
        continue;
      }
      if (!in_tag_) continue;

      if (!past_head_) {
        if (MatchNoCaseAt(text_, i, "/head>")) past_head_ = true;
        continue;
      }
      if (!in_class_) {
        // Anywhere inside a tag: the word need not stand on its own.
        if (MatchNoCaseAt(text_, i, "class")) in_class_ = true;
        continue;
      }
      if (!after_equals_) {
        if (c == '=') after_equals_ = true;
        continue;
      }
      if (IsSpaceTabCrLf(c)) continue;

      i = ReadValue(i) - 1;
      in_class_ = false;
      after_equals_ = false;
    }
    return text_.size;
  }

  // The class value whose first byte (neither white space nor '>') is at
  // `i`: marks its names used and returns the position the walk goes on at.
  std::uint32_t ReadValue(std::uint32_t i) {
    const std::uint8_t c = text_.at(i);
    if (IsQuote(c)) {
      // A quoted value runs to its closing quote and holds one or more names
      // separated by white space; each is a use. The walk goes on after the
      // value, following the tags it may hold.
      std::uint32_t j = i + 1;
      std::uint32_t name_first = j;
      for (; j < text_.size && text_.at(j) != c; ++j) {
        const std::uint8_t b = text_.at(j);
        if (b == '<') in_tag_ = true;
        if (b == '>') in_tag_ = false;
        if (IsSpaceTabCrLf(b)) {
          UseName(text_, name_first, j - name_first, used_);
          name_first = j + 1;
        }
      }
      UseName(text_, name_first, j - name_first, used_);
      return j < text_.size ? j + 1 : j;  // after the closing quote
    }
    // An unquoted value is a single name.
    std::uint32_t j = i;
    while (j < text_.size) {
      const std::uint8_t b = text_.at(j);
      if (IsSpaceTabCrLf(b) || b == '>' || IsQuote(b)) break;
      ++j;
    }
    UseName(text_, i, j - i, used_);
    return j;  // the byte that ended it is walked next
  }

  // Past the head, outside a class attribute: only '<', '>' and the first
  // byte of "class" inside a tag change anything. Walks from `from` to the
  // position after a "class" inside a tag that the byte rules go on from,
  // or the end.
  std::uint32_t Tags(std::uint32_t from) {
    std::uint64_t block = from;
    while (block < text_.size) {
      const auto base = static_cast<std::uint32_t>(block);
      block += 64;
      const TagByteBits bits = ReadTagByteBits(text_, base);
      const std::uint64_t angles = bits.open | bits.close;
      // From one 'c' or 'C' to the next: the last angle bracket before each
      // tells whether it stands in a tag.
      bool jumped = false;
      for (std::uint64_t letters = bits.letters; letters != 0; letters &= letters - 1) {
        const auto k = static_cast<unsigned>(std::countr_zero(letters));
        const std::uint64_t before = angles & ((std::uint64_t{1} << k) - 1);
        if (before != 0) in_tag_ = (bits.open >> (63 - std::countl_zero(before)) & 1) != 0;
        const std::uint32_t i = base + k;
        if (!in_tag_ || !MatchNoCaseAt(text_, i, "class")) continue;
        // "class=" and a value right after it, as most tags have it, is read
        // here; anything else goes by the byte rules.
        const std::uint8_t first = text_.at(i + 6);
        if (text_.at(i + 5) != '=' || i + 6 >= text_.size || IsSpaceTabCrLf(first) ||
            first == '<' || first == '>') {
          in_class_ = true;
          return i + 1;
        }
        block = ReadValue(i + 6);
        jumped = true;
        break;
      }
      if (!jumped && angles != 0) in_tag_ = (bits.open >> (63 - std::countl_zero(angles)) & 1) != 0;
    }
    return text_.size;
  }

  ByteView text_;
  UsedNames& used_;
  bool in_tag_ = false;
  bool past_head_ = false;
  bool in_class_ = false;
  bool after_equals_ = false;
};

// Appends one cut per line-start class rule that no tag after the head uses
// and returns how many it appended.
std::uint32_t FindClassRulesToCut(ByteView text, CutList& cuts) {
  ClassTable table;
  CollectClassRules(text, table);
  if (table.entries.empty()) return 0;

  UsedNames used(table.entries.size());
  for (const ClassEntry& entry : table.entries) used.Add(table.Name(entry));
  UseWalk(text, used).Run();

  std::uint32_t count = 0;
  for (const ClassEntry& entry : table.entries) {
    if (used.Used(table.Name(entry))) continue;
    cuts.Add(entry.first, entry.last);
    ++count;
  }
  return count;
}

// Drops the bytes the cuts cover from the first `length` bytes, in place, and
// returns how many are left. The cuts come in the order of their first bytes
// (the rules' order); a cut that reaches into the one before takes only what
// that one left.
std::uint32_t DropCutRanges(const CutList& cuts, std::uint8_t* bytes, std::uint32_t length) {
  std::uint32_t out = 0;
  std::uint32_t kept = 0;  // bytes[kept, ...) is not yet placed
  for (const CutRecord& cut : cuts) {
    if (cut.first > cut.last || cut.first >= length) continue;
    const auto end =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{cut.last} + 1, length));
    if (end <= kept) continue;
    const std::uint32_t first = std::max(cut.first, kept);
    CopyBytes(first - kept, bytes + out, bytes + kept);
    out += first - kept;
    kept = end;
  }
  CopyBytes(length - kept, bytes + out, bytes + kept);
  return out + (length - kept);
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHTMLNoUseClass(const char* source,
                                                              const char* target, int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::CutList cuts;
    wp::FindClassRulesToCut(doc.view(), cuts);
    const std::uint32_t length = wp::DropCutRanges(cuts, doc.data(), doc.n);
    // `length` counts the zero tail, which no cut reaches.
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

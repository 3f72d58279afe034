// The class renaming and the unused-class cut as they were written before
// their body walks went a tag at a time, kept as the oracles that the passes
// are compared with on random documents built from the bytes their rules
// react to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "css/style_sheet.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "support.h"
#include "webprep.h"

namespace wp {
namespace old_renaming {
namespace {

constexpr std::uint8_t kRename = 0;  // verdicts this pass gives its records
constexpr std::uint8_t kLeave = 1;

bool IsQuote(std::uint8_t b) {
  return b == '\'' || b == '"';
}

// A set of byte strings that a text is matched against byte by byte: the
// walk from a position reports every string that the text there begins with.
class NameTrie {
 public:
  NameTrie() : terminal_(1, -1) {}

  // The id of `name`, added when new.
  std::int32_t Insert(std::string_view name) {
    std::uint32_t node = 0;
    for (char ch : name) {
      const std::uint64_t key = Key(node, static_cast<std::uint8_t>(ch));
      auto it = edges_.find(key);
      if (it == edges_.end()) {
        it = edges_.emplace(key, static_cast<std::uint32_t>(terminal_.size())).first;
        terminal_.push_back(-1);
      }
      node = it->second;
    }
    if (terminal_[node] < 0) terminal_[node] = count_++;
    return terminal_[node];
  }

  std::int32_t count() const { return count_; }

  // Walks the text from `first` up to `end` (exclusive); calls
  // `found(id, length)` for every string that the text there begins with.
  template <class Found>
  void Walk(ByteView text, std::uint32_t first, std::uint32_t end, Found&& found) const {
    std::uint32_t node = 0;
    for (std::uint32_t i = first; i < end && i < text.size; ++i) {
      const auto it = edges_.find(Key(node, text.at(i)));
      if (it == edges_.end()) return;
      node = it->second;
      if (terminal_[node] >= 0) found(terminal_[node], i - first + 1);
    }
  }

 private:
  static std::uint64_t Key(std::uint32_t node, std::uint8_t b) {
    return (std::uint64_t{node} << 8) | b;
  }
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;
  std::vector<std::int32_t> terminal_;  // per node: the id of the string ending there, or -1
  std::int32_t count_ = 0;
};

std::uint64_t PairKey(std::int32_t name, std::int32_t element) {
  return (std::uint64_t(std::uint32_t(name)) << 32) | std::uint32_t(element + 1);
}

struct Edit {
  std::uint32_t first;
  std::uint32_t last;
  std::string text;
};

/*** The names of the style sheet ***/

struct ClassSheet {
  NameTrie names;  // old class names
  // The same names with their ids, for looking a whole name up at once.
  std::unordered_map<std::string_view, std::int32_t> name_ids;
  NameTrie elements;  // element names of class selectors
  std::vector<std::string> new_names;
  // Per (old name, element or -1 for none): the new name those selectors share.
  std::unordered_map<std::uint64_t, std::uint32_t> shared_name;
  // The renamed selectors in table order, by their new name.
  std::vector<std::uint32_t> renamed;
  // Per old name: the last renamed selector without element, or -1.
  std::vector<std::int64_t> last_any;
  // Per (old name, element): the last renamed selector with that element.
  std::unordered_map<std::uint64_t, std::int64_t> last_with_element;
};

// Only a name made of name bytes (letters, digits, '-', '_' and the bytes of
// multibyte characters) is renamed. The scan reads a class name up to white
// space or '{', so it can also take in other bytes: a '.' right before the
// ',' or '}' that ends its selector gets that delimiter as its "name", and a
// '.' before "/*" the comment opener. Renaming those would join selectors,
// lose the end of a rule or break a comment, and the next run would read
// the renamed bytes differently again.
bool IsPlainName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char ch) {
    const auto b = static_cast<std::uint8_t>(ch);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '_' || b >= 0x80;
  });
}

// An element name that applies to every tag: none, or '*'.
bool AnyElement(std::string_view element) {
  return element.empty() || IsStar(element);
}

std::string NewName(std::string_view element, std::string_view old_name, unsigned serial) {
  std::string name;
  if (!AnyElement(element)) {
    name += element[0];
  } else {
    const auto letter = std::find_if(old_name.begin(), old_name.end(),
                                     [](char ch) { return ch >= 'a' && ch <= 'z'; });
    if (letter != old_name.end()) name += *letter;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03u", serial);
  name.append(digits, 3);  // only three digits: serial 1000 gives "100"
  return name;
}

// Names every class selector, in table and slot order, and decides which
// rules change; appends the edits of the style sheet and counts the rules.
ClassSheet NameSelectors(ByteView text, std::vector<Edit>& edits, std::uint32_t& rules) {
  ClassSheet sheet;
  unsigned serial = 0;
  struct Named {
    std::uint32_t slot;
    std::int32_t name;
    std::int32_t element;  // -1: any element
    std::uint32_t new_name;
  };
  std::vector<Named> named;
  rules = VisitStyleSheet(text, [&](RuleRecord& rule) {
    rule.verdict = kRename;
    named.clear();
    for (std::uint32_t s = 0;
         rule.kind == kStyleRule && s < rule.selector_count_copy && s < kGroupSelectors; ++s) {
      if (rule.part_kinds[s] != kClassPart) continue;
      const std::string_view old_name = PartName(text, rule, static_cast<int>(s));
      const std::string_view element = ElementName(text, rule, static_cast<int>(s));
      ++serial;
      // A selector followed by a space before its '{' reads as a class name
      // that runs through the declarations; renaming it would lose them.
      if (!IsPlainName(old_name)) continue;
      const std::int32_t name = sheet.names.Insert(old_name);
      sheet.name_ids.emplace(old_name, name);
      const std::int32_t element_id = AnyElement(element) ? -1 : sheet.elements.Insert(element);
      const auto [it, added] = sheet.shared_name.emplace(
          PairKey(name, element_id), static_cast<std::uint32_t>(sheet.new_names.size()));
      if (added) sheet.new_names.push_back(NewName(element, old_name, serial));
      named.push_back({s, name, element_id, it->second});
    }
    const bool changes = std::any_of(named.begin(), named.end(), [&](const Named& n) {
      return sheet.new_names[n.new_name] != PartName(text, rule, static_cast<int>(n.slot));
    });
    if (!changes) {
      rule.verdict = kLeave;
      return;
    }
    for (const Named& n : named) {
      edits.push_back(
          {rule.name_first[n.slot], rule.name_last[n.slot], sheet.new_names[n.new_name]});
      const auto order = static_cast<std::int64_t>(sheet.renamed.size());
      sheet.renamed.push_back(n.new_name);
      if (n.element < 0) {
        if (sheet.last_any.size() <= static_cast<std::size_t>(n.name))
          sheet.last_any.resize(static_cast<std::size_t>(n.name) + 1, -1);
        sheet.last_any[static_cast<std::size_t>(n.name)] = order;
      } else {
        sheet.last_with_element[PairKey(n.name, n.element)] = order;
      }
    }
  });
  sheet.last_any.resize(static_cast<std::size_t>(sheet.names.count()), -1);
  return sheet;
}

/*** The class values of the body ***/

bool EndsTagName(std::uint8_t b) {
  return IsSpaceTabCrLf(b) || b == '>' || b == '<';
}

// A class name in the body ends its match with an old name when the byte
// after it is one of these.
bool EndsOldName(std::uint8_t b) {
  return IsSpaceTabCrLf(b) || b == ',' || b == '>' || IsQuote(b);
}

class BodyRenamer {
 public:
  BodyRenamer(ByteView text, const ClassSheet& sheet, std::vector<Edit>& edits)
      : text_(text), sheet_(sheet), edits_(edits) {}

  void Run() {
    bool in_tag = false;
    bool in_comment = false;
    bool past_head = false;
    bool tag_applies = false;  // the tag can take new names
    int class_state = 0;       // 0 none, 1 in a class attribute, 2 done
    // The bytes that can change anything: outside a tag and a comment only a
    // '<'; elsewhere also '>', and in a comment a byte that "-->" follows; in
    // a tag that takes new names also the first byte of "class", then its '='.
    // Each set comes without and with the '-' (for a comment).
    ByteTable markup[2];
    ByteTable before_class[2];
    ByteTable before_equals[2];
    for (int dash = 0; dash < 2; ++dash) {
      markup[dash].Add(dash ? "<>-" : "<>");
      before_class[dash] = markup[dash];
      before_class[dash].AddFolded('c');
      before_equals[dash] = markup[dash];
      before_equals[dash].Add('=');
    }
    for (std::uint32_t i = 0; i < text_.size; ++i) {
      if (!in_tag && !in_comment) {
        i = FindByte(text_, i, '<');
      } else {
        const bool names = past_head && in_tag && tag_applies;
        const int dash = in_comment ? 1 : 0;
        const ByteTable& interesting = !names             ? markup[dash]
                                       : class_state == 0 ? before_class[dash]
                                       : class_state == 1 ? before_equals[dash]
                                                          : markup[dash];
        // Outside a comment each set is '<', '>' and at most 'c', 'C' or '='.
        const std::uint32_t next =
            &interesting == &markup[0]          ? FindAngle(text_, i)
            : &interesting == &before_class[0]  ? FindAngleOr(text_, i, 0x20, 'c')
            : &interesting == &before_equals[0] ? FindAngleOr(text_, i, 0, '=')
                                                : interesting.Next(text_, i, text_.size);
        // A '-' counts for the byte before it.
        i = in_comment && next > i && next < text_.size && text_.at(next) == '-' ? next - 1 : next;
      }
      if (i >= text_.size) break;
      const std::uint8_t c = text_.at(i);
      if (c == '<') {
        in_tag = true;
        class_state = 0;
        if (text_.at(i + 1) == '!' && MatchExactAt(text_, i + 1, "!--")) {
          in_comment = true;
        } else if (!past_head) {
          past_head = MatchNoCaseAt(text_, i, "</head>");
        } else {
          tag_applies = true;
          // Read when a class name needs it: most tags have none.
          tag_name_first_ = i + 1;
          tag_name_read_ = false;
        }
      }
      if (text_.at(i + 1) == '-' && MatchExactAt(text_, i + 1, "-->")) in_comment = false;
      if (c == '>' && !in_comment) {
        in_tag = false;
        tag_applies = false;
      }
      if (!past_head || !in_tag || !tag_applies) continue;
      if (class_state == 0) {
        if (MatchAttributeAt(text_, i, "class")) class_state = 1;
      } else if (class_state == 1 && c == '=') {
        RenameValue(i + 1);
        class_state = 2;
      }
    }
  }

 private:
  // The element names that the tag's name begins with (an element applies
  // to every tag whose bytes begin with it), and the one it equals.
  void ReadTagName(std::uint32_t first) {
    prefixes_.clear();
    exact_ = -1;
    std::uint32_t end = first;
    while (end < text_.size && !EndsTagName(text_.at(end))) ++end;
    sheet_.elements.Walk(text_, first, end, [&](std::int32_t id, std::uint32_t matched) {
      prefixes_.push_back(id);
      if (first + matched == end) exact_ = id;
    });
  }

  // The value after '=': one quote may open it. A quoted value holds names
  // separated by white space and ends at a quote; an unquoted one is a single
  // name. Both end at '>'.
  void RenameValue(std::uint32_t i) {
    bool quoted = false;
    if (IsQuote(text_.at(i))) {
      quoted = true;
      ++i;
    }
    for (;;) {
      while (quoted && IsSpaceTabCrLf(text_.at(i)) && i < text_.size) ++i;
      const std::uint8_t b = text_.at(i);
      if (i >= text_.size || IsQuote(b) || b == '>' || IsSpaceTabCrLf(b)) return;
      std::uint32_t end = i;
      while (end < text_.size && !IsQuote(text_.at(end)) && text_.at(end) != '>' &&
             !IsSpaceTabCrLf(text_.at(end)))
        ++end;
      RenameName(i, end, quoted);
      if (!quoted) return;
      i = end;
    }
  }

  // The class name at first..end - 1.
  void RenameName(std::uint32_t first, std::uint32_t end, bool quoted) {
    // The longest old name that the name begins with, up to a byte that
    // ends it.
    // Inside the name only a ',' ends an old name, so the candidates are
    // the whole name (when the byte after it ends one) and the bytes before
    // each ',', longest first.
    std::int32_t name = -1;
    std::uint32_t length = 0;
    const auto look_up = [&](std::uint32_t matched) {
      if (matched == 0) return false;
      const auto it = sheet_.name_ids.find(
          std::string_view(reinterpret_cast<const char*>(text_.data) + first, matched));
      if (it == sheet_.name_ids.end()) return false;
      name = it->second;
      length = matched;
      return true;
    };
    bool found = EndsOldName(text_.at(end)) && look_up(end - first);
    for (std::uint32_t p = end; !found && p > first; --p)
      if (text_.at(p - 1) == ',') found = look_up(p - 1 - first);
    if (!found) return;
    // The selectors that apply: the last one in table order names the value,
    // as do those whose element equals the tag name or that have none.
    if (!tag_name_read_) {
      ReadTagName(tag_name_first_);
      tag_name_read_ = true;
    }
    std::int64_t last = sheet_.last_any[static_cast<std::size_t>(name)];
    for (std::int32_t element : prefixes_) {
      const auto it = sheet_.last_with_element.find(PairKey(name, element));
      if (it != sheet_.last_with_element.end()) last = std::max(last, it->second);
    }
    if (last < 0) return;
    std::uint32_t names[3] = {sheet_.renamed[static_cast<std::size_t>(last)]};
    std::size_t count = 1;
    for (std::int32_t element : {-1, exact_}) {
      const auto it = sheet_.shared_name.find(PairKey(name, element));
      if (it != sheet_.shared_name.end() &&
          std::find(names, names + count, it->second) == names + count)
        names[count++] = it->second;
    }
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
      if (!text.empty()) text += ' ';
      text += sheet_.new_names[names[k]];
    }
    if (count > 1 && !quoted) {
      // Several names need quotes around the value.
      text = '"' + text;
      text.append(Slice(text_, first + length, end - 1)).append("\"");
      length = end - first;
    }
    edits_.push_back({first, first + length - 1, std::move(text)});
  }

  ByteView text_;
  const ClassSheet& sheet_;
  std::vector<Edit>& edits_;
  std::vector<std::int32_t> prefixes_;
  std::int32_t exact_ = -1;
  std::uint32_t tag_name_first_ = 0;  // the tag whose name `prefixes_` and `exact_` hold
  bool tag_name_read_ = true;
};

}  // namespace

int OldChangeClassName(const char* source, const char* target) {
  return GuardPass([&] {
    Document doc;
    if (!ReadSource(source, doc)) return 0;
    const ByteView text = doc.view();
    std::vector<Edit> edits;
    std::uint32_t rules = 0;
    const ClassSheet sheet = NameSelectors(text, edits, rules);
    if (rules == 0) return 0;
    const std::size_t sheet_edits = edits.size();
    BodyRenamer(text, sheet, edits).Run();
    // The sheet's edits and the body's are each in text order; an edit that
    // overlaps an earlier one is dropped.
    std::inplace_merge(edits.begin(), edits.begin() + static_cast<std::ptrdiff_t>(sheet_edits),
                       edits.end(), [](const Edit& a, const Edit& b) { return a.first < b.first; });
    std::uint64_t growth = 0;
    for (const Edit& edit : edits) growth += edit.text.size();
    Output out(std::uint64_t{doc.n} + growth);
    std::uint32_t copied = 0;  // bytes before this index are written
    for (const Edit& edit : edits) {
      if (edit.first < copied || edit.last < edit.first) continue;
      out.Bytes(doc.data() + copied, edit.first - copied);
      out.Bytes(reinterpret_cast<const std::uint8_t*>(edit.text.data()), edit.text.size());
      copied = edit.last + 1;
    }
    out.Bytes(doc.data() + copied, doc.n - copied);
    if (!out.ok()) return 0;
    // The output ends with the document's zero tail.
    return WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

}  // namespace old_renaming
}  // namespace wp

namespace wp {
namespace old_unused {
namespace {

constexpr std::size_t kNameField = 50;
using NameField = std::array<std::uint8_t, kNameField>;

// One line-start class rule of the style sheet.
struct ClassEntry {
  std::uint32_t first = 0;  // the rule's '.'
  std::uint32_t last = 0;   // its '}', extended over the line break after it
  NameField name{};         // the class name, zero-filled behind it
};

// The class table of one call. It grows with the document, so no number of
// rules can overflow it.
using ClassTable = std::vector<ClassEntry>;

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
  void Add(const NameField& name) { Find(name, true); }
  // Marks the name used when it is in the table.
  void Use(const NameField& name) {
    if (Slot* slot = Find(name, false)) slot->used = true;
  }
  bool Used(const NameField& name) {
    const Slot* slot = Find(name, false);
    return slot != nullptr && slot->used;
  }

 private:
  struct Slot {
    NameField name{};
    bool taken = false;
    bool used = false;
  };

  static std::size_t Hash(const NameField& name) {
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::size_t k = 0; k < kNameField; k += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, name.data() + k, std::min<std::size_t>(8, kNameField - k));
      h = (h ^ word) * 0xFF51AFD7ED558CCDu;
      h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
  }

  Slot* Find(const NameField& name, bool add) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = Hash(name) & mask;; k = (k + 1) & mask) {
      Slot& slot = slots_[k];
      if (!slot.taken) {
        if (!add) return nullptr;
        slot.taken = true;
        slot.name = name;
        return &slot;
      }
      if (slot.name == name) return &slot;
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
  std::size_t name_length = 0;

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
        } else if (name_length < kNameField) {
          rule.name[name_length++] = c;
        }
      } else if (c == '}') {
        rule.last = i;
        if (IsLineBreak(text.at(i + 1))) {
          rule.last = i + 1;
          if (IsLineBreak(text.at(i + 2))) rule.last = i + 2;
        }
        table.push_back(rule);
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

// Reads one class name of `length` bytes at `first` into its 50-byte field and
// marks it used.
void UseName(ByteView text, std::uint32_t first, std::uint32_t length, UsedNames& used) {
  if (length == 0) return;  // an empty value names no class
  NameField field{};
  for (std::uint32_t k = 0; k < length && k < kNameField; ++k) field[k] = text.at(first + k);
  used.Use(field);
}

void MarkUsedClasses(ByteView text, UsedNames& used) {
  bool in_tag = false, past_head = false, in_class = false, after_equals = false;

  for (std::uint32_t i = 0; i < text.size; ++i) {
    // Outside a tag only a '<' matters. Inside one: the tag bytes and, by the
    // state, the '/' of the head's end tag, the first letter of "class" or
    // its '='. From the '=' on every byte is looked at.
    if (!in_tag) {
      i = FindByte(text, i, '<');
    } else if (!after_equals) {
      if (!past_head) {
        i = SkipToTagOr<kSlash, '/'>(text.data, i, text.size);
      } else if (!in_class) {
        i = SkipToTagOr<kClassLetter, 'c', 'C'>(text.data, i, text.size);
      } else {
        i = SkipToTagOr<kEquals, '='>(text.data, i, text.size);
      }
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

    if (!past_head) {
      if (MatchNoCaseAt(text, i, "/head>")) past_head = true;
      continue;
    }
    if (!in_class) {
      // Anywhere inside a tag: the word need not stand on its own.
      if (MatchNoCaseAt(text, i, "class")) in_class = true;
      continue;
    }
    if (!after_equals) {
      if (c == '=') after_equals = true;
      continue;
    }
    if (IsSpaceTabCrLf(c)) continue;

    if (IsQuote(c)) {
      // A quoted value runs to its closing quote and holds one or more names
      // separated by white space; each is a use. The walk goes on after the
      // value, following the tags it may hold.
      std::uint32_t j = i + 1;
      std::uint32_t name_first = j;
      for (; j < text.size && text.at(j) != c; ++j) {
        const std::uint8_t b = text.at(j);
        if (b == '<') in_tag = true;
        if (b == '>') in_tag = false;
        if (IsSpaceTabCrLf(b)) {
          UseName(text, name_first, j - name_first, used);
          name_first = j + 1;
        }
      }
      UseName(text, name_first, j - name_first, used);
      i = j;  // the closing quote
    } else {
      // An unquoted value is a single name.
      std::uint32_t j = i;
      while (j < text.size) {
        const std::uint8_t b = text.at(j);
        if (IsSpaceTabCrLf(b) || b == '>' || IsQuote(b)) break;
        ++j;
      }
      UseName(text, i, j - i, used);
      i = j - 1;  // the byte that ended it is walked next
    }
    in_class = false;
    after_equals = false;
  }
}

// Appends one cut per line-start class rule that no tag after the head uses
// and returns how many it appended.
std::uint32_t FindClassRulesToCut(ByteView text, CutList& cuts) {
  ClassTable table;
  CollectClassRules(text, table);
  if (table.empty()) return 0;

  UsedNames used(table.size());
  for (const ClassEntry& entry : table) used.Add(entry.name);
  MarkUsedClasses(text, used);

  std::uint32_t count = 0;
  for (const ClassEntry& entry : table) {
    if (used.Used(entry.name)) continue;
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

int OldDeleteNoUseClass(const char* source, const char* target) {
  return GuardPass([&] {
    Document doc;
    if (!ReadSource(source, doc)) return 0;
    CutList cuts;
    FindClassRulesToCut(doc.view(), cuts);
    const std::uint32_t length = DropCutRanges(cuts, doc.data(), doc.n);
    // `length` counts the zero tail, which no cut reaches.
    return WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

}  // namespace old_unused
}  // namespace wp

namespace {

// Random documents: a head with a style sheet most of the time, then tags
// with class values of every shape, comments, and loose pieces of markup
// that the scans react to, in any order.
class DocumentMaker {
 public:
  explicit DocumentMaker(std::uint32_t seed) : random_(seed) {}

  std::string Make() {
    std::string document;
    if (Pick(10) < 8) {
      document += "<html>\r\n<head>\r\n<style>\r\n<!--";
      for (std::size_t k = Pick(12); k > 0; --k)
        document += Pick(10) < 3 ? Loose() : kRules[Pick(std::size(kRules))];
      document += "\r\n-->\r\n</style>\r\n";
      if (Pick(10) < 9) document += Pick(10) < 8 ? "</head>" : "</HEAD>";
    }
    for (std::size_t k = Pick(40) + 1; k > 0; --k) {
      const std::size_t kind = Pick(10);
      if (kind < 6) {
        document += Tag();
      } else if (kind < 7) {
        document += "<!--" + Tag() + Tag() + (Pick(4) ? "-->" : "");
      } else {
        document += Loose();
      }
    }
    return document;
  }

 private:
  static constexpr const char* kRules[] = {
      "\r\n.xl24\r\n\t{x:y;}\r\n",
      "\r\n.xl25\r\n\t{a:b}\r\n",
      " p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{margin:0mm;}",
      "\r\n.MsoNormal\r\n{}",
      "\r\np.Body\r\n{}",
      "\r\n*.xl24 {}",
      "\r\ntd.xl25{}",
      "\r\n@page x {}",
      "\r\n.a\r\n{}",
      "\r\np.a\r\n{}",
      "\r\n.b\r\n{}",
      "\r\n.xl2{color:red}",
      "\r\n.a,.b\r\n{}",
      "\n.x\n\t{}\n"};
  static constexpr const char* kNames[] = {"xl24", "xl25", "xl2",   "MsoNormal", "a", "b",
                                           "Body", "x",    "xl24,", "a,b",       "",  "\x80"};
  static constexpr const char* kTagNames[] = {"p", "td", "li", "div", "pre", "span", "tr", "P"};
  static constexpr const char* kSpaces[] = {" ", "\r\n", "\t", "  "};
  static constexpr const char* kEquals[] = {"=", " = ", "= ", " =", "=\r\n"};
  static constexpr const char* kAttributes[] = {"class", "CLASS", "Class",  "subclass",
                                                "style", "id",    "classid"};
  static constexpr const char* kLoose[] = {
      "<",       ">",        "<!--",    "-->",          "-",     "!", "<head>",
      "</head>", "</head >", "<style>", "</style>",     "class", "=", "\"",
      "'",       " ",        "\t",      "\r\n",         ",",     ".", "{",
      "}",       "/",        "*",       "/*",           "*/",    "c", "C",
      ";",       ":",        "",        "\xe3\x81\x82", "text"};

  std::size_t Pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }
  template <std::size_t kCount>
  std::string Any(const char* const (&list)[kCount]) {
    return list[Pick(kCount)];
  }

  // The empty piece stands for a zero byte.
  std::string Loose() {
    const std::string piece = Any(kLoose);
    return piece.empty() ? std::string(1, '\0') : piece;
  }

  std::string Value() {
    const std::size_t shape = Pick(6);
    if (shape < 2) return Any(kNames);
    const char quote = shape < 4 ? '"' : '\'';
    std::string value(1, quote);
    for (std::size_t k = Pick(4); k > 0; --k) value += Any(kNames) + (Pick(3) ? " " : Any(kSpaces));
    if (Pick(5)) value += quote;
    return value;
  }

  std::string Tag() {
    std::string tag = Pick(8) ? "<" : "</";
    tag += Any(kTagNames);
    for (std::size_t k = Pick(4); k > 0; --k) {
      tag += Any(kSpaces) + Any(kAttributes) + Any(kEquals) + Value();
      // Now and then a comment starts or ends inside the tag.
      if (Pick(8) == 0) tag += Pick(3) ? Loose() : Pick(2) ? " <!--" : "-->";
    }
    if (Pick(10)) tag += ">";
    return tag;
  }

  std::mt19937 random_;
};

void ExpectSameAsOracle(const test::PassCall& pass, const test::PassCall& oracle) {
  DocumentMaker maker(20261230);
  for (int k = 0; k < 3000; ++k) {
    const std::string document = maker.Make();
    const test::PassRun run = test::RunPass(pass, document);
    const test::PassRun expected = test::RunPass(oracle, document);
    ASSERT_EQ(run.result, expected.result) << k;
    ASSERT_EQ(run.written, expected.written) << k;
    ASSERT_EQ(run.output, expected.output) << k;
  }
}

TEST(ClassPassOracles, RenamingWritesWhatTheByteWalkWrote) {
  ExpectSameAsOracle([](const char* s, const char* t) { return fHTMLChangeClassName(s, t, 0, 0); },
                     wp::old_renaming::OldChangeClassName);
}

// More class and tag name pairs than the renaming keeps worked out, each
// met twice.
TEST(ClassPassOracles, RenamingOfManyPairs) {
  std::string rules;
  std::string body;
  for (int k = 0; k < 3000; ++k) {
    const std::string name = "c" + std::to_string(k);
    rules += "\r\n." + name + "\r\n{}\r\np." + name + "\r\n{}";
    body += "<p class=" + name + "><pre class=" + name + "><b class=" + name + ">";
  }
  const std::string document =
      "<html><head><style><!--" + rules + "\r\n--></style></head><body>" + body + body;
  const test::PassRun run = test::RunPass(
      [](const char* s, const char* t) { return fHTMLChangeClassName(s, t, 0, 0); }, document);
  const test::PassRun expected = test::RunPass(wp::old_renaming::OldChangeClassName, document);
  ASSERT_EQ(run.result, 1);
  EXPECT_EQ(run.output, expected.output);
}

TEST(ClassPassOracles, UnusedClassCutWritesWhatTheByteWalkWrote) {
  ExpectSameAsOracle([](const char* s, const char* t) { return fDeleteHTMLNoUseClass(s, t, 0, 0); },
                     wp::old_unused::OldDeleteNoUseClass);
}

}  // namespace

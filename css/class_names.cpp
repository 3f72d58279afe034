// Gives every class selector of the head's style sheet a short name (a letter
// and a three-digit serial number) and renames the class values of the body
// tags that the selector applies to, so the document keeps its look with
// shorter names.
//
// The letter is the first byte of the selector's element name, or else the
// first lower-case letter of the class name (p.MsoNormal becomes p.p001,
// .xl24 becomes .x002). Selectors with the same element and class share the
// name the first of them got, and a body value that several renamed selectors
// apply to gets all their names, so that every rule that applied to a tag
// still does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/style_sheet.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint8_t kRename = 0;  // verdicts this pass gives its records
constexpr std::uint8_t kLeave = 1;

bool IsQuote(std::uint8_t b) {
  return b == '\'' || b == '"';
}

std::uint64_t MixKey(std::uint64_t key) {
  key = (key ^ (key >> 31)) * 0x9E3779B97F4A7C15u;
  return key ^ (key >> 29);
}

// Whether the `count` bytes at `a` and at `b` are the same; names are short,
// so a loop costs less than a call.
bool SameBytes(const char* a, const std::uint8_t* b, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (static_cast<std::uint8_t>(a[k]) != b[k]) return false;
  return true;
}

// Values by 64-bit key: open addressing, kept at most half full.
template <class Value>
class KeyTable {
 public:
  KeyTable() : slots_(16) {}

  const Value* Find(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = MixKey(key) & mask;; k = (k + 1) & mask) {
      const Slot& slot = slots_[k];
      if (!slot.taken) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }

  std::size_t size() const { return count_; }

  // The value of `key`, added as `value` when the key is new; true when added.
  std::pair<Value*, bool> Insert(std::uint64_t key, Value value) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Slot& slot = Place(key);
    if (slot.taken) return {&slot.value, false};
    slot = {key, value, true};
    ++count_;
    return {&slot.value, true};
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    Value value{};
    bool taken = false;
  };

  Slot& Place(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = MixKey(key) & mask;; k = (k + 1) & mask)
      if (!slots_[k].taken || slots_[k].key == key) return slots_[k];
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.taken) Place(slot.key) = slot;
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// Names (views of the document) by id, looked up by their bytes without
// making a string.
class NameIndex {
 public:
  NameIndex() : slots_(16) {}

  // The id of `name`, added when new.
  std::int32_t Insert(std::string_view name) {
    if (2 * (static_cast<std::size_t>(count_) + 1) > slots_.size()) Grow();
    Slot& slot = Place(name);
    if (slot.id < 0) slot = {name, count_++};
    return slot.id;
  }

  // The id of the bytes, or -1.
  std::int32_t Find(const std::uint8_t* bytes, std::size_t count) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = HashNameBytes(bytes, count) & mask;; k = (k + 1) & mask) {
      const Slot& slot = slots_[k];
      if (slot.id < 0) return -1;
      if (slot.name.size() == count && SameBytes(slot.name.data(), bytes, count)) return slot.id;
    }
  }

  std::int32_t count() const { return count_; }

 private:
  struct Slot {
    std::string_view name;
    std::int32_t id = -1;
  };

  Slot& Place(std::string_view name) {
    const std::size_t mask = slots_.size() - 1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    for (std::size_t k = HashNameBytes(bytes, name.size()) & mask;; k = (k + 1) & mask)
      if (slots_[k].id < 0 || slots_[k].name == name) return slots_[k];
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.id >= 0) Place(slot.name) = slot;
  }

  std::vector<Slot> slots_;
  std::int32_t count_ = 0;
};

// A set of byte strings that a text is matched against byte by byte: the
// walk from a position reports every string that the text there begins with.
class NameTrie {
 public:
  NameTrie() : terminal_(1, -1) {}

  // The id of `name`, added when new.
  std::int32_t Insert(std::string_view name) {
    std::uint32_t node = 0;
    for (char ch : name) {
      const auto next = static_cast<std::uint32_t>(terminal_.size());
      const auto [child, added] = edges_.Insert(Key(node, static_cast<std::uint8_t>(ch)), next);
      if (added) terminal_.push_back(-1);
      node = *child;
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
      const std::uint32_t* child = edges_.Find(Key(node, text.at(i)));
      if (child == nullptr) return;
      node = *child;
      if (terminal_[node] >= 0) found(terminal_[node], i - first + 1);
    }
  }

 private:
  static std::uint64_t Key(std::uint32_t node, std::uint8_t b) {
    return (std::uint64_t{node} << 8) | b;
  }
  KeyTable<std::uint32_t> edges_;
  std::vector<std::int32_t> terminal_;  // per node: the id of the string ending there, or -1
  std::int32_t count_ = 0;
};

std::uint64_t PairKey(std::int32_t name, std::int32_t element) {
  return (std::uint64_t(std::uint32_t(name)) << 32) | std::uint32_t(element + 1);
}

// Bytes first..last of the document give way to `size` bytes of the pass's
// text pool from `text` on.
struct Edit {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t text;
  std::uint32_t size;
};

// The texts that edits put in: every new name, and the values that get
// several names. Edits refer to it by offset, so it may grow.
class TextPool {
 public:
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  // Whether every offset fits the 32 bits that edits hold.
  bool Addressable() const { return bytes_.size() <= UINT32_MAX; }
  void Append(std::string_view bytes) { bytes_.append(bytes); }
  void Append(char b) { bytes_.push_back(b); }
  std::string_view View(std::uint32_t offset, std::uint32_t count) const {
    return std::string_view(bytes_).substr(offset, count);
  }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }

 private:
  std::string bytes_;
};

/*** The names of the style sheet ***/

// Where a new name lies in the text pool.
struct PooledName {
  std::uint32_t offset;
  std::uint32_t size;
};

struct ClassSheet {
  NameIndex names;    // old class names
  NameTrie elements;  // element names of class selectors
  TextPool texts;
  std::vector<PooledName> new_names;
  // Per (old name, element or -1 for none): the new name those selectors share.
  KeyTable<std::uint32_t> shared_name;
  // The renamed selectors in table order, by their new name.
  std::vector<std::uint32_t> renamed;
  // Per old name: the last renamed selector without element, or -1.
  std::vector<std::int64_t> last_any;
  // Per (old name, element): the last renamed selector with that element.
  KeyTable<std::int64_t> last_with_element;

  std::string_view NewName(std::uint32_t id) const {
    return texts.View(new_names[id].offset, new_names[id].size);
  }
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
      const std::int32_t element_id = AnyElement(element) ? -1 : sheet.elements.Insert(element);
      const auto [shared, added] = sheet.shared_name.Insert(
          PairKey(name, element_id), static_cast<std::uint32_t>(sheet.new_names.size()));
      if (added) {
        const std::string made = NewName(element, old_name, serial);
        sheet.new_names.push_back({sheet.texts.size(), static_cast<std::uint32_t>(made.size())});
        sheet.texts.Append(made);
      }
      named.push_back({s, name, element_id, *shared});
    }
    const bool changes = std::any_of(named.begin(), named.end(), [&](const Named& n) {
      return sheet.NewName(n.new_name) != PartName(text, rule, static_cast<int>(n.slot));
    });
    if (!changes) {
      rule.verdict = kLeave;
      return;
    }
    for (const Named& n : named) {
      const PooledName& pooled = sheet.new_names[n.new_name];
      edits.push_back(
          {rule.name_first[n.slot], rule.name_last[n.slot], pooled.offset, pooled.size});
      const auto order = static_cast<std::int64_t>(sheet.renamed.size());
      sheet.renamed.push_back(n.new_name);
      if (n.element < 0) {
        if (sheet.last_any.size() <= static_cast<std::size_t>(n.name))
          sheet.last_any.resize(static_cast<std::size_t>(n.name) + 1, -1);
        sheet.last_any[static_cast<std::size_t>(n.name)] = order;
      } else {
        *sheet.last_with_element.Insert(PairKey(n.name, n.element), order).first = order;
      }
    }
  });
  sheet.last_any.resize(static_cast<std::size_t>(sheet.names.count()), -1);
  return sheet;
}

/*** The class values of the body ***/

// A class name in the body ends its match with an old name when the byte
// after it is one of these.
bool EndsOldName(std::uint8_t b) {
  return IsSpaceTabCrLf(b) || b == ',' || b == '>' || IsQuote(b);
}

// The new names a class name of the body takes: none, or one to three.
struct ValueNames {
  std::uint32_t names[3] = {};
  std::uint32_t count = 0;
};

class BodyRenamer {
 public:
  // `text` is a document with its zero tail.
  BodyRenamer(ByteView text, ClassSheet& sheet, std::vector<Edit>& edits)
      : text_(text), file_end_(text.size - 2), sheet_(sheet), edits_(edits) {}

  // Most of a body is tags outside comments, which the tag walk takes in
  // strides; the rest (the head, comments) goes byte rule by byte rule.
  void Run() {
    std::uint32_t i = 0;
    while (i < text_.size) {
      i = Markup(i);
      if (i < text_.size) i = Tags(i);
    }
  }

 private:
  // The byte rules from `from` on, up to the first position past the head
  // that lies outside any tag and comment (or the end).
  std::uint32_t Markup(std::uint32_t from) {
    for (std::uint32_t i = from; i < text_.size; ++i) {
      if (!in_tag_ && !in_comment_) {
        if (past_head_) return i;
        i = FindByte(text_, i, '<');
      } else {
        // The bytes that can change anything: '<' and '>', in a comment a
        // '-' (for "-->"), and in a tag that takes new names the first byte of
        // "class", then its '='.
        const bool names = past_head_ && in_tag_ && tag_applies_;
        const int wanted = names ? class_state_ : 2;
        const std::uint32_t next =
            wanted == 0   ? (in_comment_ ? FindAngleOrEither(text_, i, 0x20, 'c', 0, '-')
                                         : FindAngleOr(text_, i, 0x20, 'c'))
            : wanted == 1 ? (in_comment_ ? FindAngleOrEither(text_, i, 0, '=', 0, '-')
                                         : FindAngleOr(text_, i, 0, '='))
                          : (in_comment_ ? FindAngleOr(text_, i, 0, '-') : FindAngle(text_, i));
        // A '-' counts for the byte before it.
        i = in_comment_ && next > i && next < text_.size && text_.at(next) == '-' ? next - 1 : next;
      }
      if (i >= text_.size) break;
      const std::uint8_t c = text_.at(i);
      if (c == '<') {
        in_tag_ = true;
        class_state_ = 0;
        if (text_.at(i + 1) == '!' && MatchExactAt(text_, i + 1, "!--")) {
          in_comment_ = true;
        } else if (!past_head_) {
          past_head_ = MatchNoCaseAt(text_, i, "</head>");
        } else {
          tag_applies_ = true;
          OpenTag(i);
        }
      }
      if (text_.at(i + 1) == '-' && MatchExactAt(text_, i + 1, "-->")) in_comment_ = false;
      if (c == '>' && !in_comment_) {
        in_tag_ = false;
        tag_applies_ = false;
      }
      if (!past_head_ || !in_tag_ || !tag_applies_) continue;
      if (class_state_ == 0) {
        if (MatchAttributeAt(text_, i, "class")) class_state_ = 1;
      } else if (class_state_ == 1 && c == '=') {
        RenameValue(i + 1);
        class_state_ = 2;
      }
    }
    return text_.size;
  }

  // The byte rules past the head and outside comments, from `from` outside
  // any tag to the position after the "<!--" of the next comment (the byte rules
  // go on there) or the end. Only '<', '>' and the first byte of "class" can
  // change anything there; a '<' inside a tag opens the next one.
  std::uint32_t Tags(std::uint32_t from) {
    const std::uint8_t* d = text_.data;
    bool inside = false;    // in a tag
    std::uint32_t tag = 0;  // its '<'
    // The '<' of the last tag whose class value was read (none yet).
    std::uint64_t named = std::uint64_t{UINT32_MAX} + 1;
    for (std::uint64_t block = from; block < text_.size; block += 64) {
      const auto base = static_cast<std::uint32_t>(block);
      const TagByteBits bits = ReadTagByteBits(text_, base);
      const std::uint64_t angles = bits.open | bits.close;
      // A block where no '<' opens a comment is walked from one 'c' or 'C'
      // to the next: the last angle bracket before each tells whether it
      // stands in a tag, and which.
      const bool bang_after_last = (bits.open >> 63) != 0 && text_.at(block + 64) == '!';
      if ((bits.open & (bits.bang >> 1)) == 0 && !bang_after_last) {
        for (std::uint64_t letters = bits.letters; letters != 0; letters &= letters - 1) {
          const auto k = static_cast<unsigned>(std::countr_zero(letters));
          const std::uint64_t before = angles & ((std::uint64_t{1} << k) - 1);
          if (before != 0) {
            const auto last = static_cast<unsigned>(63 - std::countl_zero(before));
            inside = (bits.open >> last & 1) != 0;
            if (inside) tag = base + last;
          }
          const std::uint32_t i = base + k;
          if (inside && named != tag && MatchAttributeAt(text_, i, "class")) {
            // The tags that the value may hold are walked after it.
            OpenTag(tag);
            RenameValue(i + 6);
            named = tag;
          }
        }
        if (angles != 0) {
          const auto last = static_cast<unsigned>(63 - std::countl_zero(angles));
          inside = (bits.open >> last & 1) != 0;
          if (inside) tag = base + last;
        }
        continue;
      }
      // Otherwise from one angle bracket or letter to the next.
      for (std::uint64_t stops = angles | bits.letters; stops != 0; stops &= stops - 1) {
        const std::uint32_t i = base + static_cast<std::uint32_t>(std::countr_zero(stops));
        const std::uint8_t b = d[i];
        if (b == '<') {
          // A '<' is never the last byte, which is the zero tail's.
          if (d[i + 1] == '!' && MatchExactAt(text_, i + 1, "!--")) {
            in_tag_ = true;
            in_comment_ = true;
            class_state_ = 0;
            tag_applies_ = inside;
            if (inside) OpenTag(tag);
            return i + 1;
          }
          inside = true;
          tag = i;
        } else if (!inside) {
          // A '>', 'c' or 'C' outside tags.
        } else if (b == '>') {
          inside = false;
        } else if (named != tag && MatchAttributeAt(text_, i, "class")) {
          OpenTag(tag);
          RenameValue(i + 6);
          named = tag;
        }
      }
    }
    return text_.size;
  }

  // A '<' past the head that opens a tag (not a comment). Its name is read
  // when a class name needs it: most tags have none.
  void OpenTag(std::uint32_t i) { tag_name_first_ = i + 1; }

  // The element names that the tag's name begins with (an element applies
  // to every tag whose bytes begin with it), and the one it equals.
  void ReadTagName(std::uint32_t first) {
    prefixes_.clear();
    exact_ = -1;
    if (sheet_.elements.count() == 0) return;
    std::uint32_t end = first;
    while (end < text_.size && !kTagNameEnds.Has(text_.data[end])) ++end;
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
      // A name ends with the file at the latest: the zero tail is no part
      // of it, and no new value may take it in.
      if (i >= file_end_ || kValueEnds.Has(text_.data[i])) return;
      std::uint32_t end = i + 1;
      while (end < file_end_ && !kValueEnds.Has(text_.data[end])) ++end;
      RenameName(i, end, quoted);
      if (!quoted) return;
      i = end;
    }
  }

  // The new names of old name `name` on the tag whose name was read.
  ValueNames Names(std::int32_t name) const {
    // The selectors that apply: the last one in table order names the value,
    // as do those whose element equals the tag name or that have none.
    ValueNames value;
    std::int64_t last = sheet_.last_any[static_cast<std::size_t>(name)];
    for (std::int32_t element : prefixes_) {
      const std::int64_t* order = sheet_.last_with_element.Find(PairKey(name, element));
      if (order != nullptr) last = std::max(last, *order);
    }
    if (last < 0) return value;
    value.names[value.count++] = sheet_.renamed[static_cast<std::size_t>(last)];
    for (std::int32_t element : {-1, exact_}) {
      const std::uint32_t* shared = sheet_.shared_name.Find(PairKey(name, element));
      if (shared != nullptr &&
          std::find(value.names, value.names + value.count, *shared) == value.names + value.count)
        value.names[value.count++] = *shared;
    }
    return value;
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
      name = sheet_.names.Find(text_.data + first, matched);
      length = matched;
      return name >= 0;
    };
    bool found = EndsOldName(text_.at(end)) && look_up(end - first);
    for (std::uint32_t p = end; !found && p > first; --p)
      if (text_.at(p - 1) == ',') found = look_up(p - 1 - first);
    if (!found) return;
    if (tag_name_read_ != tag_name_first_) {
      ReadTagName(tag_name_first_);
      tag_name_read_ = tag_name_first_;
    }
    // The prefixes follow from the longest one, so that and whether it is
    // the whole tag name decide the names.
    const std::int32_t longest = prefixes_.empty() ? -1 : prefixes_.back();
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(name)} << 32) |
                              (std::uint64_t{static_cast<std::uint32_t>(longest + 1)} << 1) |
                              (exact_ >= 0 ? 1u : 0u);
    const ValueNames* known = known_.Find(key);
    ValueNames value;
    if (known != nullptr) {
      value = *known;
    } else {
      value = Names(name);
      // A few thousand pairs cover real documents; past them the names are
      // worked out each time, so the table cannot outgrow the sheet.
      if (known_.size() < kKnownPairs) known_.Insert(key, value);
    }
    if (value.count == 0) return;
    const std::uint32_t* names = value.names;
    const std::uint32_t count = value.count;
    if (count == 1) {
      const PooledName& pooled = sheet_.new_names[names[0]];
      edits_.push_back({first, first + length - 1, pooled.offset, pooled.size});
      return;
    }
    // Several names, separated by spaces; an unquoted value takes quotes
    // around them and the rest of its bytes.
    TextPool& texts = sheet_.texts;
    const std::uint32_t offset = texts.size();
    if (!quoted) texts.Append('"');
    for (std::uint32_t k = 0; k < count; ++k) {
      if (k > 0) texts.Append(' ');
      texts.Append(sheet_.NewName(names[k]));
    }
    if (!quoted) {
      texts.Append(Slice(text_, first + length, end - 1));
      texts.Append('"');
      length = end - first;
    }
    edits_.push_back({first, first + length - 1, offset, texts.size() - offset});
  }

  // The bytes that end a tag name, and a name of a class value.
  static constexpr ByteTable kTagNameEnds{" \t\r\n<>"};
  static constexpr ByteTable kValueEnds{" \t\r\n>'\""};

  ByteView text_;
  std::uint32_t file_end_;  // where the zero tail starts
  ClassSheet& sheet_;
  std::vector<Edit>& edits_;
  bool in_tag_ = false;
  bool in_comment_ = false;
  bool past_head_ = false;
  bool tag_applies_ = false;  // the tag can take new names
  int class_state_ = 0;       // 0 none, 1 in a class attribute, 2 done
  std::vector<std::int32_t> prefixes_;
  std::int32_t exact_ = -1;
  // The names by old name and tag name, as Names gave them.
  static constexpr std::size_t kKnownPairs = 4096;
  KeyTable<ValueNames> known_;
  std::uint32_t tag_name_first_ = 0;  // the name of the open tag
  std::uint32_t tag_name_read_ = 0;   // the one `prefixes_` and `exact_` hold
};

// Writes the document with the edits to `out`, which may be the document
// itself when `InPlace` says so, and returns the length written. The edits
// come in text order; one that overlaps an earlier one is dropped.
std::uint32_t ApplyEdits(const std::uint8_t* doc, std::uint32_t n, const std::vector<Edit>& edits,
                         const TextPool& texts, std::uint8_t* out) {
  std::uint32_t length = 0;
  std::uint32_t copied = 0;  // bytes before this index are written
  for (const Edit& edit : edits) {
    if (edit.first < copied || edit.last < edit.first) continue;
    std::memmove(out + length, doc + copied, edit.first - copied);
    length += edit.first - copied;
    std::memcpy(out + length, texts.data() + edit.text, edit.size);
    length += edit.size;
    copied = edit.last + 1;
  }
  std::memmove(out + length, doc + copied, n - copied);
  return length + (n - copied);
}

// Whether ApplyEdits can write over the document: no edit's text reaches
// past the bytes it replaces once the earlier edits have moved it.
bool InPlace(const std::vector<Edit>& edits) {
  std::uint64_t length = 0;
  std::uint32_t copied = 0;
  for (const Edit& edit : edits) {
    if (edit.first < copied || edit.last < edit.first) continue;
    length += std::uint64_t{edit.first - copied} + edit.size;
    copied = edit.last + 1;
    if (length > copied) return false;
  }
  return true;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeClassName(const char* source, const char* target,
                                                             int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    std::vector<wp::Edit> edits;
    std::uint32_t rules = 0;
    wp::ClassSheet sheet = wp::NameSelectors(text, edits, rules);
    if (rules == 0) return 0;
    const std::size_t sheet_edits = edits.size();
    wp::BodyRenamer(text, sheet, edits).Run();
    // The sheet's edits and the body's are each in text order; an edit that
    // overlaps an earlier one is dropped.
    std::inplace_merge(edits.begin(), edits.begin() + static_cast<std::ptrdiff_t>(sheet_edits),
                       edits.end(),
                       [](const wp::Edit& a, const wp::Edit& b) { return a.first < b.first; });
    std::uint64_t growth = 0;
    for (const wp::Edit& edit : edits) growth += edit.size;
    // Lengths and the offsets of the text pool are 32-bit.
    if (std::uint64_t{doc.n} + growth > UINT32_MAX || !sheet.texts.Addressable()) return 0;
    if (wp::InPlace(edits)) {
      const std::uint32_t length =
          wp::ApplyEdits(doc.data(), doc.n, edits, sheet.texts, doc.data());
      // The output ends with the document's zero tail.
      return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
    }
    wp::Buffer out(std::uint64_t{doc.n} + growth);
    if (!out) return 0;
    const std::uint32_t length = wp::ApplyEdits(doc.data(), doc.n, edits, sheet.texts, out.data());
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

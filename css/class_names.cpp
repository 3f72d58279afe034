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
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "css/style_sheet.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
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
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeClassName(const char* source, const char* target,
                                                             int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    std::vector<wp::Edit> edits;
    std::uint32_t rules = 0;
    const wp::ClassSheet sheet = wp::NameSelectors(text, edits, rules);
    if (rules == 0) return 0;
    const std::size_t sheet_edits = edits.size();
    wp::BodyRenamer(text, sheet, edits).Run();
    // The sheet's edits and the body's are each in text order; an edit that
    // overlaps an earlier one is dropped.
    std::inplace_merge(edits.begin(), edits.begin() + static_cast<std::ptrdiff_t>(sheet_edits),
                       edits.end(),
                       [](const wp::Edit& a, const wp::Edit& b) { return a.first < b.first; });
    std::uint64_t growth = 0;
    for (const wp::Edit& edit : edits) growth += edit.text.size();
    wp::Output out(std::uint64_t{doc.n} + growth);
    std::uint32_t copied = 0;  // bytes before this index are written
    for (const wp::Edit& edit : edits) {
      if (edit.first < copied || edit.last < edit.first) continue;
      out.Bytes(doc.data() + copied, edit.first - copied);
      out.Bytes(reinterpret_cast<const std::uint8_t*>(edit.text.data()), edit.text.size());
      copied = edit.last + 1;
    }
    out.Bytes(doc.data() + copied, doc.n - copied);
    if (!out.ok()) return 0;
    // The output ends with the document's zero tail.
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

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
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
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

std::string FieldKey(const NameField& field) {
  return std::string(reinterpret_cast<const char*>(field.data()), field.size());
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
void UseName(ByteView text, std::uint32_t first, std::uint32_t length,
             std::unordered_map<std::string, bool>& used) {
  if (length == 0) return;  // an empty value names no class
  NameField field{};
  for (std::uint32_t k = 0; k < length && k < kNameField; ++k) field[k] = text.at(first + k);
  auto it = used.find(FieldKey(field));
  if (it != used.end()) it->second = true;
}

void MarkUsedClasses(ByteView text, std::unordered_map<std::string, bool>& used) {
  bool in_tag = false, past_head = false, in_class = false, after_equals = false;

  for (std::uint32_t i = 0; i < text.size; ++i) {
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

  std::unordered_map<std::string, bool> used;
  used.reserve(table.size());
  for (const ClassEntry& entry : table) used.emplace(FieldKey(entry.name), false);
  MarkUsedClasses(text, used);

  std::uint32_t count = 0;
  for (const ClassEntry& entry : table) {
    if (used[FieldKey(entry.name)]) continue;
    cuts.Add(entry.first, entry.last);
    ++count;
  }
  return count;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHTMLNoUseClass(const char* source,
                                                              const char* target, int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    wp::Buffer out(std::uint64_t{doc.n} + 2);
    if (!marks || !out) return 0;
    wp::CutList cuts;
    wp::FindClassRulesToCut(doc.view(), cuts);
    wp::FillMarks(marks, doc.n);
    wp::MarkCutRanges(cuts, marks);
    const std::uint32_t length = wp::CompactMarked(marks.data(), doc.data(), out.data(), doc.n);
    // `length` counts the zero tail, which no cut reaches.
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

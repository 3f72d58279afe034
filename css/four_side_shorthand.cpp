// Replaces the four side declarations of a box property (P-top, P-right,
// P-bottom, P-left) by one shorthand declaration P, in the rules of the head's
// style sheet and in the style attributes of the tags outside the head.
//
// A rule or attribute is rewritten only when it declares all four sides. The
// shorthand stands where the side found first was declared first, takes the
// value of each side's last declaration, and uses the fewest values that keep
// the four sides: one when all are equal, two when top equals bottom and right
// equals left, four otherwise.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "css/style_attribute_scan.h"
#include "css/style_sheet.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr int kSides = 4;      // 0 left, 1 right, 2 top, 3 bottom
constexpr int kSlots = 8;      // the first and the second declaration of each side
constexpr int kAllSides = 15;  // every side's bit in the mask
constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kTop = 2;
constexpr int kBottom = 3;

// The declarations of one rule or style attribute that declares all four
// sides. Slot side + 4 * n holds the side's declaration n.
struct SideSet {
  bool from_rule = false;  // found in a style rule (else in a style attribute)
  bool done[kSlots] = {};  // slots not in use
  int first_side = -1;     // the side declared first: the shorthand goes there
  int occurrences[kSides] = {};
  std::uint32_t declaration_first[kSlots] = {};
  std::uint32_t declaration_last[kSlots] = {};  // the ';', or the byte before '}' or the quote
  std::uint32_t value_first[kSlots] = {};       // the byte after ':'
  std::uint32_t value_last[kSlots] = {};
};

// The side declarations of the rule or attribute being read.
template <bool (*Match)(ByteView, std::uint32_t, const char*)>
class SideReader {
 public:
  SideReader(const std::string (&names)[kSides], std::uint8_t end)
      : names_(names),
        prefix_(names[0].substr(0, names[0].size() - 4)),  // the property and '-'
        first_(static_cast<std::uint8_t>(names[0][0])),
        end_(end) {}

  void Reset() {
    // A reader that has not stepped since its last reset is still clear.
    if (!stepped_) return;
    stepped_ = false;
    set_ = SideSet{};
    for (int k = 0; k < kSides; ++k) open_[k] = after_colon_[k] = false;
    mask_ = 0;
  }

  // Declarations still open are given up: they have no end to cut at.
  void Abandon() {
    for (int k = 0; k < kSides; ++k) open_[k] = false;
  }

  void Step(ByteView text, std::uint32_t i) {
    stepped_ = true;
    const std::uint8_t c = text.at(i);
    // Every side name begins with the property and '-'; the byte after
    // those tells the sides apart.
    const bool may_match = Fold(c) == first_ && MatchNoCaseAt(text, i, prefix_.c_str());
    const std::uint8_t side_letter =
        may_match ? Fold(text.at(std::uint64_t{i} + prefix_.size())) : 0;
    for (int k = 0; k < kSides; ++k) {
      if (!open_[k]) {
        if (!may_match || side_letter != static_cast<std::uint8_t>(names_[k][prefix_.size()]) ||
            !Match(text, i, names_[k].c_str()))
          continue;
        open_[k] = true;
        after_colon_[k] = false;
        // A third declaration of a side is read but neither kept nor cut.
        slot_[k] = set_.occurrences[k] < 2 ? k + kSides * set_.occurrences[k] : -1;
        if (slot_[k] >= 0) set_.declaration_first[slot_[k]] = i;
        if (set_.first_side < 0) set_.first_side = k;
      } else if (!after_colon_[k]) {
        if (c == ':') {
          after_colon_[k] = true;
          if (slot_[k] >= 0) set_.value_first[slot_[k]] = i + 1;
        }
      } else if (c == ';' || c == end_) {
        if (slot_[k] >= 0) {
          set_.value_last[slot_[k]] = i - 1;
          set_.declaration_last[slot_[k]] = c == ';' ? i : i - 1;
          ++set_.occurrences[k];
        }
        mask_ |= 1 << k;
        open_[k] = false;
      }
    }
  }

  // Whether some declaration is being read: otherwise a step can only
  // begin one, at the first byte of a side name.
  bool AnyOpen() const { return open_[0] || open_[1] || open_[2] || open_[3]; }

  // The set, when all four sides were declared.
  bool Complete() const { return mask_ == kAllSides; }
  const SideSet& set() const { return set_; }

 private:
  const std::string (&names_)[kSides];
  std::string prefix_;
  std::uint8_t first_;
  std::uint8_t end_;  // the terminator besides ';'
  SideSet set_;
  bool open_[kSides] = {};
  bool after_colon_[kSides] = {};
  int slot_[kSides] = {};
  int mask_ = 0;
  bool stepped_ = false;
};

void ReadRules(ByteView text, const std::string (&names)[kSides], std::vector<SideSet>& sets) {
  SideReader<MatchRulePropertyAt> reader(names, '}');
  // A side name begins with the property's first byte; the other bytes a
  // reader reacts to are its delimiters.
  ByteTable interesting;
  interesting.Add(":;}");
  interesting.AddFolded(names[0][0]);
  VisitStyleSheet(text, [&](RuleRecord& rule) {
    reader.Reset();
    const std::uint32_t end = rule.last < text.size ? rule.last + 1 : text.size;
    for (std::uint32_t i = interesting.Next(text, rule.first, end); i < end;
         i = interesting.Next(text, i + 1, end))
      reader.Step(text, i);
    if (!reader.Complete()) return;
    sets.push_back(reader.set());
    sets.back().from_rule = true;
  });
}

// The bytes a style value is stepped at. With no declaration open only a
// side name can begin one, at its first byte; with one open its delimiters
// count too. Both hold '<' and '>', which end the reading, and for a value
// in double quotes the double quote, which may close it (elsewhere it does
// nothing).
struct ValueStops {
  explicit ValueStops(std::uint8_t first)
      : name_start('<', '>', '"', first, Unfold(first)),
        in_declaration('<', '>', '"', '\'', ':', ';', first, Unfold(first)),
        name_start_unquoted('<', '>', first, Unfold(first)),
        in_declaration_unquoted('<', '>', '\'', ':', ';', first, Unfold(first)) {}

  // The upper-case letter that folds to `b`, or `b` itself.
  static std::uint8_t Unfold(std::uint8_t b) {
    return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 32) : b;
  }

  // The next stop from `i` on, or the text's size.
  std::uint32_t NextName(ByteView text, std::uint32_t i, bool double_quoted) const {
    return double_quoted ? name_start.Next(text.data, i, text.size)
                         : name_start_unquoted.Next(text.data, i, text.size);
  }
  std::uint32_t NextInDeclaration(ByteView text, std::uint32_t i, bool double_quoted) const {
    return double_quoted ? in_declaration.Next(text.data, i, text.size)
                         : in_declaration_unquoted.Next(text.data, i, text.size);
  }

  ByteSet<5> name_start;
  ByteSet<8> in_declaration;
  ByteSet<4> name_start_unquoted;
  ByteSet<7> in_declaration_unquoted;
};

// Reads the style attribute whose name begins at `i` (outside the head and
// outside comments) up to the '>' that ends its tag, which keeps the set when
// all four sides were declared, or the next '<', which gives it up. Returns
// the index of that byte (or the text's size). A value in double quotes ends
// at its closing quote, so a declaration never runs on into the tag's other
// attributes.
std::uint32_t ReadStyle(ByteView text, SideReader<MatchPropertyAt>& reader, const ValueStops& stops,
                        std::uint8_t first, HeadScan& scan, std::uint32_t i,
                        std::vector<SideSet>& sets) {
  reader.Reset();
  const std::uint32_t value_quote = i + 6;  // the byte after "style="
  const bool double_quoted = text.at(value_quote) == '"';
  bool closed = false;
  for (++i; i < text.size; ++i) {
    if (closed) {
      i = FindAngle(text, i);
    } else if (!reader.AnyOpen()) {
      // A side name begins only after white space, an apostrophe or ';'.
      for (;; ++i) {
        i = stops.NextName(text, i, double_quoted);
        if (i >= text.size) break;
        const std::uint8_t b = text.data[i];
        if (b == '<' || b == '>' || (b == '"' && double_quoted)) break;
        const std::uint8_t before = text.before(i);
        if (Fold(b) == first && (IsSpaceTabCrLf(before) || before == '\'' || before == ';')) break;
      }
    } else {
      i = stops.NextInDeclaration(text, i, double_quoted);
    }
    if (i >= text.size) break;
    const std::uint8_t c = text.data[i];
    if ((c | 2) == '>') {
      // No comment and no head begins inside the tag: its '<' or '>' is
      // the first of either read here.
      if (c == '>' && reader.Complete()) sets.push_back(reader.set());
      reader.Reset();
      (void)style_attributes::StepScan(scan, text, i);
      return i;
    }
    if (closed) continue;
    if (double_quoted && c == '"' && i > value_quote) {
      closed = true;
      reader.Abandon();
      continue;
    }
    reader.Step(text, i);
  }
  return text.size;
}

// The first style attribute of each tag outside the head and outside
// comments.
void ReadAttributes(ByteView text, const std::string (&names)[kSides], std::vector<SideSet>& sets) {
  SideReader<MatchPropertyAt> reader(names, '\'');
  const auto first = static_cast<std::uint8_t>(names[0][0]);
  const ValueStops stops(first);
  (void)style_attributes::ForEachStyleAttribute(text, false, [&](HeadScan& scan, std::uint32_t i) {
    return ReadStyle(text, reader, stops, first, scan, i, sets);
  });
}

// Removing a rule's declaration takes its line: the spaces and TABs before
// it and the CR LF before those.
void TakeLines(ByteView text, SideSet& set) {
  for (int s = 0; s < kSlots; ++s) {
    if (set.done[s]) continue;
    std::uint32_t& first = set.declaration_first[s];
    while (first > 1 && (text.at(first - 1) == ' ' || text.at(first - 1) == '\t')) --first;
    if (first >= 3 && text.at(first - 2) == '\r' && text.at(first - 1) == '\n') first -= 2;
  }
}

std::string Shorthand(ByteView text, const SideSet& set, const char* property) {
  std::string_view value[kSides];
  for (int k = 0; k < kSides; ++k) {
    const int s = set.occurrences[k] == 2 ? k + kSides : k;
    value[k] = Slice(text, set.value_first[s], set.value_last[s]);
  }
  std::string out = property;
  out += ':';
  const std::string_view& top = value[kTop];
  const std::string_view& left = value[kLeft];
  if (top == value[kBottom] && value[kRight] == left) {
    if (left == top) {
      out += left;
    } else {
      out.append(top).append(" ").append(left);
    }
  } else {
    out.append(top).append(" ").append(value[kRight]).append(" ");
    out.append(value[kBottom]).append(" ").append(left);
  }
  out += ';';
  return out;
}

// Copies the bytes that no merged drop range covers to the output, in text
// order, up to a given index.
class KeptCopy {
 public:
  KeptCopy(const std::uint8_t* bytes, const std::vector<DropRange>& drops, Output& out)
      : bytes_(bytes), drops_(drops), out_(out) {}

  // Copies the kept bytes of [from, end), where `from` is where the last
  // call stopped.
  void Until(std::uint32_t end) {
    while (from_ < end) {
      while (next_ < drops_.size() && drops_[next_].last < from_) ++next_;
      if (next_ < drops_.size() && drops_[next_].first <= from_) {
        from_ = std::min(end, drops_[next_].last + 1);
        continue;
      }
      const std::uint32_t stop = next_ < drops_.size() ? std::min(end, drops_[next_].first) : end;
      out_.Bytes(bytes_ + from_, stop - from_);
      from_ = stop;
    }
  }

 private:
  const std::uint8_t* bytes_;
  const std::vector<DropRange>& drops_;
  Output& out_;
  std::size_t next_ = 0;
  std::uint32_t from_ = 0;
};

struct Insertion {
  std::uint32_t at;
  std::string text;
};

// Moves the kept bytes of `bytes[0, length)` to the front and puts each
// shorthand in before the byte it stands at, in the same buffer, and sets
// `result` to the new length. That works while no shorthand reaches a kept
// byte not yet moved: with `write` false only that is checked, and nothing
// is changed. Returns whether it works.
bool RewriteInPlace(std::uint8_t* bytes, std::uint32_t length, const std::vector<DropRange>& drops,
                    const std::vector<Insertion>& insertions, bool write, std::uint32_t& result) {
  std::uint64_t out = 0;   // where the next byte goes
  std::uint32_t from = 0;  // the first byte not yet kept or dropped
  std::size_t next = 0;    // the first drop range that may still lie ahead
  // Keeps or drops the bytes of [from, end).
  const auto until = [&](std::uint32_t end) {
    while (from < end) {
      while (next < drops.size() && drops[next].last < from) ++next;
      if (next < drops.size() && drops[next].first <= from) {
        from = std::min(end, drops[next].last + 1);
        continue;
      }
      const std::uint32_t stop = next < drops.size() ? std::min(end, drops[next].first) : end;
      if (write) std::memmove(bytes + out, bytes + from, stop - from);
      out += stop - from;
      from = stop;
    }
  };
  for (const Insertion& insertion : insertions) {
    until(insertion.at);
    // The first byte from here on that is kept.
    std::uint64_t kept = from;
    for (std::size_t d = next; d < drops.size() && drops[d].first <= kept; ++d)
      if (drops[d].last >= kept) kept = std::uint64_t{drops[d].last} + 1;
    if (out + insertion.text.size() > kept) return false;
    if (write) std::memcpy(bytes + out, insertion.text.data(), insertion.text.size());
    out += insertion.text.size();
  }
  until(length);
  result = static_cast<std::uint32_t>(out);
  return true;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeStylePropatyOneAdjust(const char* source,
                                                                         const char* target,
                                                                         const char* property,
                                                                         int) {
  return wp::GuardPass([&] {
    if (property == nullptr || *property == 0) return 0;
    const std::string names[wp::kSides] = {
        std::string(property) + "-left", std::string(property) + "-right",
        std::string(property) + "-top", std::string(property) + "-bottom"};
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    std::vector<wp::SideSet> sets;
    wp::ReadRules(text, names, sets);
    wp::ReadAttributes(text, names, sets);

    std::vector<wp::DropRange> drops;
    std::vector<wp::Insertion> insertions;
    std::uint64_t growth = 0;
    for (wp::SideSet& set : sets) {
      for (int k = 0; k < wp::kSides; ++k) set.done[k + wp::kSides] = set.occurrences[k] < 2;
      if (set.from_rule) wp::TakeLines(text, set);
      for (int s = 0; s < wp::kSlots; ++s) {
        if (!set.done[s]) drops.push_back({set.declaration_first[s], set.declaration_last[s]});
      }
      insertions.push_back(
          {set.declaration_first[set.first_side], wp::Shorthand(text, set, property)});
      growth += insertions.back().text.size();
    }
    wp::MergeRanges(drops, doc.n);
    // Rules come before attributes in `sets`; a styled tag before the head
    // comes first in the document.
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const wp::Insertion& a, const wp::Insertion& b) { return a.at < b.at; });

    // Each shorthand goes in before the byte it stands at, dropped or not:
    // in the document's own buffer where it never overtakes the bytes it
    // keeps, else in an output of its own.
    std::uint32_t length = 0;
    if (wp::RewriteInPlace(doc.data(), doc.n, drops, insertions, false, length)) {
      (void)wp::RewriteInPlace(doc.data(), doc.n, drops, insertions, true, length);
      return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
    }
    wp::Output out(std::uint64_t{doc.n} + growth);
    wp::KeptCopy copy(doc.data(), drops, out);
    for (const wp::Insertion& insertion : insertions) {
      copy.Until(insertion.at);
      out.Bytes(reinterpret_cast<const std::uint8_t*>(insertion.text.data()),
                insertion.text.size());
    }
    copy.Until(doc.n);
    if (!out.ok()) return 0;
    // The output ends with the document's zero tail.
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

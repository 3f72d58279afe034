// Relabels Word's grid unit "gd" in margin declarations as "em".
//
// A grid unit is one character of the paragraph's font, which is what "em"
// means to a browser, so the number stays and only the two unit letters
// change. Both names have two bytes: the pass works in place, in the style
// sheets of the head and in the markup after it.
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// The margin properties, with the offset of each name's last byte.
struct MarginName {
  const char* name;
  std::uint32_t last;
};
constexpr MarginName kMargins[] = {
    {"margin", 5},     {"margin-left", 10},   {"margin-right", 11},
    {"margin-top", 9}, {"margin-bottom", 12},
};

bool IsRuleSearchEnd(std::uint8_t b) {
  // '<' and '>' cannot stand in a declaration: they mark the end of the
  // style sheet's comment or a tag, which a search must never cross.
  return b == ';' || b == '}' || b == '<' || b == '>';
}
bool IsAttributeSearchEnd(std::uint8_t b) {
  return b == ';' || b == '}' || b == '\'' || b == '>';
}

// Searches from a margin name for its first "gd" and makes it "em". The search
// ends at the end of the declaration. Every search of one kind remembers where
// it ended, so a run of names that share one long declaration is read once.
class UnitSearch {
 public:
  explicit UnitSearch(bool (*is_end)(std::uint8_t)) : is_end_(is_end) {}

  void Run(std::uint8_t* bytes, ByteView text, std::uint32_t from) {
    std::uint32_t j = from;
    if (from >= start_ && from <= end_) {
      // Everything before end_ was read already and holds no "gd" any more
      // (relabelling never makes a new one).
      if (ended_at_stop_) return;
      j = end_ + 1;
    }
    start_ = from;
    for (; j < text.size; ++j) {
      const std::uint8_t b = text.at(j);
      if (is_end_(b)) break;
      if (b == 'g' && text.at(j + 1) == 'd') {
        bytes[j] = 'e';
        bytes[j + 1] = 'm';
        end_ = j;
        ended_at_stop_ = false;
        return;
      }
    }
    end_ = j;
    ended_at_stop_ = true;
  }

 private:
  bool (*is_end_)(std::uint8_t);
  std::uint32_t start_ = 1;  // an empty range until the first search
  std::uint32_t end_ = 0;
  bool ended_at_stop_ = true;
};

// The margin name that begins at i, by `match`; nullptr when none does.
const MarginName* MarginAt(ByteView text, std::uint32_t i,
                           bool (*match)(ByteView, std::uint32_t, const char*)) {
  const MarginName* found = nullptr;
  for (const MarginName& m : kMargins)
    if (match(text, i, m.name)) found = &m;
  return found;
}

void RelabelGridUnits(Document& doc) {
  std::uint8_t* bytes = doc.data();
  const ByteView text = doc.view();
  bool in_markup = false, in_comment = false;
  bool in_head = false, past_head = false, in_style = false, style_attribute_seen = false;
  UnitSearch rule_search(IsRuleSearchEnd);
  UnitSearch attribute_search(IsAttributeSearchEnd);

  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t c = text.at(i);
    if (c == '<' && !in_comment) {
      in_markup = true;
      if (MatchNoCaseAt(text, i, "<!--")) in_comment = true;
    } else if (c == '>' && in_markup) {
      if (!in_comment) {
        in_markup = false;
        continue;
      }
      if (i >= 2 && MatchNoCaseAt(text, i - 2, "-->")) {
        in_comment = false;
        in_markup = false;
        continue;
      }
      // any other '>' inside a comment is content
    }
    if (!in_markup) continue;

    if (!in_head) {
      if (MatchTagNameAt(text, i, "<head")) {
        in_head = true;
      } else if (past_head) {
        // Margins after the head are looked for only once the document has a
        // style attribute.
        if (!style_attribute_seen) {
          style_attribute_seen = MatchAttributeAt(text, i, "style");
        } else if (const MarginName* m = MarginAt(text, i, MatchPropertyAt)) {
          attribute_search.Run(bytes, text, i + m->last);
        }
      }
      continue;
    }

    if (MatchTagNameAt(text, i, "</head")) {
      in_head = false;
      past_head = true;
    } else if (MatchTagNameAt(text, i, "<style")) {
      in_style = true;
    } else if (MatchTagNameAt(text, i, "</style")) {
      in_style = false;
    } else if (in_style && in_comment) {
      if (const MarginName* m = MarginAt(text, i, MatchRulePropertyAt))
        rule_search.Run(bytes, text, i + m->last);
    }
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLGdChangeEm(const char* source, const char* target, int,
                                                        int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::RelabelGridUnits(doc);
    return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;
  });
}

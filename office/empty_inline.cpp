#include "office/empty_inline.h"

#include <array>
#include <cstring>

#include "frame/matchers.h"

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

// The last start tag of one element kind that is still empty.
struct OpenElement {
  std::uint32_t start = kNotOpen;  // its '<'
  std::uint32_t end = 0;           // its '>'
  bool pending = false;            // between its '<' and its '>'
};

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

}  // namespace wp

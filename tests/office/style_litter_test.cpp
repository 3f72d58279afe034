// FindStyleAndTagLitter gives the cuts and the overwrites of its literal
// form, which steps every byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "office/office_markup.h"

namespace {

using Cuts = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

bool Filler(std::uint8_t b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == ';' || b == '!' || b == '-';
}

bool Blank(std::uint8_t b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

// The scan byte by byte, overwriting `text` as it goes: each step as
// FindStyleAndTagLitter takes it, none skipped.
Cuts LiteralStyleAndTagLitter(std::string& text) {
  const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::uint32_t>(text.size())};
  const auto at = [&view](std::uint64_t i) { return view.at(i); };
  Cuts cuts;
  enum { kNone, kScript, kComment } mode = kNone;
  bool in_tag = false;
  std::uint32_t rule_start = wp::kNoPosition;
  std::uint32_t brace = wp::kNoPosition;
  bool in_braces = false;
  std::uint32_t pending = wp::kNoPosition;
  bool seen_other = false;
  for (std::uint32_t i = 0; i < view.size; ++i) {
    const std::uint8_t c = view.data[i];
    if (c == '<') {
      in_tag = true;
      if (mode == kScript && wp::MatchExactAt(view, i + 1, "/script>")) {
        mode = kNone;
      } else if (mode == kNone && wp::MatchExactAt(view, i + 1, "script>")) {
        mode = kScript;
      } else if (mode == kNone && wp::MatchExactAt(view, i + 1, "!--")) {
        mode = kComment;
      }
      continue;
    }
    if (c == '>') in_tag = false;
    if (mode == kComment) {
      if (!Filler(c)) {
        if (rule_start == wp::kNoPosition) {
          if (c != '}') {
            rule_start = i;
            brace = wp::kNoPosition;
          }
        } else if (c == '{') {
          brace = i;
        } else if (c == '}') {
          if (brace != wp::kNoPosition) cuts.emplace_back(rule_start, i);
          rule_start = brace = wp::kNoPosition;
        } else if (brace != wp::kNoPosition) {
          rule_start = brace = wp::kNoPosition;
        }
      }
      if (c == '{') {
        in_braces = true;
        seen_other = true;
        pending = wp::kNoPosition;
      } else if (in_braces) {
        if (c == ';') {
          if (pending == wp::kNoPosition) {
            pending = i;
            seen_other = false;
          } else if (!seen_other) {
            cuts.emplace_back(pending, i - 1);
            pending = wp::kNoPosition;
            seen_other = true;
          }
        } else if (!Blank(c)) {
          seen_other = true;
          pending = wp::kNoPosition;
        }
      }
      if (c == '}') {
        in_braces = false;
        pending = wp::kNoPosition;
        seen_other = true;
        if (at(i + 1) == '\r' && at(i + 2) == '\n' && at(i + 3) == ' ')
          cuts.emplace_back(i + 3, i + 3);
      }
      if (c == '{' && at(i + 1) == '\t') cuts.emplace_back(i + 1, i + 1);
      if (c == ';' && at(i + 1) == '\r' && at(i + 2) == '\n' && at(i + 3) == '}')
        cuts.emplace_back(i + 1, i + 2);
      if (wp::MatchExactAt(view, i, "-->")) {
        in_braces = false;
        pending = wp::kNoPosition;
        seen_other = true;
        mode = kNone;
        rule_start = brace = wp::kNoPosition;
      }
    }
    if (mode != kNone || !in_tag) continue;
    if (c == ';' && at(i + 1) == '\'' && at(i + 2) == '>') cuts.emplace_back(i, i);
    if (c == ' ' && at(i + 1) == '>') cuts.emplace_back(i, i);
    if (c == '\r' && at(i + 1) == '\n' && at(i + 2) == '>') cuts.emplace_back(i, i + 1);
    if (wp::MatchExactAt(view, i, "style='") && (at(i + 7) == ' ' || at(i + 7) == ';'))
      cuts.emplace_back(i + 7, i + 7);
    if (wp::MatchExactAt(view, i, "span\r\n")) text[i + 4] = text[i + 5] = ' ';
    if (wp::MatchExactAt(view, i, "span  ")) cuts.emplace_back(i + 5, i + 5);
  }
  return cuts;
}

const std::vector<std::string> kPieces = {
    "<",
    ">",
    " ",
    "  ",
    "\r\n",
    "\r",
    "\n",
    "\t",
    ";",
    "'",
    "\"",
    "{",
    "}",
    "-",
    "!",
    "x",
    "s",
    "span",
    "<span",
    "span\r\n",
    "span  ",
    "span \n",
    "style='",
    "style=' ",
    "style=';",
    "style='x",
    "<script>",
    "</script>",
    "<sc",
    "<!--",
    "<!-",
    "-->",
    "}\r\n ",
    "{\t",
    ";\r\n}",
    ";'>",
    ";x>",
    "\r\n>",
    "\rx>",
    " >",
    "a{}",
    "{;;}",
    "{; ;}",
    "<p class=a",
    "<td style='width:60pt'>12</td>\r\n",
    "plain text between the tags, long enough to skip a block ",
    "<style><!--\r\np.a\r\n\t{color:red;;}\r\n-->\r\n</style>"};

TEST(StyleLitter, GivesTheCutsAndOverwritesOfTheLiteralScanOnRandomDocuments) {
  std::mt19937 random(20261230);
  int with_cuts = 0;
  int with_writes = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Short documents and ones of many blocks.
    const int count = 1 + static_cast<int>(random() % (round % 2 == 0 ? 12 : 150));
    for (int k = 0; k < count; ++k) text += kPieces[random() % kPieces.size()];
    text += std::string(2, '\0');
    const std::string original = text;
    std::string expected_text = text;
    const Cuts expected = LiteralStyleAndTagLitter(expected_text);
    wp::CutList cuts;
    wp::FindStyleAndTagLitter(reinterpret_cast<std::uint8_t*>(text.data()),
                              static_cast<std::uint32_t>(text.size()), cuts);
    Cuts found;
    for (const wp::CutRecord& cut : cuts) found.emplace_back(cut.first, cut.last);
    with_cuts += !expected.empty();
    with_writes += expected_text != original;
    ASSERT_EQ(found, expected) << testing::PrintToString(expected_text);
    ASSERT_EQ(text, expected_text);
  }
  EXPECT_GT(with_cuts, 10000);
  EXPECT_GT(with_writes, 1000);
}

}  // namespace

// FindTagLitter gives the cuts of its literal form, which steps every byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "office/office_markup.h"

namespace {

// The scan byte by byte: each step as FindTagLitter takes it, none skipped.
std::vector<std::pair<std::uint32_t, std::uint32_t>> LiteralTagLitter(wp::ByteView text) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cuts;
  bool in_tag = false;
  bool in_script = false;
  bool in_comment = false;
  std::uint32_t sheet_comment = wp::kNoPosition;
  std::uint32_t sheet_comment_opener = 0;
  bool odd_apostrophes = false;
  std::uint32_t last_apostrophe = wp::kNoPosition;
  bool in_double_quotes = false;
  std::uint32_t run_first = wp::kNoPosition;
  std::uint32_t run_last = 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t c = text.data[i];
    if (c == '<') {
      in_tag = true;
      if (!in_script) {
        if (wp::MatchExactAt(text, i + 1, "script>")) in_script = true;
        if (wp::MatchExactAt(text, i + 1, "!--")) in_comment = true;
      } else if (wp::MatchExactAt(text, i + 1, "/script>")) {
        in_script = false;
      }
      continue;
    }
    if (c == '>') {
      in_tag = false;
      if (odd_apostrophes && last_apostrophe != wp::kNoPosition)
        cuts.emplace_back(last_apostrophe, last_apostrophe);
      if (i >= 2 && text.at(i - 2) == '\r' && text.at(i - 1) == '\n')
        cuts.emplace_back(i - 2, i - 1);
      odd_apostrophes = false;
      in_double_quotes = false;
      last_apostrophe = wp::kNoPosition;
    }
    if (in_comment) {
      if (sheet_comment == wp::kNoPosition) {
        if (wp::MatchExactAt(text, i, "/*")) {
          sheet_comment = text.before(i) == ' ' ? i - 1 : i;
          sheet_comment_opener = i;
        }
      } else if (i >= sheet_comment_opener + 2 && wp::MatchExactAt(text, i, "*/")) {
        cuts.emplace_back(sheet_comment, wp::ThroughCrLf(text, i + 1));
        sheet_comment = wp::kNoPosition;
      }
      if (wp::MatchExactAt(text, i, "-->")) {
        in_comment = false;
        sheet_comment = wp::kNoPosition;
      }
    }
    if (!in_tag || in_script || in_comment) continue;
    if (c == '\'') {
      last_apostrophe = i;
      odd_apostrophes = !odd_apostrophes;
    } else if (c == '"') {
      in_double_quotes = !in_double_quotes;
    }
    if (!in_double_quotes && c == ';') {
      if (run_first == wp::kNoPosition) run_first = i;
      run_last = i;
      continue;
    }
    if (run_first == wp::kNoPosition) continue;
    if (!in_double_quotes && (c == ' ' || c == '\r' || c == '\n')) {
      run_last = i;
      if (text.at(std::uint64_t{i} + 1) != '>') continue;
    }
    if (run_last != run_first) cuts.emplace_back(run_first + 1, run_last);
    run_first = wp::kNoPosition;
  }
  return cuts;
}

const std::vector<std::string> kPieces = {
    "<",
    ">",
    " ",
    "\r\n",
    "\r",
    "\n",
    "\t",
    ";",
    ";;",
    "; ",
    ";x",
    ";\t",
    "'",
    "\"",
    "x",
    "/*",
    "*/",
    " /*",
    "*",
    "/",
    "-",
    "-->",
    "<!--",
    "<script>",
    "</script>",
    "<p class=a",
    "<td class=xl66 width=80 style='width:60pt;height:1pt'>12</td>\r\n",
    "style='a:b;;  '",
    "<p style=\"a;b\" title='x;y'>",
    ";'",
    "';",
    "\r\n>",
    "plain text, longer than a block ",
    "<style><!--\r\np.a /* note */\r\n{x:y}\r\n-->\r\n</style>"};

TEST(TagLitter, GivesTheCutsOfTheLiteralScanOnRandomDocuments) {
  std::mt19937 random(20261230);
  int with_cuts = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Short documents and ones of many sixteen-byte blocks.
    const int count = 1 + static_cast<int>(random() % (round % 2 == 0 ? 12 : 120));
    for (int k = 0; k < count; ++k) text += kPieces[random() % kPieces.size()];
    text += std::string(2, '\0');
    const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(text.data()),
                            static_cast<std::uint32_t>(text.size())};
    wp::CutList cuts;
    wp::FindTagLitter(view, cuts);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    for (const wp::CutRecord& cut : cuts) found.emplace_back(cut.first, cut.last);
    const auto expected = LiteralTagLitter(view);
    with_cuts += !expected.empty();
    ASSERT_EQ(found, expected) << testing::PrintToString(text);
  }
  EXPECT_GT(with_cuts, 5000);
}

}  // namespace

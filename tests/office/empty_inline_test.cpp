#include "office/empty_inline.h"

#include <gtest/gtest.h>

#include "frame/cut_list.h"
#include "support.h"
#include "webprep.h"

namespace {

// One scan of the finder, its cuts applied.
std::string OneScan(const std::string& input) {
  const std::string text = input + std::string(2, '\0');
  const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::uint32_t>(text.size())};
  wp::CutList cuts;
  const std::uint32_t count = wp::FindEmptyInlineElements(view, cuts);
  EXPECT_EQ(count, cuts.count());
  EXPECT_EQ(count % 2, 0u);
  std::string marks(text.size(), ' ');
  for (const wp::CutRecord& cut : cuts)
    for (std::uint32_t i = cut.first; i <= cut.last; ++i) marks[i] = '1';
  std::string out;
  for (std::size_t i = 0; i + 2 < text.size(); ++i)
    if (marks[i] == ' ') out += text[i];
  return out;
}

struct InlineCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const InlineCase& c) {
  return out << c.name;
}

class EmptyInlineElements : public testing::TestWithParam<InlineCase> {};

TEST_P(EmptyInlineElements, OneScan) {
  EXPECT_EQ(OneScan(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, EmptyInlineElements,
    testing::Values(
        InlineCase{"NestedKindsInOneScan", "<p><b><span style='a'>  </span></b>x</p>",
                   "<p>  x</p>"},
        InlineCase{"LineBreakStays", "<font size=2><br>\r\n</font>", "<br>\r\n"},
        InlineCase{"ReferenceIsText", "<i>&nbsp;</i><u> </u>", "<i>&nbsp;</i> "},
        InlineCase{"ImageIsContent", "<b><i><img src=a></i></b>", "<b><i><img src=a></i></b>"},
        InlineCase{"ImageBrokenOverLines", "<em><img\r\nsrc=a></em>", "<em><img\r\nsrc=a></em>"},
        InlineCase{"ImgWithoutBlankIsNotAnImage", "<em><imgx></em>", "<imgx>"},
        InlineCase{"UpperCaseIgnored", "<B></B><Span></Span>", "<B></B><Span></Span>"},
        InlineCase{"FontNeedsNoNameEnd", "<fontx></font>", ""},
        InlineCase{"NameEndRequired", "<bx></b><spanner></span>", "<bx></b><spanner></span>"},
        InlineCase{"EveryKind",
                   "<em></em><strong></strong><samp></samp><acronym></acronym><cite></cite>"
                   "<code></code><dfn></dfn><kbd></kbd><tt></tt><b></b><i></i><u></u><s></s>"
                   "<sub></sub><sup></sup><ins></ins><del></del><var></var><span></span>",
                   ""},
        InlineCase{"EndWithoutStart", "x</b><i></i>", "x</b>"},
        InlineCase{"RepeatedKindInnermostOnly", "<b><b></b></b>", "<b></b>"},
        InlineCase{"AtTheVeryStart", "<b></b>x", "x"},
        InlineCase{"TextBetweenKeepsBoth", "<b>x</b>", "<b>x</b>"}),
    [](const testing::TestParamInfo<InlineCase>& info) { return info.param.name; });

TEST(EmptyInlineElementsInPass, RepeatsUntilNothingIsLeft) {
  const test::PassRun run = test::RunPass(
      [](const char* s, const char* t) { return fDeleteOfficeTag(s, t, 0x004, 0, 0, 0); },
      "<p><i><i><b class=a><i></i></b></i></i>text</p>");
  EXPECT_EQ(run.output, "<p>text</p>");
}

TEST(EmptyInlineElementsInPass, CorpusKeepsEveryCharacterOfText) {
  // Only tags go: the text between tags is the same before and after.
  auto text_of = [](const std::string& html) {
    std::string text;
    bool in_tag = false;
    for (char c : html) {
      if (c == '<') in_tag = true;
      if (!in_tag && c != ' ' && c != '\r' && c != '\n' && c != '\t') text += c;
      if (c == '>') in_tag = false;
    }
    return text;
  };
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = test::RunPass(
        [](const char* s, const char* t) { return fDeleteOfficeTag(s, t, 0x004, 0, 0, 0); },
        *input);
    EXPECT_EQ(run.result, 1) << path;
    const test::PassRun bare = test::RunPass(
        [](const char* s, const char* t) { return fDeleteOfficeTag(s, t, 0, 0, 0, 0); }, *input);
    EXPECT_EQ(text_of(run.output), text_of(bare.output)) << path;
  }
}

}  // namespace

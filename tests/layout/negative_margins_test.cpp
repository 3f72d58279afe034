#include <gtest/gtest.h>

#include <chrono>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun ZeroMargins(int flags, const std::string& input) {
  return test::RunPass(
      [flags](const char* s, const char* t) { return fWordHtmlChangeMargin(s, t, flags, 5); },
      input);
}

struct MarginCase {
  const char* name;
  int flags;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const MarginCase& c) {
  return out << c.name;
}

class WordHtmlChangeMargin : public testing::TestWithParam<MarginCase> {};

TEST_P(WordHtmlChangeMargin, ZeroesNegativeMargins) {
  const test::PassRun run = ZeroMargins(GetParam().flags, GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

const std::string kBoth = "<p style='margin-top:-12.0pt;margin-left:-5.4pt;font-size:10.0pt'>";

INSTANTIATE_TEST_SUITE_P(
    All, WordHtmlChangeMargin,
    testing::Values(
        MarginCase{"Left", 2, "<p style='margin-left:-5.4pt;font-size:10.0pt'>",
                   "<p style='margin-left:0;font-size:10.0pt'>"},
        MarginCase{"Top", 1, "<p style='margin-top:-12.0pt'>", "<p style='margin-top:0'>"},
        MarginCase{"Both", 3, kBoth, "<p style='margin-top:0;margin-left:0;font-size:10.0pt'>"},
        MarginCase{"TopOnly", 1, kBoth,
                   "<p style='margin-top:0;margin-left:-5.4pt;font-size:10.0pt'>"},
        MarginCase{"LeftOnly", 2, kBoth,
                   "<p style='margin-top:-12.0pt;margin-left:0;font-size:10.0pt'>"},
        MarginCase{"Neither", 0, kBoth, kBoth},
        // Only the low 8 bits of the flags are read.
        MarginCase{"Low8Bits", 0x101, kBoth,
                   "<p style='margin-top:0;margin-left:-5.4pt;font-size:10.0pt'>"},
        MarginCase{"HighBitsOnly", 0x300, kBoth, kBoth},
        MarginCase{"LineBreakAfterColon", 2, "<p style='margin-left:\r\n-5pt'>",
                   "<p style='margin-left:\r\n0'>"},
        MarginCase{"BlankBeforeMinus", 3, "<p style='margin-left: -5pt'>",
                   "<p style='margin-left: -5pt'>"},
        MarginCase{"Positive", 3, "<p style='margin-left:5pt;margin-top:1pt'>",
                   "<p style='margin-left:5pt;margin-top:1pt'>"},
        MarginCase{"UpperCase", 3, "<p style='MARGIN-LEFT:-5pt;Margin-Top:-1pt'>",
                   "<p style='MARGIN-LEFT:-5pt;Margin-Top:-1pt'>"},
        MarginCase{"InsideLongerName", 2, "<p style='mso-para-margin-left:-1.0gd'>",
                   "<p style='mso-para-margin-left:0'>"},
        MarginCase{"DashAfterName", 1, "<p style='mso-margin-top-alt:auto;x:y'>",
                   "<p style='mso-margin-top0;x:y'>"},
        MarginCase{"EndsBeforeGreaterThan", 2, "<p style=margin-left:-5pt>x",
                   "<p style=margin-left:0>x"},
        MarginCase{"DoubleQuotes", 2, "<p style=\"margin-left:-5pt\">",
                   "<p style=\"margin-left:0\">"},
        MarginCase{"TextOutsideTags", 3, "<p>margin-left:-5pt</p>", "<p>margin-left:-5pt</p>"},
        MarginCase{"StyleBlock", 2, "<style>\r\n<!--\r\np {margin-left:-5pt;}\r\n-->\r\n</style>",
                   "<style>\r\n<!--\r\np {margin-left:0;}\r\n-->\r\n</style>"},
        MarginCase{"StyleBlockAfterGreaterThan", 2,
                   "<style>\r\n<!--\r\ndiv > p {margin-left:-5pt;}\r\n-->\r\n</style>",
                   "<style>\r\n<!--\r\ndiv > p {margin-left:-5pt;}\r\n-->\r\n</style>"},
        // A value that holds another name and value gives one '0'.
        MarginCase{"NestedValues", 1, "<p style='margin-top:-margin-top:-5pt;a:b'>",
                   "<p style='margin-top:0;a:b'>"},
        // No ending byte before the end of the document: the value ends there.
        MarginCase{"ValueAtEnd", 2, "<p style='margin-left:-5pt", "<p style='margin-left:0"},
        MarginCase{"NameAtEnd", 3, "<p style='margin-top:", "<p style='margin-top:"},
        MarginCase{"Empty", 3, "", ""}),
    [](const testing::TestParamInfo<MarginCase>& info) { return info.param.name; });

TEST(WordHtmlChangeMargin, ManyValuesWithoutAnEndStayLinear) {
  std::string input = "<p ";
  for (int i = 0; i < 300000; ++i) input += "margin-top:-";
  const auto start = std::chrono::steady_clock::now();
  const test::PassRun run = ZeroMargins(1, input);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.output, "<p margin-top:0");
}

TEST(WordHtmlChangeMargin, FailsWithoutASourceOrTarget) {
  test::TempDir dir;
  EXPECT_EQ(fWordHtmlChangeMargin(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(), 3, 0),
            0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), "<p style='margin-top:-1pt'>");
  EXPECT_EQ(fWordHtmlChangeMargin(dir.Path("s.htm").c_str(), dir.path().c_str(), 3, 0), 0);
}

TEST(WordHtmlChangeMargin, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = ZeroMargins(3, *input);
    EXPECT_EQ(run.result, 1) << path;
    EXPECT_LE(run.output.size(), input->size()) << path;
    // What is left has no negative margin for a second run to change.
    EXPECT_TRUE(ZeroMargins(3, run.output).output == run.output) << path;
  }
}

}  // namespace

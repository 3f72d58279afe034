#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun DropPairs(const std::string& input) {
  return test::RunPass(
      [](const char* s, const char* t) { return fHTMLCheckTextIndentMarginLeft(s, t, 3, 4); },
      input);
}

struct PairCase {
  const char* name;
  std::string input;
  std::string expected;  // empty: unchanged
};

std::ostream& operator<<(std::ostream& out, const PairCase& c) {
  return out << c.name;
}

class CheckTextIndentMarginLeft : public testing::TestWithParam<PairCase> {};

TEST_P(CheckTextIndentMarginLeft, RemovesCancellingPairs) {
  const PairCase& c = GetParam();
  const test::PassRun run = DropPairs(c.input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected.empty() ? c.input : c.expected);
}

// A paragraph whose start tag has the given style value.
std::string P(const std::string& style, const std::string& content = "x") {
  return "<p class=MsoNormal style='" + style + "'>" + content + "</p>";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CheckTextIndentMarginLeft,
    testing::Values(
        PairCase{"MarginFirst", P("margin-left:18.0pt;text-indent:-18.0pt;mso-list:l0 level1 lfo1"),
                 P("mso-list:l0 level1 lfo1")},
        PairCase{"IndentFirst", P("text-indent:-21.0pt;margin-left:21.0pt"), P("")},
        PairCase{"Between", P("a:b;margin-left:18pt;c:d;text-indent:-18pt;e:f"), P("a:b;c:d;e:f")},
        PairCase{"Millimetres", P("margin-left:-6.35mm;text-indent:6.35mm"), P("")},
        PairCase{"Pixels", P("margin-left:24px;text-indent:-24px"), P("")},
        PairCase{"UpperCaseTagAndNames", "<P STYLE='MARGIN-LEFT:18pt;TEXT-INDENT:-18pt'>x</P>",
                 "<P STYLE=''>x</P>"},
        PairCase{"BlankAfterSemicolon", P("margin-left:18pt; text-indent:-18pt"), P(" ")},
        PairCase{"DifferentUnits", P("margin-left:18.0pt;text-indent:-6.35mm"), ""},
        PairCase{"SameSigns", P("margin-left:18pt;text-indent:18pt"), ""},
        PairCase{"DifferentNumbers", P("margin-left:18pt;text-indent:-17pt"), ""},
        PairCase{"Centimetres", P("margin-left:1.0cm;text-indent:-1.0cm"), ""},
        PairCase{"Inches", P("margin-left:1in;text-indent:-1in"), ""},
        PairCase{"NoUnit", P("margin-left:0;text-indent:-0"), ""},
        PairCase{"OnlyOne", P("margin-left:18pt"), ""}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// Numbers compare as integer and fraction digit strings, each converted
// whole, in octal when it begins with 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CheckTextIndentMarginLeft,
    testing::Values(
        PairCase{"FractionTenIsNotOne", P("margin-left:18.10pt;text-indent:-18.1pt"), ""},
        PairCase{"ZeroAndDoubleZero", P("margin-left:18.0pt;text-indent:-18.00pt"), P("")},
        PairCase{"OctalStopsAtEight", P("margin-left:18.08pt;text-indent:-18.0pt"), P("")},
        PairCase{"OctalInteger", P("margin-left:010pt;text-indent:-8pt"), P("")},
        PairCase{"DecimalIsNotOctal", P("margin-left:010pt;text-indent:-10pt"), ""},
        PairCase{"LeadingPoint", P("margin-left:.5pt;text-indent:-5pt"), P("")},
        PairCase{"MinusAfterTheNumber", P("margin-left:18pt;text-indent:18-pt"), P("")},
        // Parts are kept in 16 bits: 65554 reads as 18.
        PairCase{"SixteenBitParts", P("margin-left:65554pt;text-indent:-18pt"), P("")}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

const std::string kPair = "margin-left:18pt;text-indent:-18pt";

INSTANTIATE_TEST_SUITE_P(
    Places, CheckTextIndentMarginLeft,
    testing::Values(
        PairCase{"Image", P(kPair, "a<img src=a.gif>b"), ""},
        PairCase{"Area", P(kPair, "<map><area href=x></map>"), ""},
        PairCase{"ImageInNextParagraph", P(kPair) + P(kPair, "<img src=a.gif>"),
                 P("") + P(kPair, "<img src=a.gif>")},
        PairCase{"Division", "<div style='" + kPair + "'>x</div>", ""},
        PairCase{"Span", "<span style='" + kPair + "'>x</span>", ""},
        PairCase{"Heading", "<h1 style='" + kPair + "'>x</h1>", ""},
        PairCase{"LaterTagOfParagraph", "<p>a<span style='" + kPair + "'>b</span></p>", ""},
        PairCase{"SecondStartTagNotNoticed", "<p>a" + P(kPair), ""},
        PairCase{"PreIsNotParagraph", "<pre style='" + kPair + "'>x</pre>", ""},
        PairCase{"NoEndTag", "<p style='" + kPair + "'>x", ""},
        PairCase{"DoubleQuotedStyle", "<p style=\"" + kPair + "\">x</p>", ""},
        PairCase{"Head", "<head><p style='" + kPair + "'>x</p></head>", ""},
        PairCase{"AfterHead", "<head><title>t</title></head><body>" + P(kPair),
                 "<head><title>t</title></head><body>" + P("")},
        PairCase{"InComment", "<!--<p style='" + kPair + "'>x</p>-->", "<!--<p style=''>x</p>-->"},
        // A style value that breaks off leaves its last declaration unended;
        // it is not compared, so no stray byte of its name is removed.
        PairCase{"UnendedDeclaration", "<p style='text-indent:-0pt;margin-left:0pt>x</p>", ""}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// A value full of unit letters with its end far away: each letter is a
// stop, and the end is searched for once, not from every one of them.
TEST(CheckTextIndentMarginLeft, LongValueIsReadInLinearTime) {
  const std::string style = "margin-left:5" + std::string(800000, 'p') + ";text-indent:-5pt";
  const std::string input = P(style) + P("margin-left:5" + std::string(800000, 'm'));
  const auto start = std::chrono::steady_clock::now();
  const test::PassRun run = DropPairs(input);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == input);
}

TEST(CheckTextIndentMarginLeft, FailsWithoutASourceOrTarget) {
  test::TempDir dir;
  EXPECT_EQ(fHTMLCheckTextIndentMarginLeft(dir.Path("missing.htm").c_str(),
                                           dir.Path("t.htm").c_str(), 0, 0),
            0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), P(kPair));
  EXPECT_EQ(fHTMLCheckTextIndentMarginLeft(dir.Path("s.htm").c_str(), dir.path().c_str(), 0, 0), 0);
}

// True when `part` is `whole` with some bytes left out.
bool IsSubsequence(const std::string& part, const std::string& whole) {
  std::size_t i = 0;
  for (char c : whole)
    if (i < part.size() && part[i] == c) ++i;
  return i == part.size();
}

TEST(CheckTextIndentMarginLeft, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = DropPairs(*input);
    EXPECT_EQ(run.result, 1) << path;
    EXPECT_TRUE(IsSubsequence(run.output, *input)) << path;
    EXPECT_TRUE(DropPairs(run.output).output == run.output) << path;
  }
}

}  // namespace

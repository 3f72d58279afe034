#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

int RunEm(const char* s, const char* t) {
  return fHTMLGdChangeEm(s, t, 1, 2, 3);
}

// A Word page with `rules` in the commented style element of the head and
// `body` after it.
std::string Page(const std::string& rules, const std::string& body) {
  return "<html>\r\n<head>\r\n<style>\r\n<!--\r\n" + rules +
         "-->\r\n</style>\r\n</head>\r\n<body>" + body + "</body>\r\n</html>\r\n";
}

struct EmCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const EmCase& c) {
  return out << c.name;
}

class GdChangeEm : public testing::TestWithParam<EmCase> {};

TEST_P(GdChangeEm, RelabelsTheFirstGridUnitOfEachMargin) {
  const test::PassRun run = test::RunPass(RunEm, GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

const std::string kP = "p.MsoNormal\r\n\t{";

INSTANTIATE_TEST_SUITE_P(
    All, GdChangeEm,
    testing::Values(
        EmCase{"Attribute", Page("", "<p style='margin-left:2.0gd'>x</p>"),
               Page("", "<p style='margin-left:2.0em'>x</p>")},
        EmCase{
            "EveryMarginName",
            Page("", "<p style='margin:1gd;margin-right:2gd;margin-top:3gd;margin-bottom:4gd'>"),
            Page("", "<p style='margin:1em;margin-right:2em;margin-top:3em;margin-bottom:4em'>")},
        EmCase{"SheetRule", Page(kP + "margin-top:1gd;\r\n\tcolor:red;}\r\n", ""),
               Page(kP + "margin-top:1em;\r\n\tcolor:red;}\r\n", "")},
        EmCase{"SheetRuleAfterBrace", Page("p {margin-left:1.5gd}\r\n", ""),
               Page("p {margin-left:1.5em}\r\n", "")},
        EmCase{"OnlyTheFirstUnitOfShorthand",
               Page(kP + "margin:1gd 2gd;}\r\n", "<p style='margin:1gd 2gd'>"),
               Page(kP + "margin:1em 2gd;}\r\n", "<p style='margin:1em 2gd'>")},
        // The search for the unit ends with its declaration.
        EmCase{"SearchEndsAtSemicolon",
               Page(kP + "margin:0;x:1gd;}\r\n", "<p style='margin:0;x:1gd'>"),
               Page(kP + "margin:0;x:1gd;}\r\n", "<p style='margin:0;x:1gd'>")},
        // A second name inside the same declaration reads on from the first
        // one's "gd", up to the same end.
        EmCase{
            "NamesSharingADeclaration",
            Page("",
                 "<p style=' margin:1 margin-left:2gd;x:3gd'><p style=' margin:0 margin:0;x:gd'>"),
            Page("",
                 "<p style=' margin:1 margin-left:2em;x:3gd'><p style=' margin:0 margin:0;x:gd'>")},
        EmCase{"SearchEndsAtBrace", Page("p {margin:0}\r\nq {x:1gd}\r\n", ""),
               Page("p {margin:0}\r\nq {x:1gd}\r\n", "")},
        EmCase{"SearchEndsAtApostrophe", Page("", "<p style='margin:0' title='1gd'>"),
               Page("", "<p style='margin:0' title='1gd'>")},
        EmCase{"SearchEndsAtTagEnd", Page("", "<p style=\"margin:0\">1gd</p>"),
               Page("", "<p style=\"margin:0\">1gd</p>")},
        EmCase{"SearchStaysInTheSheet", Page(kP + "margin:0\r\n", "<p style='x'>gd</p>"),
               Page(kP + "margin:0\r\n", "<p style='x'>gd</p>")},
        EmCase{"PrefixedNamesStay",
               Page(kP + "mso-para-margin-left:2gd;}\r\n", "<p style='mso-para-margin-top:1gd'>"),
               Page(kP + "mso-para-margin-left:2gd;}\r\n", "<p style='mso-para-margin-top:1gd'>")},
        EmCase{"UpperCaseUnitStays", Page("", "<p style='margin-left:2GD'>"),
               Page("", "<p style='margin-left:2GD'>")},
        EmCase{"SpaceBeforeTheColonStays", Page("", "<p style='margin-left :2gd'>"),
               Page("", "<p style='margin-left :2gd'>")},
        // After the head, margins are looked for only once a style attribute has
        // appeared; from then on anywhere in the markup.
        EmCase{"BeforeTheFirstStyleAttribute",
               Page("", "<p title='margin:1gd'><p style='x'><p title='margin:2gd'>"),
               Page("", "<p title='margin:1gd'><p style='x'><p title='margin:2em'>")},
        EmCase{"TextIsNotMarkup", Page("", "<p style='x'>;margin:1gd</p>"),
               Page("", "<p style='x'>;margin:1gd</p>")},
        EmCase{"StyleAttributeBeforeTheHead", "<html style='margin:1gd'>\r\n<head></head><body>",
               "<html style='margin:1gd'>\r\n<head></head><body>"},
        EmCase{"NoHeadEnd", "<head><p style='margin:1gd'>", "<head><p style='margin:1gd'>"},
        EmCase{"SheetWithoutComment", "<head><style>p {margin:1gd}</style></head><body>",
               "<head><style>p {margin:1gd}</style></head><body>"},
        // Word's second style element sits inside a conditional comment.
        EmCase{"StyleInsideConditionalComment",
               "<head><!--[if gte mso 10]>\r\n<style>\r\np\r\n\t{margin-left:1gd;}\r\n</style>\r\n"
               "<![endif]--></head>",
               "<head><!--[if gte mso 10]>\r\n<style>\r\np\r\n\t{margin-left:1em;}\r\n</style>\r\n"
               "<![endif]--></head>"},
        EmCase{"HighBytesPassThrough", Page("", "<p style='margin:1gd' title=\x82\xA0>\x93\xFA"),
               Page("", "<p style='margin:1em' title=\x82\xA0>\x93\xFA")},
        EmCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<EmCase>& info) { return info.param.name; });

TEST(GdChangeEmSearch, NamesSharingOneLongDeclarationStayLinear) {
  // Each name's search runs to the end of the declaration and takes the next
  // "gd" left; read afresh each time, this would be quadratic.
  constexpr int kCount = 100000;
  std::string names, units, relabelled;
  for (int i = 0; i < kCount; ++i) {
    names += " margin:";
    units += "gd";
    relabelled += "em";
  }
  const auto start = std::chrono::steady_clock::now();
  const test::PassRun run = test::RunPass(RunEm, Page("", "<p style='" + names + units + "'>"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.output, Page("", "<p style='" + names + relabelled + "'>"));
}

TEST(GdChangeEmSearch, FindsNamesAndTagBytesWhereverTheyFallInABlock) {
  // The scan skips runs of bytes it has no rule for: each byte it reacts to
  // must be found after a run of any length, up to the document's last byte.
  for (int pad = 0; pad < 40; ++pad) {
    const std::string p(pad + 1, ' ');
    const auto page = [&](const char* unit) {
      return "<html>\r\n<head" + p + ">\r\n<style" + p + ">\r\n<!--" + p + "\r\np\r\n\t{" + p +
             "MARGIN-LEFT:1" + unit + ";}" + p + "-->\r\n</style" + p + ">\r\n</head" + p +
             ">\r\n<body" + p + "style='" + p + "Margin:2" + unit + "'" + p + ">" + p + "<p" + p +
             "style='margin:3" + unit + "'";
    };
    EXPECT_EQ(test::RunPass(RunEm, page("gd")).output, page("em")) << pad;
  }
}

TEST(GdChangeEmSearch, CorpusDocumentsKeepTheirLengthAndSettle) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = test::RunPass(RunEm, *input);
    EXPECT_EQ(run.result, 1) << path;
    EXPECT_EQ(run.output.size(), input->size()) << path;
    const test::PassRun again = test::RunPass(RunEm, run.output);
    EXPECT_EQ(again.output, run.output) << path;
  }
}

TEST(GdChangeEmSearch, MissingSourceGivesZero) {
  test::TempDir dir;
  EXPECT_EQ(RunEm(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str()), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun Shorthand(const char* property, const std::string& input) {
  return test::RunPass(
      [property](const char* s, const char* t) {
        return fHTMLChangeStylePropatyOneAdjust(s, t, property, 3);
      },
      input);
}

std::string Page(const std::string& rules, const std::string& body) {
  return "<html>\r\n<head>\r\n<style>\r\n<!--\r\n" + rules + "\r\n-->\r\n</style>\r\n</head>\r\n" +
         "<body>" + body + "</body>\r\n</html>\r\n";
}

struct ShorthandCase {
  const char* name;
  const char* property;
  std::string rules;
  std::string body;
  std::string expected_rules;
  std::string expected_body;
};

std::ostream& operator<<(std::ostream& out, const ShorthandCase& c) {
  return out << c.name;
}

class FourSideShorthand : public testing::TestWithParam<ShorthandCase> {};

TEST_P(FourSideShorthand, MergesCompleteSideSets) {
  const ShorthandCase& c = GetParam();
  const test::PassRun run = Shorthand(c.property, Page(c.rules, c.body));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, Page(c.expected_rules, c.expected_body));
}

// A style attribute with the four margins in the order top, right, bottom, left.
std::string Margins(const char* top, const char* right, const char* bottom, const char* left) {
  return std::string("<p style='margin-top:") + top + ";margin-right:" + right +
         ";margin-bottom:" + bottom + ";margin-left:" + left + "'>";
}

INSTANTIATE_TEST_SUITE_P(
    All, FourSideShorthand,
    testing::Values(
        ShorthandCase{"WordRule", "margin",
                      "p.a\r\n\t{margin-top:0mm;\r\n\tmargin-right:1.0mm;\r\n\tmargin-bottom:0mm;"
                      "\r\n\tmargin-left:1.0mm;\r\n\tfont-size:10pt;}",
                      "", "p.a\r\n\t{margin:0mm 1.0mm;\r\n\tfont-size:10pt;}", ""},
        ShorthandCase{"RuleEndingWithASide", "margin",
                      "p\r\n\t{color:red;\r\n\tmargin-left:1pt;\r\n\tmargin-right:1pt;"
                      "\r\n\tmargin-top:1pt;\r\n\tmargin-bottom:1pt}",
                      "", "p\r\n\t{color:red;margin:1pt;}", ""},
        ShorthandCase{"OneValue", "margin", "", Margins("0pt", "0pt", "0pt", "0pt"), "",
                      "<p style='margin:0pt;'>"},
        ShorthandCase{"FourValues", "margin", "", Margins("1pt", "2pt", "3pt", "4pt"), "",
                      "<p style='margin:1pt 2pt 3pt 4pt;'>"},
        ShorthandCase{"TopEqualsBottomOnly", "margin", "", Margins("1pt", "2pt", "1pt", "3pt"), "",
                      "<p style='margin:1pt 2pt 1pt 3pt;'>"},
        ShorthandCase{"ValuesCompareAsBytes", "margin", "", Margins("0pt", "0MM", "0.0pt", "0mm"),
                      "", "<p style='margin:0pt 0MM 0.0pt 0mm;'>"},
        ShorthandCase{"StandsWhereTheFirstSideStood", "margin", "",
                      "<p class=x style='margin-left:1pt;margin-right:1pt;margin-top:0pt;"
                      "margin-bottom:0pt'>",
                      "", "<p class=x style='margin:0pt 1pt;'>"},
        ShorthandCase{"DocumentCaseFolds", "padding", "",
                      "<td style='PADDING-TOP:0;padding-right:5pt;Padding-Bottom:0;"
                      "padding-left:5pt;x:y'>",
                      "", "<td style='padding:0 5pt;x:y'>"},
        ShorthandCase{"ThreeSidesStay", "margin",
                      "p\r\n{margin-top:0;margin-right:0;margin-left:0}",
                      "<p style='margin-top:0;margin-right:0;margin-left:0'>",
                      "p\r\n{margin-top:0;margin-right:0;margin-left:0}",
                      "<p style='margin-top:0;margin-right:0;margin-left:0'>"},
        ShorthandCase{"WholeSideNamesOnly", "margin", "",
                      "<p style='mso-margin-top-alt:0;margin-top-alt:0;margin-right:0;"
                      "margin-bottom:0;margin-left:0'>",
                      "",
                      "<p style='mso-margin-top-alt:0;margin-top-alt:0;margin-right:0;"
                      "margin-bottom:0;margin-left:0'>"},
        // The side found first is declared twice: the shorthand still stands
        // at its first declaration, with every side's last value.
        ShorthandCase{"FirstSideTwice", "margin",
                      "p\r\n{margin-top:1pt;margin-right:2pt;margin-top:5pt;margin-bottom:5pt;"
                      "margin-left:2pt}",
                      "<p style='margin-top:1pt;margin-right:2pt;margin-top:5pt;"
                      "margin-bottom:5pt;margin-left:2pt'>",
                      "p\r\n{margin:5pt 2pt;}", "<p style='margin:5pt 2pt;'>"},
        // A third declaration of a side is neither merged nor removed; it
        // still comes last, so the look stays.
        ShorthandCase{"ThirdDeclarationStays", "margin", "",
                      "<p style='margin-top:1pt;margin-top:2pt;margin-top:3pt;margin-right:0;"
                      "margin-bottom:0;margin-left:0'>",
                      "", "<p style='margin:2pt 0 0 0;margin-top:3pt;'>"},
        // A value in double quotes ends at its closing quote: the left margin
        // is not read across it, so the set is incomplete.
        ShorthandCase{"DoubleQuotedValue", "margin", "",
                      "<p style=\"x:y;margin-top:0;margin-right:0;margin-bottom:0;margin-left:0\" "
                      "title='t'>",
                      "",
                      "<p style=\"x:y;margin-top:0;margin-right:0;margin-bottom:0;margin-left:0\" "
                      "title='t'>"},
        // "style" and the side names count only after white space (a side
        // name also after an apostrophe or ';'); a double quote closes only
        // a value it opened.
        ShorthandCase{"NamesOnlyAfterASeparator", "margin", "",
                      "<p xstyle='margin-top:0;margin-right:0;margin-bottom:0;margin-left:0' "
                      "style='margin-top:1; margin-right:2;xmargin-bottom:9;margin-bottom:3;\t"
                      "margin-left:4'><p title=\"a\" style='x:\"y\";margin-top:1;margin-right:2;"
                      "margin-bottom:3;margin-left:4'>",
                      "",
                      "<p xstyle='margin-top:0;margin-right:0;margin-bottom:0;margin-left:0' "
                      "style='margin:1 2 3 4; xmargin-bottom:9;\t'><p title=\"a\" "
                      "style='x:\"y\";margin:1 2 3 4;'>"}),
    [](const testing::TestParamInfo<ShorthandCase>& info) { return info.param.name; });

TEST(FourSideShorthand, FindsStyleAttributesWhereverTheyFallInABlock) {
  // The scan passes over markup in blocks up to each style attribute: every
  // byte it reacts to must count wherever it falls, up to the last byte.
  // Comments are left, and so is a set with a double-quoted value.
  const std::string sides = "margin-top:1pt;margin-right:2pt;margin-bottom:1pt;margin-left:2pt";
  for (int pad = 0; pad < 40; ++pad) {
    const std::string p(pad + 1, ' ');
    const auto body = [&](const std::string& merged) {
      return "<p" + p + "style='" + merged + "'>" + p + "<!--" + p + "<p style='" + sides +
             "'>-->" + p + "<b" + p + "style=\"" + sides + ";\"" + p + ">";
    };
    EXPECT_EQ(Shorthand("margin", Page("", body(sides))).output, Page("", body("margin:1pt 2pt;")))
        << pad;
  }
}

TEST(FourSideShorthand, ShorthandsLongerThanWhatTheyReplaceStillFit) {
  // Side names inside another side's value give declarations that overlap:
  // the shorthand then holds more than the bytes it replaces.
  const std::string body =
      "<p style='margin-top:1 margin-right:2 margin-bottom:3 margin-left:4;'>x";
  EXPECT_EQ(Shorthand("margin", Page("", body + body)).output,
            Page("",
                 "<p style='margin:1 margin-right:2 margin-bottom:3 margin-left:4 2 "
                 "margin-bottom:3 margin-left:4 3 margin-left:4 4;'>x"
                 "<p style='margin:1 margin-right:2 margin-bottom:3 margin-left:4 2 "
                 "margin-bottom:3 margin-left:4 3 margin-left:4 4;'>x"));
}

TEST(FourSideShorthand, TagBeforeTheHeadToo) {
  const std::string sides = "margin-top:0;margin-right:0;margin-bottom:0;margin-left:0";
  const std::string input = "<html style='" + sides + "'><head><style><!--\r\np\r\n{" + sides +
                            "}\r\n--></style></head><body style='" + sides + "'></body></html>";
  EXPECT_EQ(Shorthand("margin", input).output,
            "<html style='margin:0;'><head><style><!--\r\np\r\n{margin:0;}\r\n--></style></head>"
            "<body style='margin:0;'></body></html>");
}

TEST(FourSideShorthand, NullOrEmptyPropertyWritesNothing) {
  const std::string input = Page("", Margins("0", "0", "0", "0"));
  EXPECT_EQ(Shorthand(nullptr, input).result, 0);
  EXPECT_EQ(Shorthand("", input).result, 0);
}

TEST(FourSideShorthand, CorpusDocumentsKeepTheirMarkup) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    for (const char* property : {"margin", "padding"}) {
      const test::PassRun run = Shorthand(property, *input);
      ASSERT_EQ(run.result, 1) << path;
      EXPECT_LE(run.output.size(), input->size()) << path << ' ' << property;
      for (char c : {'<', '>', '{', '}', '\'', '"'})
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), c),
                  std::count(input->begin(), input->end(), c))
            << path << ' ' << property << ' ' << c;
      EXPECT_EQ(Shorthand(property, run.output).output, run.output) << path << ' ' << property;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun GdChangePt(int mode, const std::string& input) {
  return test::RunPass(
      [mode](const char* s, const char* t) { return fHTMLGdChangePt(s, t, 5, 6, mode); }, input);
}

const std::string kRules =
    "p.MsoNormal\r\n\t{margin-left:2gd;\r\n\tfont-size:10.5pt;}\r\n"
    "p.px\r\n{font-size:12px}\r\n"
    "p.small\r\n{font-size:small}\r\n"
    "p.plain\r\n{color:red}\r\n"
    "#box\r\n{font-size:4mm}\r\n"
    ".x\r\n{font-size:10pt}\r\np.x\r\n{font-size:20pt}\r\ndiv.x\r\n{font-size:30pt}\r\n"
    "*.y\r\n{font-size:3pt}";

std::string Page(const std::string& body) {
  return "<html>\r\n<head>\r\n<style>\r\n<!--\r\n" + kRules +
         "\r\n-->\r\n</style>\r\n</head>\r\n<body>" + body + "</body>\r\n</html>\r\n";
}

struct GdCase {
  const char* name;
  int mode;
  std::string body;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const GdCase& c) {
  return out << c.name;
}

class GdChangePtCases : public testing::TestWithParam<GdCase> {};

TEST_P(GdChangePtCases, RewritesMargins) {
  const GdCase& c = GetParam();
  const test::PassRun run = GdChangePt(c.mode, Page(c.body));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, Page(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    All, GdChangePtCases,
    testing::Values(
        GdCase{"Points", 0,
               "<p class=MsoNormal style='margin-left:2.0gd'><p class=MsoNormal "
               "style='margin-right:1.5gd;margin-top:12pt'>",
               "<p class=MsoNormal style='margin-left:21pt'><p class=MsoNormal "
               "style='margin-right:15.75pt;margin-top:12pt'>"},
        GdCase{"PixelMode", 0x10001,
               "<p class=MsoNormal style='margin-left:2.0gd'><p class=MsoNormal "
               "style='margin-right:1.5gd;margin-top:12pt'><div id=box style='margin-top:7pt'>",
               "<p class=MsoNormal style='margin-left:21px'><p class=MsoNormal "
               "style='margin-right:15.75px;margin-top:12px'><div id=box style='margin-top:7mm'>"},
        GdCase{"OtherModesAreOff", 2, "<p class=px style='margin-top:12pt'>",
               "<p class=px style='margin-top:12pt'>"},
        GdCase{"FontUnits", 0,
               "<p class=px style='margin-left:2gd'><p class=small style='margin-left:2gd'>"
               "<div id=box style='margin-bottom:0.5gd'>",
               "<p class=px style='margin-left:24px'><p class=small style='margin-left:6pt'>"
               "<div id=box style='margin-bottom:2mm'>"},
        GdCase{"AllFourInAnyOrder", 0,
               "<p class=px style='margin-bottom:4gd;margin-top:3gd;margin-right:2gd;"
               "margin-left:1gd'>",
               "<p class=px style='margin-bottom:48px;margin-top:36px;margin-right:24px;"
               "margin-left:12px'>"},
        GdCase{"NoRuleOrNoFontSize", 0,
               "<p class=zz style='margin-left:2gd'><p class=plain style='margin-left:2gd'>"
               "<div class=MsoNormal style='margin-left:2gd'>",
               "<p class=zz style='margin-left:0'><p class=plain style='margin-left:0'>"
               "<div class=MsoNormal style='margin-left:0'>"},
        // The last rule in table order that fits the tag gives the size.
        GdCase{"LastRuleWins", 0,
               "<p class=x style='margin-left:1gd'><div class=x style='margin-left:1gd'>"
               "<b class=x style='margin-left:1gd'><i class=y style='margin-left:1gd'>",
               "<p class=x style='margin-left:20pt'><div class=x style='margin-left:30pt'>"
               "<b class=x style='margin-left:10pt'><i class=y style='margin-left:3pt'>"},
        GdCase{"NotConverted", 0,
               "<p class=px style='margin-left: 2gd;mso-para-margin-left:2gd;margin:2gd;"
               "margin-top:2GD'><p style='margin-left:2gd'>",
               "<p class=px style='margin-left: 2gd;mso-para-margin-left:2gd;margin:2gd;"
               "margin-top:2GD'><p style='margin-left:2gd'>"},
        // A margin declared again without a unit is left as it is, and the
        // tags after it are still converted.
        GdCase{"RedeclaredMargin", 0,
               "<p class=px style='margin-left:2gd;margin-left:3'><p class=px "
               "style='margin-left:1gd'>",
               "<p class=px style='margin-left:2gd;margin-left:3'><p class=px "
               "style='margin-left:12px'>"},
        // Every digit of the product is written, however many.
        GdCase{"LargeProducts", 0, "<b class=x style='margin-left:123456789012345678gd'>",
               "<b class=x style='margin-left:1234567890123457024pt'>"},
        // Class and id values, however long, quoted or not, in either order,
        // after any other attributes and before any white space.
        GdCase{"ClassAndIdValues", 0,
               "<p id=box class=abcdefghijklmnopqrstuvwxyz style='margin-left:1gd'>"
               "<p class='px' id=\"box\" style='margin-left:1gd'>"
               "<div id=box class='x' style='margin-left:1gd'>"
               "<p class=px\tstyle='margin-left:1gd'><p\tclass=px style='margin-left:1gd;\r\n "
               "margin-top:2gd'>"
               "<p lang=EN-US class=px data-c=1 style='text-indent:2gd;margin-left:1gd' "
               "cmargin-top:1gd>",
               "<p id=box class=abcdefghijklmnopqrstuvwxyz style='margin-left:4mm'>"
               "<p class='px' id=\"box\" style='margin-left:4mm'>"
               "<div id=box class='x' style='margin-left:30pt'>"
               "<p class=px\tstyle='margin-left:12px'><p\tclass=px style='margin-left:12px;\r\n "
               "margin-top:24px'>"
               "<p lang=EN-US class=px data-c=1 style='text-indent:2gd;margin-left:12px' "
               "cmargin-top:1gd>"},
        // A margin inside a class value (after ';', once style was read) is
        // converted, and the value with it names no rule; a class value whose
        // quote stays open takes in an id, which then names no rule either.
        GdCase{"MarginsInsideValues", 0,
               "<p style='color:red' class=px;margin-left:2gd>"
               "<p class=\" id=box\" style='margin-left:2gd'>",
               "<p style='color:red' class=px;margin-left:0>"
               "<p class=\" id=box\" style='margin-left:0'>"}),
    [](const testing::TestParamInfo<GdCase>& info) { return info.param.name; });

TEST(GdChangePt, FindsMarginUnitsWhereverTheyFallInABlock) {
  // Tags without a margin unit, comments and text are passed over in blocks:
  // every '<', '>' and unit must count wherever it falls, up to the last byte.
  for (int pad = 0; pad < 40; ++pad) {
    const std::string p(pad + 1, ' ');
    const auto body = [&](const char* first, const char* second) {
      return "<p" + p + "class=px style='margin-left:" + std::string(first) + "'>" + p +
             "margin-left:1gd<b>" + p + "</b><!--" + p + "<p class=px style='margin-top:1gd'>-->" +
             p + "<p class=px style='mso-margin-left:1gd;margin-right:" + second + "'>" + p;
    };
    EXPECT_EQ(GdChangePt(0, Page(body("2gd", "1.5gd"))).output, Page(body("24px", "18px"))) << pad;
  }
}

TEST(GdChangePt, NothingWrittenWithoutMargins) {
  // The style sheet's own margins do not count.
  for (const std::string& input : {Page("<p class=x style='color:red'>"), Page("<p class=x>")}) {
    const test::PassRun run = GdChangePt(0, input);
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.written);
  }
}

TEST(GdChangePt, ManyReplacementsGrowPastAnyFixedRoom) {
  std::string body;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    body += "<p class=MsoNormal style='margin-left:1.1gd'>";
    expected += "<p class=MsoNormal style='margin-left:11.55pt'>";
  }
  EXPECT_EQ(GdChangePt(0, Page(body)).output, Page(expected));
}

TEST(GdChangePt, CorpusDocumentsKeepTheirMarkup) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    for (int mode : {0, 1}) {
      const test::PassRun run = GdChangePt(mode, *input);
      if (run.result == 0) {
        EXPECT_FALSE(run.written) << path;
        continue;
      }
      for (char c : {'<', '>', '\'', '"', ';'})
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), c),
                  std::count(input->begin(), input->end(), c))
            << path << ' ' << c;
      EXPECT_EQ(GdChangePt(mode, run.output).output, run.output) << path << ' ' << mode;
    }
  }
}

}  // namespace

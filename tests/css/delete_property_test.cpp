#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun DeleteProperty(const char* property, const std::string& input) {
  return test::RunPass(
      [property](const char* s, const char* t) { return fHTMLDeleteStylePropaty(s, t, property); },
      input);
}

std::string Page(const std::string& rules, const std::string& body) {
  return "<html>\r\n<head>\r\n<style>\r\n<!--\r\n" + rules + "\r\n-->\r\n</style>\r\n</head>\r\n" +
         "<body>" + body + "</body>\r\n</html>\r\n";
}

struct PropertyCase {
  const char* name;
  const char* property;
  std::string rules;
  std::string body;
  std::string expected_rules;
  std::string expected_body;
};

std::ostream& operator<<(std::ostream& out, const PropertyCase& c) {
  return out << c.name;
}

class DeleteStyleProperty : public testing::TestWithParam<PropertyCase> {};

TEST_P(DeleteStyleProperty, RemovesDeclarations) {
  const PropertyCase& c = GetParam();
  const test::PassRun run = DeleteProperty(c.property, Page(c.rules, c.body));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, Page(c.expected_rules, c.expected_body));
}

const std::string kStyled = "<p style='color:red'>x</p>";

INSTANTIATE_TEST_SUITE_P(
    All, DeleteStyleProperty,
    testing::Values(
        PropertyCase{
            "RuleLineGoesWhole", "font-size",
            "p.MsoNormal\r\n\t{margin:0mm;\r\n\tfont-size:10.5pt;\r\n\tfont-family:Century;}",
            kStyled, "p.MsoNormal\r\n\t{margin:0mm;\r\n\tfont-family:Century;}", kStyled},
        PropertyCase{"FirstInBlock", "font-size", "p\r\n{font-size:10pt; color:red}", kStyled,
                     "p\r\n{ color:red}", kStyled},
        PropertyCase{"OnlyInBlock", "font-size", "p\r\n{font-size:10pt}", kStyled, "p\r\n{}",
                     kStyled},
        PropertyCase{"AtRulesToo", "font-family", "@font-face\r\n\t{font-family:Century;}", kStyled,
                     "@font-face\r\n\t{}", kStyled},
        PropertyCase{"LastInAttribute", "font-size", "", "<p style='color:red;font-size:10pt'>", "",
                     "<p style='color:red;'>"},
        PropertyCase{"FirstInAttribute", "font-size", "", "<p style='font-size:10pt;color:red'>",
                     "", "<p style='color:red'>"},
        PropertyCase{"WholeNamesOnly", "margin", "p\r\n{mso-margin:1pt;margin-left:1pt}",
                     "<p style='margin-left:1pt;mso-margin:1pt;margin:0'>",
                     "p\r\n{mso-margin:1pt;margin-left:1pt}",
                     "<p style='margin-left:1pt;mso-margin:1pt;'>"},
        PropertyCase{"DocumentCaseFolds", "font-size", "p\r\n{FONT-SIZE:1pt}",
                     "<p style='Font-Size:10pt;x:y'>", "p\r\n{}", "<p style='x:y'>"},
        PropertyCase{"UpperCaseArgumentNeverMatches", "FONT-SIZE", "p\r\n{font-size:1pt}",
                     "<p style='font-size:1pt'>", "p\r\n{font-size:1pt}",
                     "<p style='font-size:1pt'>"},
        PropertyCase{"InConditionalComments", "font-size", "",
                     "<!--[if !x]><span style='font-size:7pt'>a</span><![endif]-->", "",
                     "<!--[if !x]><span style=''>a</span><![endif]-->"},
        // In a value in double quotes the first declaration follows a '"' and
        // is not found; one that its closing quote ends stays, and nothing
        // after the quote is touched.
        PropertyCase{"DoubleQuotedValue", "font-size", "",
                     "<p style=\"font-size:1pt;a:b;font-size:2pt;c:d;font-size:3pt\" title='t'>",
                     "", "<p style=\"font-size:1pt;a:b;c:d;font-size:3pt\" title='t'>"},
        // A double quote closes only a value it opened.
        PropertyCase{"DoubleQuotesInApostrophes", "font-size", "",
                     "<p style='a:\"x\";font-size:1pt;b:\"y' title=\"c:d\">", "",
                     "<p style='a:\"x\";b:\"y' title=\"c:d\">"}),
    [](const testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

TEST(DeleteStyleProperty, FindsStyleAttributesWhereverTheyFallInABlock) {
  // The scan passes over markup in blocks up to each style attribute: every
  // byte it reacts to (the '<' and '>' of tags and comments, "style=", the
  // head's borders) must count wherever it falls, up to the last byte.
  for (int pad = 0; pad < 40; ++pad) {
    const std::string p(pad + 1, ' ');
    const auto body = [&](const char* removed) {
      return "<p" + p + "style='" + std::string(removed) + "color:red'>" + p +
             "style='font-size:1'" + p + "<b>x</b><!--" + p + "<i style='" + removed + "x:1'>-->" +
             p + "<head>" + p + "<q style='font-size:2pt;'></head" + p + "><span" + p +
             "STYLE=\"color:red;" + removed + "\"" + p + "style='font-size:3pt'>";
    };
    const test::PassRun run = DeleteProperty("font-size", Page("", body("font-size:1pt;")));
    EXPECT_EQ(run.output, Page("", body(""))) << pad;
  }
}

TEST(DeleteStyleProperty, NothingWrittenWithoutStyleAttributesOutsideTheHead) {
  for (const std::string& input : {Page("p\r\n{font-size:1pt}", "<p>x</p>"),
                                   std::string("<head><meta style='font-size:1pt'>") +
                                       "<style><!--\r\np\r\n{font-size:1pt}\r\n--></style>"
                                       "</head><body><p>x</p></body>"}) {
    const test::PassRun run = DeleteProperty("font-size", input);
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.written);
  }
  const std::string styled = Page("", kStyled);
  EXPECT_EQ(DeleteProperty("", styled).result, 0);
  EXPECT_EQ(DeleteProperty(nullptr, styled).result, 0);
}

TEST(DeleteStyleProperty, CorpusDocumentsKeepTheirMarkup) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    for (const char* property : {"font-size", "margin-left"}) {
      const test::PassRun run = DeleteProperty(property, *input);
      if (run.result == 0) {
        EXPECT_FALSE(run.written) << path;
        continue;
      }
      EXPECT_LE(run.output.size(), input->size()) << path << ' ' << property;
      for (char c : {'<', '>', '{', '}'})
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), c),
                  std::count(input->begin(), input->end(), c))
            << path << ' ' << property << ' ' << c;
      EXPECT_EQ(DeleteProperty(property, run.output).output, run.output) << path << ' ' << property;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "webprep.h"

namespace {

struct ColourCase {
  const char* name;
  std::string input;
  const char* colour;
  int removal;
  int comment_colour;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ColourCase& c) {
  return out << c.name;
}

test::PassRun SetColour(const std::string& input, const char* colour, int removal,
                        int comment_colour) {
  return test::RunPass(
      [&](const char* s, const char* t) {
        return fHTMLChangeBodyBackgroundColor(s, t, colour, removal, comment_colour);
      },
      input);
}

class ChangeBodyBackgroundColor : public testing::TestWithParam<ColourCase> {};

TEST_P(ChangeBodyBackgroundColor, SetsReplacesOrRemoves) {
  const ColourCase& c = GetParam();
  const test::PassRun run = SetColour(c.input, c.colour, c.removal, c.comment_colour);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected);
}

const char kComment[] =
    "<!--[if gte mso 9]><xml>\r\n <o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" "
    "gotlnormalclr=\"#ffffff\"/>\r\n</xml><![endif]-->\r\n";

INSTANTIATE_TEST_SUITE_P(
    All, ChangeBodyBackgroundColor,
    testing::Values(
        ColourCase{"Replaced",
                   "<body lang=EN-US style='tab-interval:36.0pt;background-color:white'>x", "red",
                   0, 0, "<body lang=EN-US style='tab-interval:36.0pt;background-color:red'>x"},
        ColourCase{"ReplacedBeforeOtherDeclarations",
                   "<body style='background-color:white;tab-interval:36.0pt'>", "#00FF00", 0, 0,
                   "<body style='background-color:#00FF00;tab-interval:36.0pt'>"},
        ColourCase{"Appended", "<body lang=EN-US style='tab-interval:36.0pt'>x", "red", 0, 0,
                   "<body lang=EN-US style='tab-interval:36.0pt;background-color:red'>x"},
        ColourCase{"NewAttribute", "<BODY\r\nlang=EN-US>x", "red", 0, 0,
                   "<BODY\r\nlang=EN-US style='background-color:red'>x"},
        ColourCase{"BodyWithoutAttributes", "<body>", "red", 0, 0,
                   "<body style='background-color:red'>"},
        // Double quotes give no closing apostrophe: a second attribute.
        ColourCase{"DoubleQuotedStyle", "<body style=\"margin:0\">", "red", 0, 0,
                   "<body style=\"margin:0\" style='background-color:red'>"},
        ColourCase{"Removed", "<body style='background-color:white;tab-interval:36.0pt'>", "red", 1,
                   0, "<body style=';tab-interval:36.0pt'>"},
        ColourCase{"RemovedAtTheEnd", "<body style='a:b;background-color:white'>", "", 0, 0,
                   "<body style='a:b;'>"},
        ColourCase{"RemovalReadsLow16Bits", "<body style='background-color:white'>", "red", 0x10000,
                   0, "<body style='background-color:red'>"},
        ColourCase{"RemovalWithoutDeclaration", "<body style='tab-interval:36.0pt'>", "red", 1, 0,
                   "<body style='tab-interval:36.0pt'>"},
        ColourCase{"ColourByteForByte", "<body>", "\x82\xa0 'x;\"", 0, 0,
                   "<body style='background-color:\x82\xa0 'x;\"'>"},
        // Only the body start tag is changed, the first one.
        ColourCase{"OtherTagsUntouched",
                   "<p style='background-color:blue'><bodyx style='a'><body style='b:c'><body>",
                   "red", 0, 0,
                   "<p style='background-color:blue'><bodyx style='a'>"
                   "<body style='b:c;background-color:red'><body>"},
        ColourCase{"NameMustBeAWholeProperty", "<body style='x-background-color:white'>", "red", 0,
                   0, "<body style='x-background-color:white;background-color:red'>"},
        ColourCase{"NoBody", "<html><p>x</p></html>", "red", 0, 1, "<html><p>x</p></html>"},
        ColourCase{"BodyStartTagNeverEnds", "<body style='a:b'", "red", 0, 0, "<body style='a:b'"},
        ColourCase{"Empty", "", "red", 0, 0, ""}),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    CommentColour, ChangeBodyBackgroundColor,
    testing::Values(
        ColourCase{"Written", std::string(kComment) + "<body lang=EN-US>", "#ff0000", 0, 1,
                   "<!--[if gte mso 9]><xml>\r\n <o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" "
                   "gotlnormalclr=\"#ff0000\"/>\r\n</xml><![endif]-->\r\n"
                   "<body lang=EN-US style='background-color:#ff0000'>"},
        ColourCase{"FlagMustBeOne", std::string(kComment) + "<body>", "red", 0, 2,
                   std::string(kComment) + "<body style='background-color:red'>"},
        ColourCase{"NotOnRemoval", std::string(kComment) + "<body style='background-color:x'>",
                   "red", 1, 1, std::string(kComment) + "<body style=''>"},
        ColourCase{"AfterTheBodyUntouched", "<body>\r\n<!-- gotlnormalclr=\"#fff\" -->", "red", 0,
                   1, "<body style='background-color:red'>\r\n<!-- gotlnormalclr=\"#fff\" -->"},
        ColourCase{"OutsideACommentUntouched", "<o:x gotlnormalclr=\"#fff\"><body>", "red", 0, 1,
                   "<o:x gotlnormalclr=\"#fff\"><body style='background-color:red'>"},
        ColourCase{"ValueNeverCloses", "<!-- gotlnormalclr=\"#fff --><body>", "red", 0, 1,
                   "<!-- gotlnormalclr=\"#fff --><body style='background-color:red'>"},
        ColourCase{"EmptyValue", "<!--gotlnormalclr=\"\"--><body>", "red", 0, 1,
                   "<!--gotlnormalclr=\"red\"--><body style='background-color:red'>"}),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST(ChangeBodyBackgroundColor, LongColourTextIsWrittenWhole) {
  const std::string colour(100000, 'c');
  const test::PassRun run = SetColour("<!--gotlnormalclr=\"x\"--><body>", colour.c_str(), 0, 1);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == "<!--gotlnormalclr=\"" + colour +
                                "\"--><body style='background-color:" + colour + "'>");
}

TEST(ChangeBodyBackgroundColor, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fHTMLChangeBodyBackgroundColor(dir.Path("missing.htm").c_str(),
                                           dir.Path("t.htm").c_str(), "red", 0, 0),
            0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), "<body>");
  EXPECT_EQ(
      fHTMLChangeBodyBackgroundColor(dir.Path("s.htm").c_str(), dir.path().c_str(), "red", 0, 0),
      0);
  // A null colour is an empty one: the declaration is removed.
  EXPECT_EQ(fHTMLChangeBodyBackgroundColor(dir.Path("s.htm").c_str(), dir.Path("s.htm").c_str(),
                                           nullptr, 0, 1),
            1);
  EXPECT_EQ(test::ReadFile(dir.Path("s.htm")), "<body>");
}

TEST(ChangeBodyBackgroundColor, CorpusDocumentsChangeOnlyTheBody) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun set = SetColour(*input, "#123456", 0, 1);
    EXPECT_EQ(set.result, 1) << path;
    // Removing the colour just set gives the document with an empty
    // declaration place; setting it again is stable.
    const test::PassRun again = SetColour(set.output, "#123456", 0, 1);
    EXPECT_TRUE(again.output == set.output) << path;
    const test::PassRun removed = SetColour(set.output, "", 0, 0);
    EXPECT_EQ(removed.result, 1) << path;
    EXPECT_EQ(removed.output.find("background-color:#123456"), std::string::npos) << path;
  }
}

}  // namespace

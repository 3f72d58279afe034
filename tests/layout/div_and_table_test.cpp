#include <gtest/gtest.h>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun Wrap(int flags, int width, const std::string& input) {
  return test::RunPass(
      [=](const char* s, const char* t) { return fWordHtmlAddDivAndTable(s, t, flags, width); },
      input);
}

std::string Opening(const std::string& division, const std::string& width) {
  return "\r\n" + division + "\r\n\r\n<table border=0 width=\"" + width + "\"><tr><td>\r\n";
}
const std::string kClosing = "\r\n</td></tr></table>\r\n</div>\r\n";

struct WrapCase {
  const char* name;
  int flags;
  int width;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const WrapCase& c) {
  return out << c.name;
}

class WordHtmlAddDivAndTable : public testing::TestWithParam<WrapCase> {};

TEST_P(WordHtmlAddDivAndTable, WrapsTheBody) {
  const test::PassRun run = Wrap(GetParam().flags, GetParam().width, GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, WordHtmlAddDivAndTable,
    testing::Values(
        WrapCase{"CenterPlainWidth", 8, 600, "<html><body>x</body></html>",
                 "<html><body>" + Opening("<div align=center>", "600") + "x" + kClosing +
                     "</body></html>"},
        WrapCase{
            "LeftPercent", 0x12, 80, "<body lang=EN>x</body>",
            "<body lang=EN>" + Opening("<div align=left>", "80%") + "x" + kClosing + "</body>"},
        WrapCase{"Right", 4, 1, "<body>x</body>",
                 "<body>" + Opening("<div align=right>", "1") + "x" + kClosing + "</body>"},
        // Only 01 in bits 4-5 makes a percentage.
        WrapCase{"Bits10NoPercent", 0x28, 5, "<body>x</body>",
                 "<body>" + Opening("<div align=center>", "5") + "x" + kClosing + "</body>"},
        WrapCase{"Bits11NoPercent", 0x38, 5, "<body>x</body>",
                 "<body>" + Opening("<div align=center>", "5") + "x" + kClosing + "</body>"},
        WrapCase{"NegativeWidth", 0, -1, "<body>x</body>",
                 "<body>" + Opening("<div>", "-1") + "x" + kClosing + "</body>"},
        // Flags and width are read as 16-bit values.
        WrapCase{"SixteenBits", 0x10008, 0x10000 + 7, "<body>x</body>",
                 "<body>" + Opening("<div align=center>", "7") + "x" + kClosing + "</body>"},
        WrapCase{"UpperCaseStartTag", 8, 600, "<BODY>x</body>", "<BODY>x" + kClosing + "</body>"},
        WrapCase{"LineBreakAfterName", 8, 600, "<body\r\nlang=EN>x</body>",
                 "<body\r\nlang=EN>x" + kClosing + "</body>"},
        WrapCase{"UpperCaseEndTag", 8, 600, "<body>x</BODY>",
                 "<body>" + Opening("<div align=center>", "600") + "x</BODY>"},
        WrapCase{"NoBody", 8, 600, "<html><p>x</p></html>", "<html><p>x</p></html>"},
        WrapCase{"GreaterThanInValue", 0, 0, "<body title=\"a>b\">x</body>",
                 "<body title=\"a>" + Opening("<div>", "0") + "b\">x" + kClosing + "</body>"},
        WrapCase{"FirstTagsOnly", 0, 0, "<body>a</body><body>b</body>",
                 "<body>" + Opening("<div>", "0") + "a" + kClosing + "</body><body>b</body>"},
        WrapCase{"StartTagNeverEnds", 0, 0, "<body", "<body"}, WrapCase{"Empty", 8, 600, "", ""}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST(WordHtmlAddDivAndTable, AlignmentsWithoutAnAttribute) {
  for (int alignment : {0, 1, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) {
    const test::PassRun run = Wrap(alignment, 100, "<body>x</body>");
    EXPECT_EQ(run.output, "<body>" + Opening("<div>", "100") + "x" + kClosing + "</body>")
        << alignment;
  }
}

TEST(WordHtmlAddDivAndTable, FailsWithoutASourceOrTarget) {
  test::TempDir dir;
  EXPECT_EQ(
      fWordHtmlAddDivAndTable(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(), 8, 600),
      0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), "<body>x</body>");
  EXPECT_EQ(fWordHtmlAddDivAndTable(dir.Path("s.htm").c_str(), dir.path().c_str(), 8, 600), 0);
}

TEST(WordHtmlAddDivAndTable, CorpusDocuments) {
  const std::size_t opening = Opening("<div align=center>", "600").size();
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = Wrap(8, 600, *input);
    EXPECT_EQ(run.result, 1) << path;
    // Each insertion happens at most once, and nothing else changes.
    const std::size_t grown = run.output.size() - input->size();
    EXPECT_TRUE(grown == 0 || grown == opening || grown == kClosing.size() ||
                grown == opening + kClosing.size())
        << path;
    std::string stripped = run.output;
    for (const std::string& text : {Opening("<div align=center>", "600"), kClosing}) {
      const std::size_t at = stripped.find(text);
      if (at != std::string::npos) stripped.erase(at, text.size());
    }
    EXPECT_TRUE(stripped == *input) << path;
  }
}

}  // namespace

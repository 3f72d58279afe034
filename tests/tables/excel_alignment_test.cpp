#include <gtest/gtest.h>

#include <cstdlib>

#include "support.h"
#include "webprep.h"

namespace {

struct AlignCase {
  const char* name;
  int alignment;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const AlignCase& c) {
  return out << c.name;
}

test::PassRun Align(const std::string& input, int alignment) {
  return test::RunPass(
      [alignment](const char* s, const char* t) { return fExcelHtmlChange(s, t, alignment, 77); },
      input);
}

class ExcelHtmlChange : public testing::TestWithParam<AlignCase> {};

TEST_P(ExcelHtmlChange, RewritesTheFirstAlignAfterTheFirstDivision) {
  const test::PassRun run = Align(GetParam().input, GetParam().alignment);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

const std::string kSheet =
    "<body>\r\n<div id=\"Book1_1\" align=center x:publishsource=\"Excel\">\r\n<table>";

INSTANTIATE_TEST_SUITE_P(
    All, ExcelHtmlChange,
    testing::Values(
        AlignCase{"Keep", 0, kSheet, kSheet},
        AlignCase{"Left", 1, kSheet,
                  "<body>\r\n<div id=\"Book1_1\" align=left x:publishsource=\"Excel\">\r\n<table>"},
        AlignCase{"Right", 2, "<div align=center>", "<div align=right>"},
        AlignCase{"Center", 3, "<div align=left>", "<div align=center>"},
        // Only the two low bits count.
        AlignCase{"FourKeeps", 4, "<div align=left>", "<div align=left>"},
        AlignCase{"FiveIsLeft", 5, "<div align=center>", "<div align=left>"},
        AlignCase{"QuotedValueReplacedWhole", 1, "<div align=\"right\">", "<div align=left>"},
        AlignCase{"EmptyValue", 3, "<div align= id=a>", "<div align=center id=a>"},
        AlignCase{"UpperCaseDivNotFound", 1, "<DIV align=center>", "<DIV align=center>"},
        AlignCase{"DivThenLineBreakNotFound", 1, "<div\r\nalign=center>", "<div\r\nalign=center>"},
        AlignCase{"AlignBeforeTheDivStays", 1, "<p align=right><div id=a align=center>",
                  "<p align=right><div id=a align=left>"},
        // The search is not bound to the division tag, and it stops after one.
        AlignCase{"FirstAlignAnywhereAfter", 2, "<div id=a>\r\n<p align=center>x</p><p align=left>",
                  "<div id=a>\r\n<p align=right>x</p><p align=left>"},
        AlignCase{"SecondDivisionUntouched", 1, "<div align=center></div><div align=right>",
                  "<div align=left></div><div align=right>"},
        AlignCase{"ValueAtTheEndOfTheFile", 1, "<div align=center", "<div align=left"},
        AlignCase{"NoDivision", 1, "<p align=center>", "<p align=center>"},
        AlignCase{"Empty", 1, "", ""}),
    [](const testing::TestParamInfo<AlignCase>& info) { return info.param.name; });

TEST(ExcelHtmlChange, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fExcelHtmlChange(dir.Path("missing").c_str(), dir.Path("t").c_str(), 1, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), "<div align=center>");
  EXPECT_EQ(fExcelHtmlChange(dir.Path("s").c_str(), dir.path().c_str(), 1, 0), 0);
}

TEST(ExcelHtmlChange, CommandLineTakesTheAlignmentByNameOrNumber) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  const std::string page = dir.Path("page.htm");
  const std::string run = "excel-html-change --alignment ";
  test::WriteFile(page, "<div align=center>");
  EXPECT_EQ(test::RunCli(run + "right " + page), 0);
  EXPECT_EQ(test::ReadFile(page), "<div align=right>");
  EXPECT_EQ(test::RunCli(run + "7 " + page), 0);
  EXPECT_EQ(test::ReadFile(page), "<div align=center>");
  EXPECT_NE(test::RunCli(run + "middle " + page), 0);
}

TEST(ExcelHtmlChange, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    EXPECT_EQ(Align(*input, 0).output, *input) << path;
    const test::PassRun run = Align(*input, 3);
    EXPECT_EQ(run.result, 1) << path;
    // At most one value changes, so the text outside it stays the same.
    std::size_t head = 0;
    while (head < input->size() && head < run.output.size() && (*input)[head] == run.output[head])
      ++head;
    std::size_t tail = 0;
    while (tail < input->size() - head && tail < run.output.size() - head &&
           (*input)[input->size() - 1 - tail] == run.output[run.output.size() - 1 - tail])
      ++tail;
    EXPECT_LE(run.output.size() - head - tail, 6u) << path;
  }
}

}  // namespace

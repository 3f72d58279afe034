#include <gtest/gtest.h>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun Grid(int mode, const std::string& input) {
  return test::RunPass(
      [mode](const char* s, const char* t) { return fWordHtmlChange(s, t, mode, 77); }, input);
}

struct GridCase {
  const char* name;
  int mode;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const GridCase& c) {
  return out << c.name;
}

class WordHtmlChange : public testing::TestWithParam<GridCase> {};

TEST_P(WordHtmlChange, RewritesGridDeclarations) {
  const test::PassRun run = Grid(GetParam().mode, GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, WordHtmlChange,
    testing::Values(
        GridCase{"NoDeclaration", 2, "<p style='font-size:10pt'>layout</p>",
                 "<p style='font-size:10pt'>layout</p>"},
        GridCase{"Replace", 3, "<p style='layout-grid-mode:both'>",
                 "<p style='layout-grid-mode:char'>"},
        GridCase{"ReplaceEachMode", 5,
                 "<p style='layout-grid-mode:line'><b style='layout-grid-mode:char'>",
                 "<p style='layout-grid-mode:none'><b style='layout-grid-mode:none'>"},
        GridCase{"RemoveLast", 0, "<p style='font-size:10.0pt;layout-grid-mode:char'>",
                 "<p style='font-size:10.0pt;'>"},
        GridCase{"RemoveFirst", 0, "<p style='layout-grid-mode:char;font-size:10.0pt'>",
                 "<p style=';font-size:10.0pt'>"},
        GridCase{"BrokenAfterColon", 0, "<p style='a:b;layout-grid-mode:\r\nchar'>",
                 "<p style='a:b;'>"},
        GridCase{"BlankBeforeValueRemove", 0, "<p style='layout-grid-mode: line'>",
                 "<p style=' line'>"},
        GridCase{"BlankBeforeValueReplace", 2, "<p style='layout-grid-mode: both'>",
                 "<p style='layout-grid-mode:line both'>"},
        GridCase{"UpperCaseName", 0, "<p style='Layout-Grid-Mode:char'>",
                 "<p style='Layout-Grid-Mode:char'>"},
        GridCase{"UpperCaseValue", 2, "<p style='layout-grid-mode:Char'>",
                 "<p style='layout-grid-mode:lineChar'>"},
        GridCase{"ChainedWords", 5, "<p style='layout-grid-mode:linechar;x:y'>",
                 "<p style='layout-grid-mode:none;x:y'>"},
        // Each word is taken at most once and in a fixed order.
        GridCase{"WordsOutOfOrder", 0, "<p style='layout-grid-mode:charline'>", "<p style='line'>"},
        GridCase{"AdjacentDeclarationsGiveOneText", 4,
                 "<p style='layout-grid-mode:linelayout-grid-mode:char'>",
                 "<p style='layout-grid-mode:both'>"},
        GridCase{"TextOutsideTags", 0, "<p>layout-grid-mode:char</p>",
                 "<p>layout-grid-mode:char</p>"},
        GridCase{"StyleBlock", 0,
                 "<style>\r\n<!--\r\np.a {layout-grid-mode:char;}\r\n-->\r\n</style>",
                 "<style>\r\n<!--\r\np.a {;}\r\n-->\r\n</style>"},
        GridCase{"StyleBlockAfterGreaterThan", 0,
                 "<style>\r\n<!--\r\ndiv > p {layout-grid-mode:char;}\r\n-->\r\n</style>",
                 "<style>\r\n<!--\r\ndiv > p {layout-grid-mode:char;}\r\n-->\r\n</style>"},
        GridCase{"ModeSixRemoves", 6, "<p style='layout-grid-mode:line'>", "<p style=''>"},
        GridCase{"ModeOneRemoves", 1, "<p style='layout-grid-mode:line'>", "<p style=''>"},
        GridCase{"NegativeModeRemoves", -1, "<p style='layout-grid-mode:line'>", "<p style=''>"},
        // Only the low 16 bits of the mode are read.
        GridCase{"ModeLow16Bits", 0x10003, "<p style='layout-grid-mode:line'>",
                 "<p style='layout-grid-mode:char'>"},
        // A name that ends the document takes no byte of the zero tail.
        GridCase{"NameAtEndRemove", 0, "<p layout-grid-mode", "<p "},
        GridCase{"NameAtEndReplace", 2, "<p layout-grid-mode", "<p layout-grid-mode:line"},
        GridCase{"ColonAtEnd", 0, "<p x layout-grid-mode:", "<p x "}, GridCase{"Empty", 2, "", ""}),
    [](const testing::TestParamInfo<GridCase>& info) { return info.param.name; });

TEST(WordHtmlChange, ShortDeclarationsGrowTheOutput) {
  // The shortest range (the name and a byte, 17 bytes) becomes 21 bytes.
  std::string input = "<p style='";
  std::string expected = input;
  for (int i = 0; i < 30000; ++i) {
    input += "layout-grid-mode; ";
    expected += "layout-grid-mode:char ";
  }
  input += "'>";
  expected += "'>";
  const test::PassRun run = Grid(3, input);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected);
}

TEST(WordHtmlChange, FailsWithoutASourceOrTarget) {
  test::TempDir dir;
  EXPECT_EQ(fWordHtmlChange(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(), 2, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), "<p style='layout-grid-mode:char'>");
  EXPECT_EQ(fWordHtmlChange(dir.Path("s.htm").c_str(), dir.path().c_str(), 2, 0), 0);
}

TEST(WordHtmlChange, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun removed = Grid(0, *input);
    EXPECT_EQ(removed.result, 1) << path;
    EXPECT_LE(removed.output.size(), input->size()) << path;
    // Replacing is idempotent: a declaration written by the pass reads back whole.
    const test::PassRun replaced = Grid(4, *input);
    EXPECT_EQ(replaced.result, 1) << path;
    EXPECT_TRUE(Grid(4, replaced.output).output == replaced.output) << path;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include "support.h"
#include "webprep.h"

namespace {

struct FoldCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const FoldCase& c) {
  return out << c.name;
}

class CutTagInCrLf : public testing::TestWithParam<FoldCase> {};

TEST_P(CutTagInCrLf, FoldsLineBreaksInsideTagsOnly) {
  const test::PassRun run = test::RunPass(
      [](const char* s, const char* t) { return fHTMLCutTagInCrLf(s, t, 7, 9); }, GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, CutTagInCrLf,
    testing::Values(
        FoldCase{"Attribute", "<p\r\n    class=MsoNormal>x</p>", "<p class=MsoNormal>x</p>"},
        FoldCase{"AfterColon", "<p style='margin-top:\r\n  0cm'>", "<p style='margin-top:0cm'>"},
        FoldCase{"SpaceBefore", "<p \r\n class=a>", "<p  class=a>"},
        FoldCase{"BlankLine", "<p\r\n\r\n  class=a>", "<p  class=a>"},
        FoldCase{"BlankLineAfterColon", "<p style='a:\r\n\r\n b'>", "<p style='a: b'>"},
        FoldCase{"MixedRun", "<p\r\n \t\r\n\t\r\nx>", "<p   x>"},
        FoldCase{"NoBreaks", "<p class=a>text</p>\r\n", "<p class=a>text</p>\r\n"},
        FoldCase{"LoneLfAndCr", "<p\nclass=a\rid=b>", "<p\nclass=a\rid=b>"},
        FoldCase{"TextKeepsBreaks", "<p>a\r\n  b</p>\r\n<p>", "<p>a\r\n  b</p>\r\n<p>"},
        FoldCase{"CommentsKeepBreaks",
                 "<!--[if gte mso 9]><xml>\r\n <w:x/>\r\n</xml><![endif]-->\r\n<b\r\n>",
                 "<!--[if gte mso 9]><xml>\r\n <w:x/>\r\n</xml><![endif]-->\r\n<b >"},
        FoldCase{"LessThanInScript", "<script>if (a <\r\n b) x;\r\n</script>",
                 "<script>if (a < b) x; </script>"},
        FoldCase{"StrayGreaterThan", "a > b\r\n<p>", "a > b\r\n<p>"},
        FoldCase{"UnterminatedTag", "<p\r\n a\r\n", "<p a "},
        FoldCase{"HighBytesPassThrough", "<p\r\n title=\x82\xA0\x93\xFA>\x82\xA0",
                 "<p title=\x82\xA0\x93\xFA>\x82\xA0"},
        FoldCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<FoldCase>& info) { return info.param.name; });

TEST(CutTagInCrLf, FindsEveryBreakAndCommentEndAtAnyOffset) {
  // The scan takes its stops from blocks of 64 bytes; each break, tag byte
  // and comment end (its dashes in the block before the '>' too) must be
  // found wherever it falls.
  for (int pad = 0; pad < 140; ++pad) {
    const std::string p(pad, 'x');
    const std::string input =
        p + "<!--\r\n<p\r\n-->" + p + "<p\r\n a:\r\n b" + p + "\r\n\t\r\n>\r\n<!---->\r\n<i\r\n>";
    const std::string expected =
        p + "<!--\r\n<p\r\n-->" + p + "<p a:b" + p + "  >\r\n<!---->\r\n<i >";
    const test::PassRun run = test::RunPass(
        [](const char* s, const char* t) { return fHTMLCutTagInCrLf(s, t, 0, 0); }, input);
    EXPECT_EQ(run.output, expected) << pad;
  }
}

TEST(CutTagInCrLf, LongRunOfBlankLinesStaysLinear) {
  // Each pair in the run folds to one space; a quadratic marking would take
  // minutes here.
  std::string run;
  for (int i = 0; i < 200000; ++i) run += "\r\n";
  const test::PassRun result = test::RunPass(
      [](const char* s, const char* t) { return fHTMLCutTagInCrLf(s, t, 0, 0); }, "<p" + run + ">");
  EXPECT_EQ(result.output, "<p" + std::string(200000, ' ') + ">");
}

TEST(CutTagInCrLf, CorpusDocumentsKeepTheirTextAndLoseTagBreaks) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = test::RunPass(
        [](const char* s, const char* t) { return fHTMLCutTagInCrLf(s, t, 0, 0); }, *input);
    EXPECT_EQ(run.result, 1) << path;
    EXPECT_LE(run.output.size(), input->size()) << path;
    // Idempotent: a second run changes nothing.
    const test::PassRun again = test::RunPass(
        [](const char* s, const char* t) { return fHTMLCutTagInCrLf(s, t, 0, 0); }, run.output);
    EXPECT_EQ(again.output, run.output) << path;
  }
}

}  // namespace

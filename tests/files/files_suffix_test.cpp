#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun DeleteSuffix(const std::string& input) {
  return test::RunPass([](const char* s, const char* t) { return fDeleteHtmlfiles(s, t, 5, 6); },
                       input);
}

struct SuffixCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const SuffixCase& c) {
  return out << c.name;
}

class DeleteHtmlfiles : public testing::TestWithParam<SuffixCase> {};

TEST_P(DeleteHtmlfiles, RemovesTheSuffixFromQuotedValues) {
  const test::PassRun run = DeleteSuffix(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, DeleteHtmlfiles,
    testing::Values(
        SuffixCase{"DoubleQuotes", "<img src=\"a.files/image001.gif\">",
                   "<img src=\"a/image001.gif\">"},
        SuffixCase{"Apostrophes", "<link href='a.files/filelist.xml'>",
                   "<link href='a/filelist.xml'>"},
        SuffixCase{"EveryOccurrence", "<img src=\"x.files/y.files.gif\">", "<img src=\"x/y.gif\">"},
        SuffixCase{"TextStays", "<p>a.files/b.gif \"a.files\"</p>",
                   "<p>a.files/b.gif \"a.files\"</p>"},
        SuffixCase{"UnquotedStays", "<img src=a.files/b.gif>", "<img src=a.files/b.gif>"},
        SuffixCase{"AfterAClosedValue", "<img alt=\"x\" src=a.files/b.gif>",
                   "<img alt=\"x\" src=a.files/b.gif>"},
        SuffixCase{"UpperCaseStays", "<img src=\"a.FILES/b.gif\" alt=\"a.Files\">",
                   "<img src=\"a.FILES/b.gif\" alt=\"a.Files\">"},
        SuffixCase{
            "InsideAComment",
            "<!--[if gte vml 1]><v:imagedata src=\"a.files/image001.png\" "
            "o:title=\"\"/><![endif]-->",
            "<!--[if gte vml 1]><v:imagedata src=\"a/image001.png\" o:title=\"\"/><![endif]-->"},
        // The tag's end closes any quote left open, and so does a comment's end.
        SuffixCase{"QuoteOpenAtTheTagEnd", "<p title=\"x><img src=a.files>",
                   "<p title=\"x><img src=a.files>"},
        SuffixCase{"QuoteOpenAtTheCommentEnd", "<!-- \"x --><img src=a.files>",
                   "<!-- \"x --><img src=a.files>"},
        SuffixCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<SuffixCase>& info) { return info.param.name; });

TEST(DeleteHtmlfiles, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fDeleteHtmlfiles(dir.Path("missing").c_str(), dir.Path("t").c_str(), 0, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), "<img src=\"a.files/b\">");
  EXPECT_EQ(fDeleteHtmlfiles(dir.Path("s").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(DeleteHtmlfiles, FindsEveryByteItReactsToAfterARunOfAnyLength) {
  // Long runs of bytes without a rule are skipped in blocks of 64; each tag byte,
  // quote and suffix must still be found at any offset, up to the last byte.
  for (int pad = 0; pad < 140; ++pad) {
    const std::string p(pad, ' ');
    const auto page = [&](const std::string& suffix) {
      return "<img" + p + "src=\"" + p + "a" + suffix + "/" + p + "b" + suffix + "\"" + p + ">" +
             p + "\"a.files\"" + p + "<!--" + p + "'x" + suffix + "'" + p + ">" + p + "-->" + p +
             "'a.files'" + p + "<a href='" + p + "c" + suffix;
    };
    EXPECT_EQ(DeleteSuffix(page(".files")).output, page("")) << pad;
  }
}

TEST(DeleteHtmlfiles, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = DeleteSuffix(*input);
    EXPECT_EQ(run.result, 1) << path;
    // Only whole ".files" are taken out.
    EXPECT_EQ((input->size() - run.output.size()) % 6, 0u) << path;
  }
}

}  // namespace

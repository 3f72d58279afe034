#include <gtest/gtest.h>

#include <string>

#include "linkprep.h"
#include "support.h"

namespace {

struct HrefCase {
  const char* name;
  int options;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const HrefCase& c) {
  return out << c.name;
}

class HrefFragments : public testing::TestWithParam<HrefCase> {};

TEST_P(HrefFragments, RepairsOnlyHrefValues) {
  const HrefCase& c = GetParam();
  const test::PassRun run = test::RunPass(
      [&](const char* s, const char* t) { return fChangeHTMLHrefString(s, t, c.options, 5); },
      c.input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, HrefFragments,
    testing::Values(HrefCase{"Converts", 1, "<a href=\"page2.htm%23top\">x</a>",
                             "<a href=\"page2.htm#top\">x</a>"},
                    HrefCase{"OnlyBitZero", 0xFE, "<a href=\"p%23t\">", "<a href=\"p%23t\">"},
                    HrefCase{"Several", 1, "<a href=\"a%23b%23c\">", "<a href=\"a#b#c\">"},
                    HrefCase{"UpperCaseName", 1, "<A\nHREF=\"a%23b\">", "<A\nHREF=\"a#b\">"},
                    HrefCase{"NotAfterOtherCharacters", 1, "<a x:href=\"a%23b\" _href=\"c%23d\">",
                             "<a x:href=\"a%23b\" _href=\"c%23d\">"},
                    HrefCase{"OtherAttributesAndText", 1,
                             "<img src=\"a%23b\" name=\"c%23\">%23 <a href=\"x\">%23</a>",
                             "<img src=\"a%23b\" name=\"c%23\">%23 <a href=\"x\">%23</a>"},
                    HrefCase{"OtherEscapes", 1, "<a href=\"a%2Fb%20c\">", "<a href=\"a%2Fb%20c\">"},
                    // An unquoted value stays open until two double quotes were seen.
                    HrefCase{"UnquotedValueRunsOn", 1, "<a href=a%23b><b title=\"%23\">",
                             "<a href=a#b><b title=\"#\">"},
                    HrefCase{"AtTheVeryEnd", 1, "<a href=\"x%2", "<a href=\"x%2"},
                    HrefCase{"NoHref", 1, "<p>plain\r\n text</p>", "<p>plain\r\n text</p>"},
                    HrefCase{"Empty", 1, "", ""}),
    [](const testing::TestParamInfo<HrefCase>& info) { return info.param.name; });

TEST(HrefFragments, FindsEveryByteItReactsToAfterARunOfAnyLength) {
  // Runs of bytes without a rule are skipped in blocks, and the converted
  // text moves down in place: each '<', '>', "href", '=', quote and %23 must
  // be found at any offset, up to the last byte, with the bytes between kept.
  for (int pad = 0; pad < 140; ++pad) {
    const std::string p(pad, ' '), x(pad, 'x');
    const auto page = [&](const std::string& hash) {
      return x + "%23<a" + p + " href=" + p + "\"" + x + hash + x + hash + "\"" + x + "\"" + p +
             "%23" + p + ">" + x + "<a href=\"" + hash + p + "\"" + p + "><b" + p + " HREF=\"" + x +
             hash;
    };
    EXPECT_EQ(test::RunPass(
                  [](const char* s, const char* t) { return fChangeHTMLHrefString(s, t, 1, 0); },
                  page("%23"))
                  .output,
              page("#"))
        << pad;
  }
}

TEST(HrefFragments, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fChangeHTMLHrefString(dir.Path("missing").c_str(), dir.Path("t").c_str(), 1, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), "<a href=\"%23\">");
  EXPECT_EQ(fChangeHTMLHrefString(dir.Path("s").c_str(), dir.path().c_str(), 1, 0), 0);
}

TEST(HrefFragments, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    const test::PassRun run = test::RunPass(
        [](const char* s, const char* t) { return fChangeHTMLHrefString(s, t, 1, 0); }, *input);
    EXPECT_EQ(run.result, 1) << path;
    // Each repair turns three bytes into one.
    EXPECT_EQ((input->size() - run.output.size()) % 2, 0u) << path;
    const test::PassRun copy = test::RunPass(
        [](const char* s, const char* t) { return fChangeHTMLHrefString(s, t, 0, 0); }, *input);
    EXPECT_EQ(copy.output, *input) << path;
  }
}

}  // namespace

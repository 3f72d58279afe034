#include <gtest/gtest.h>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun ChangeLefts(const std::string& input) {
  return test::RunPass([](const char* s, const char* t) { return fHTMLCheckAndChange(s, t, 1, 2); },
                       input);
}

struct LeftCase {
  const char* name;
  std::string input;
  std::string expected;  // empty: unchanged
};

std::ostream& operator<<(std::ostream& out, const LeftCase& c) {
  return out << c.name;
}

class CheckAndChange : public testing::TestWithParam<LeftCase> {};

TEST_P(CheckAndChange, ChangesTheSecondLeft) {
  const LeftCase& c = GetParam();
  const test::PassRun run = ChangeLefts(c.input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected.empty() ? c.input : c.expected);
}

std::string Lefts(int count) {
  std::string style;
  for (int i = 1; i <= count; ++i) style += "left:" + std::to_string(i) + "pt;";
  return style;
}

INSTANTIATE_TEST_SUITE_P(
    All, CheckAndChange,
    testing::Values(
        LeftCase{"Two", "<div style='position:absolute;left:10pt;top:5pt;left:20pt'>x</div>",
                 "<div style='position:absolute;left:10pt;top:5pt;margin-left:20pt'>x</div>"},
        LeftCase{"Three", "<p style='left:1pt;left:2pt;left:3pt'>",
                 "<p style='left:1pt;margin-left:2pt;left:3pt'>"},
        LeftCase{
            "EachTag", "<p style='left:1;left:2'><b style='left:3'><i style='left:4; left:5'>",
            "<p style='left:1;margin-left:2'><b style='left:3'><i style='left:4; margin-left:5'>"},
        LeftCase{"One", "<p style='position:absolute;left:10pt'>", ""},
        LeftCase{"OtherNames", "<p style='left:1pt;margin-left:2pt;text-align:left'>", ""},
        LeftCase{"UpperCase", "<p style='LEFT:1pt;LEFT:2pt'>",
                 "<p style='LEFT:1pt;margin-left:2pt'>"},
        LeftCase{"LineBreakBefore", "<p style='left:1pt;\r\nleft:2pt'>",
                 "<p style='left:1pt;\r\nmargin-left:2pt'>"},
        // After a double quote the first name is not found, so the third is
        // the second one counted.
        LeftCase{"DoubleQuoted", "<p style=\"left:1pt;left:2pt;left:3pt\">",
                 "<p style=\"left:1pt;left:2pt;margin-left:3pt\">"},
        LeftCase{"DoubleQuotedTwo", "<p style=\"left:1pt;left:2pt\">", ""},
        LeftCase{"BlankBeforeColon", "<p style='left:1pt;left :2pt'>", ""},
        LeftCase{"BeforeTheStyle", "<p title='a left:1;left:2' style='top:0'>", ""},
        LeftCase{"MoreThanTen", "<p style='" + Lefts(12) + "'>",
                 "<p style='left:1pt;margin-left:2pt;" + Lefts(12).substr(18) + "'>"},
        LeftCase{"Head", "<head><meta style='left:1;left:2'></head><p style='left:1;left:2'>",
                 "<head><meta style='left:1;left:2'></head><p style='left:1;margin-left:2'>"},
        LeftCase{"Comment", "<!-- <p style='left:1;left:2'> --><p style='left:1;left:2'>",
                 "<!-- <p style='left:1;left:2'> --><p style='left:1;margin-left:2'>"},
        LeftCase{"TagNeverEnds", "<p style='left:1;left:2'", ""}, LeftCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<LeftCase>& info) { return info.param.name; });

TEST(CheckAndChange, ManyChangesGrowTheOutput) {
  // 7 bytes more per change, well past any fixed reserve.
  std::string input;
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    input += "<p style='left:1;left:2'>";
    expected += "<p style='left:1;margin-left:2'>";
  }
  const test::PassRun run = ChangeLefts(input);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected);
}

TEST(CheckAndChange, FailsWithoutASourceOrTarget) {
  test::TempDir dir;
  EXPECT_EQ(fHTMLCheckAndChange(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(), 0, 0),
            0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), "<p style='left:1;left:2'>");
  EXPECT_EQ(fHTMLCheckAndChange(dir.Path("s.htm").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(CheckAndChange, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = ChangeLefts(*input);
    EXPECT_EQ(run.result, 1) << path;
    ASSERT_GE(run.output.size(), input->size()) << path;
    EXPECT_EQ((run.output.size() - input->size()) % 7, 0u) << path;
  }
}

}  // namespace

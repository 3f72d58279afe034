// The command-line entries of the margin, span, paragraph and background
// passes: options reach the exports as they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace {

struct CommandCase {
  const char* name;
  std::string arguments;  // before SOURCE
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
  return out << c.name;
}

using test::RunCli;

class ShiftMoveCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(ShiftMoveCommands, RewriteInPlace) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  const CommandCase& c = GetParam();
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  test::WriteFile(source, c.input);
  EXPECT_EQ(RunCli(c.arguments + " '" + source + "'"), 0);
  EXPECT_EQ(test::ReadFile(source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, ShiftMoveCommands,
    testing::Values(
        CommandCase{"MarginAmountsAndFlags",
                    "change-margin-left --pt 5.4 --mm=-1 --px 2px --adjust-all --tables-only",
                    "<p style='margin-left:1mm'><table style='margin-left:1pt;left:1mm'>",
                    "<p style='margin-left:1mm'><table style='margin-left:6.4pt;left:0mm'>"},
        CommandCase{"MarginDefaults", "change-margin-left",
                    "<p style='margin-left:-1.50pt;left:2.0px'>",
                    "<p style='margin-left:-1.5pt;left:2px'>"},
        CommandCase{"Span", "span-style-move-and-cut",
                    "<p class=x><span style='color:red'>Hi</span></p>",
                    "<p class=x style='color:red'>Hi</p>"},
        CommandCase{"Runs", "move-style-add-div", "<p style='a:1'>1</p><p style='a:1'>2</p>",
                    "<div style='a:1'>\r\n<p>1</p><p>2</p>\r\n</div>"},
        CommandCase{"ImageOffsets", "p-style-change-div --left 1.5 --top=-2",
                    "<p style='a:1'><span>s</span><img src=x></p>",
                    "<p><div style='a:1'><span>s</span>"
                    "<img src=x style='margin-left:1.500000px;margin-top:-2.000000px'></div></p>"},
        CommandCase{"Colour", "change-body-background-color --color '#ff0000' --comment-color",
                    "<!--gotlnormalclr=\"#fff\"--><body>",
                    "<!--gotlnormalclr=\"#ff0000\"--><body style='background-color:#ff0000'>"},
        CommandCase{"ColourRemoved", "change-body-background-color --color red --remove",
                    "<body style='background-color:white'>", "<body style=''>"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(ShiftMoveCommands, ParagraphPassWithoutParagraphFails) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  test::WriteFile(dir.Path("s.htm"), "<div>x</div>");
  EXPECT_EQ(RunCli("move-style-add-div '" + dir.Path("s.htm") + "'"), 1);
  EXPECT_EQ(RunCli("p-style-change-div --left x '" + dir.Path("s.htm") + "'"), 1);
  EXPECT_EQ(test::ReadFile(dir.Path("s.htm")), "<div>x</div>");
}

}  // namespace

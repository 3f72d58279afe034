// The command-line entries of the layout passes: option names reach the
// exports as the right words.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace {

struct CommandCase {
  const char* name;
  std::string arguments;  // the command and its options, before the file
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
  return out << c.name;
}

using test::RunCli;

class LayoutCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(LayoutCommands, PassTheirOptions) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  const CommandCase& c = GetParam();
  test::TempDir dir;
  const std::string file = dir.Path("page.htm");
  test::WriteFile(file, c.input);
  EXPECT_EQ(RunCli(c.arguments + " " + file), 0);
  EXPECT_EQ(test::ReadFile(file), c.expected);
}

const std::string kGrid = "<p style='layout-grid-mode:both'>";
const std::string kMargins = "<p style='margin-top:-1pt;margin-left:-2pt'>";
const std::string kBody = "<body>x</body>";

std::string Wrapped(const std::string& division, const std::string& width) {
  return "<body>\r\n" + division + "\r\n\r\n<table border=0 width=\"" + width +
         "\"><tr><td>\r\nx\r\n</td></tr></table>\r\n</div>\r\n</body>";
}

INSTANTIATE_TEST_SUITE_P(
    All, LayoutCommands,
    testing::Values(
        CommandCase{"GridLine", "word-layout-grid --mode line", kGrid,
                    "<p style='layout-grid-mode:line'>"},
        CommandCase{"GridChar", "word-layout-grid --mode char", kGrid,
                    "<p style='layout-grid-mode:char'>"},
        CommandCase{"GridNone", "word-layout-grid --mode none", kGrid,
                    "<p style='layout-grid-mode:none'>"},
        CommandCase{"GridRemove", "word-layout-grid --mode remove", kGrid, "<p style=''>"},
        CommandCase{"GridDefaultRemoves", "word-layout-grid", kGrid, "<p style=''>"},
        CommandCase{"WrapCenterPercent",
                    "word-add-div-and-table --align center --percent --width 80", kBody,
                    Wrapped("<div align=center>", "80%")},
        CommandCase{"WrapRawFlags", "word-add-div-and-table --flags 0x14 --width 50", kBody,
                    Wrapped("<div align=right>", "50%")},
        CommandCase{"WrapAlignReplacesFlags", "word-add-div-and-table --flags 0x14 --align left",
                    kBody, Wrapped("<div align=left>", "600%")},
        CommandCase{"WrapDefaults", "word-add-div-and-table", kBody, Wrapped("<div>", "600")},
        CommandCase{"MarginTop", "word-change-margin --top", kMargins,
                    "<p style='margin-top:0;margin-left:-2pt'>"},
        CommandCase{"MarginLeftRaw", "word-change-margin --flags 2", kMargins,
                    "<p style='margin-top:-1pt;margin-left:0'>"},
        CommandCase{"MarginDefaultBoth", "word-change-margin", kMargins,
                    "<p style='margin-top:0;margin-left:0'>"},
        CommandCase{"IndentPairs", "check-text-indent-margin-left",
                    "<p style='margin-left:9pt;text-indent:-9pt'>x</p>", "<p style=''>x</p>"},
        CommandCase{"SecondLeft", "check-second-left", "<p style='left:1;left:2'>",
                    "<p style='left:1;margin-left:2'>"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(LayoutCommands, RejectUnknownNames) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  test::WriteFile(dir.Path("page.htm"), kGrid);
  EXPECT_EQ(RunCli("word-layout-grid --mode lines " + dir.Path("page.htm")), 1);
  EXPECT_EQ(RunCli("word-add-div-and-table --align middle " + dir.Path("page.htm")), 1);
  EXPECT_EQ(test::ReadFile(dir.Path("page.htm")), kGrid);
}

}  // namespace

// The style passes as the command line offers them: their named options reach
// the exports as the right words and texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support.h"

namespace {

int Cli(const std::string& arguments) {
  return test::RunCli(arguments);
}

struct CommandCase {
  const char* name;
  std::string arguments;  // the command and its options
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
  return out << c.name;
}

class StyleCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(StyleCommands, RunThePass) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  test::WriteFile(source, GetParam().input);
  EXPECT_EQ(Cli(GetParam().arguments + " " + source), 0);
  EXPECT_EQ(test::ReadFile(source), GetParam().expected);
}

const std::string kHead = "<head><style><!--\r\n@page x\r\n{}\r\n@font-face\r\n{}\r\n";
const std::string kTail = "--></style></head>";

INSTANTIATE_TEST_SUITE_P(
    All, StyleCommands,
    testing::Values(CommandCase{"UnknownClassFlags", "unknown-class-delete-css --page --font-face",
                                kHead + kTail, "<head><style><!--\r\n" + kTail},
                    CommandCase{"UnknownClassNumber", "unknown-class-delete-css --options 0x4",
                                kHead + kTail, "<head><style><!--\r\n@font-face\r\n{}\r\n" + kTail},
                    CommandCase{"ChangeClassName", "change-class-name",
                                "<head><style><!--\r\n.ab\r\n{}\r\n" + kTail + "<p class=ab>",
                                "<head><style><!--\r\n.a001\r\n{}\r\n" + kTail + "<p class=a001>"},
                    CommandCase{"DeleteProperty", "delete-style-property --property color",
                                "<p style='color:red;x:y'>", "<p style='x:y'>"},
                    CommandCase{
                        "Shorthand", "style-property-one-adjust --property padding",
                        "<p style='padding-top:0;padding-right:0;padding-bottom:0;padding-left:0'>",
                        "<p style='padding:0;'>"},
                    CommandCase{"GridUnitsPixels", "gd-change-pt --mode pixels",
                                "<head><style><!--\r\n.a\r\n{font-size:10pt}\r\n" + kTail +
                                    "<p class=a style='margin-left:2gd;margin-top:1pt'>",
                                "<head><style><!--\r\n.a\r\n{font-size:10pt}\r\n" + kTail +
                                    "<p class=a style='margin-left:20px;margin-top:1px'>"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace

// The command line, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct Ran {
  int status;
  std::string out;  // stdout and stderr
};

Ran Cli(const std::string& arguments) {
  Ran ran{-1, ""};
  ran.status = test::RunCli(arguments, &ran.out);
  return ran;
}

TEST(Cli, HelpListsEveryPass) {
  const Ran ran = Cli("--help");
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.out.find("cut-tag-crlf"), std::string::npos);
  EXPECT_NE(ran.out.find("href-fragments"), std::string::npos);
  const Ran pass = Cli("href-fragments --help");
  EXPECT_EQ(pass.status, 0);
  EXPECT_NE(pass.out.find("--options"), std::string::npos);
}

TEST(Cli, RunsAPassInPlaceAndIntoATarget) {
  test::TempDir dir;
  const std::string s = dir.Path("s.htm");
  test::WriteFile(s, "<p\r\n class=a>");
  EXPECT_EQ(Cli("cut-tag-crlf " + s + " " + dir.Path("t.htm")).status, 0);
  EXPECT_EQ(test::ReadFile(dir.Path("t.htm")), "<p class=a>");
  EXPECT_EQ(Cli("cut-tag-crlf " + s).status, 0);
  EXPECT_EQ(test::ReadFile(s), "<p class=a>");

  test::WriteFile(s, "<a href=\"x%23y\">");
  EXPECT_EQ(Cli("href-fragments --options 0 " + s).status, 0);
  EXPECT_EQ(test::ReadFile(s), "<a href=\"x%23y\">");
  EXPECT_EQ(Cli("href-fragments --options=0x1 " + s).status, 0);
  EXPECT_EQ(test::ReadFile(s), "<a href=\"x#y\">");
}

TEST(Cli, ErrorsAreOneLineAndExitOne) {
  test::TempDir dir;
  test::WriteFile(dir.Path("s.htm"), "x");
  const std::vector<std::string> cases = {"no-such-pass x",
                                          "cut-tag-crlf " + dir.Path("missing.htm"),
                                          "cut-tag-crlf",
                                          "href-fragments --options abc " + dir.Path("s.htm"),
                                          "href-fragments --bogus " + dir.Path("s.htm"),
                                          "cut-tag-crlf " + dir.Path("s.htm") + " " + dir.path()};
  for (const std::string& arguments : cases) {
    const Ran ran = Cli(arguments);
    EXPECT_EQ(ran.status, 1) << arguments;
    EXPECT_EQ(ran.out.rfind("webprep: ", 0), 0u) << ran.out;
    EXPECT_EQ(ran.out.find('\n'), ran.out.size() - 1) << ran.out;
  }
}

}  // namespace

// The command-line entries of the Office clean-up and empty-row passes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace {

struct Ran {
  int status;
  std::string out;  // stdout and stderr
};

Ran Cli(const std::string& arguments) {
  const std::string command = std::string(WEBPREP_CLI) + " " + arguments + " 2>&1";
  Ran ran{-1, ""};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return ran;
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) ran.out.append(chunk, got);
  const int status = ::pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

TEST(OfficeCli, DetectPrintsTheApplication) {
  test::TempDir dir;
  const std::string path = dir.Path("a.htm");
  const char* cases[][2] = {{"<meta name=Generator content=\"Microsoft Word 15\">", "word\n"},
                            {"<meta name=Generator content=Excel>", "excel\n"},
                            {"<meta name=Generator content=PowerPoint>", "powerpoint\n"},
                            {"<p>x</p>", "none\n"}};
  for (const auto& c : cases) {
    test::WriteFile(path, c[0]);
    const Ran ran = Cli("detect " + path);
    EXPECT_EQ(ran.status, 0) << c[0];
    EXPECT_EQ(ran.out, c[1]);
  }
  EXPECT_EQ(Cli("detect " + dir.Path("missing.htm")).status, 1);
}

TEST(OfficeCli, NamedFlagsSetTheSameBitsAsRawWords) {
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  const std::string input =
      "<html xmlns:o=\"u\">\r\n<!--[if gte mso 9]><xml><o:x/></xml><![endif]-->\r\n"
      "<!--[if !mso]><p>fallback</p><![endif]-->\r\n"
      "<p lang=EN-US style='mso-x:y'><span style='mso-a:b;mso-c:d'>a<o:p></o:p></span></p>\r\n"
      "<table><tr><td>x</td></tr><tr><td></td></tr></table>";
  test::WriteFile(source, input);
  const std::string named = dir.Path("named.htm");
  const std::string raw = dir.Path("raw.htm");
  const Ran by_name =
      Cli("delete-office-tag --lang --conditional-comments --mso-declarations --namespace-markup "
          "--namespaces o,w --delete-conditions mso,vml --empty-style-spans --trailing-rows " +
          source + " " + named);
  ASSERT_EQ(by_name.status, 0) << by_name.out;
  ASSERT_EQ(Cli("delete-office-tag --markup 0x1c2 --extra 3 --namespaces 3 "
                "--delete-conditions 3 " +
                source + " " + raw)
                .status,
            0);
  EXPECT_EQ(test::ReadFile(named), test::ReadFile(raw));
  EXPECT_EQ(test::ReadFile(named),
            "<html>\r\n<p>fallback</p><p>a</p>\r\n"
            "<table><tr><td>x</td></tr></table>");
  const Ran bad = Cli("delete-office-tag --namespaces q " + source);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("one of o, w, x, v, p"), std::string::npos) << bad.out;
}

TEST(OfficeCli, ReferencesAndRows) {
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  test::WriteFile(source, "&lt;&copy;&nbsp;&nbsp;&nbsp;");
  ASSERT_EQ(Cli("change-code-large-string --references lt,copy,nbsp-runs " + source).status, 0);
  EXPECT_EQ(test::ReadFile(source), "\x81\x83(C)&nbsp; &nbsp;");
  test::WriteFile(source, "&gt;");
  ASSERT_EQ(Cli("change-code-large-string --options 0x20 " + source).status, 0);
  EXPECT_EQ(test::ReadFile(source), "\x81\x84");

  test::WriteFile(source, "<table><tr><td>x</td></tr><tr><td></td></tr></table>");
  ASSERT_EQ(Cli("delete-space-row " + source).status, 0);
  EXPECT_EQ(test::ReadFile(source), "<table><tr><td>x</td></tr></table>");
}

TEST(OfficeCli, HelpNamesTheFlags) {
  const Ran ran = Cli("delete-office-tag --help");
  EXPECT_EQ(ran.status, 0);
  for (const char* flag :
       {"--markup", "--at-rules", "--lang", "--empty-inline", "--vml-fallback", "--named-meta",
        "--style-rules", "--conditional-comments", "--mso-declarations", "--namespace-markup",
        "--extra", "--empty-style-spans", "--trailing-rows", "--namespaces", "--delete-conditions"})
    EXPECT_NE(ran.out.find(flag), std::string::npos) << flag;
}

}  // namespace

// webprep publish and recipes, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string kWord =
    "<html><head><meta name=Generator content=\"Microsoft Word 11\">\r\n</head>\r\n"
    "<body><p class=MsoNormal\r\n style='mso-x:1'>Hello<o:p></o:p></p></body></html>\r\n";
const std::string kPlain = "<html><body><p>not from Office</p></body></html>";

struct Site {
  test::TempDir dir;
  Site() {
    fs::create_directories(dir.Path("in/sub"));
    fs::create_directories(dir.Path("in/report_files"));
    test::WriteFile(dir.Path("in/report.htm"), kWord);
    test::WriteFile(dir.Path("in/report_files/image001.png"), "PNG");
    test::WriteFile(dir.Path("in/sub/other.HTML"), kWord);
    test::WriteFile(dir.Path("in/plain.htm"), kPlain);
  }
  std::string In(const std::string& name) const { return dir.Path("in/" + name); }
  std::string Out(const std::string& name) const { return dir.Path("out/" + name); }
};

TEST(Publish, DetectsTheGeneratorAndLeavesTheSourcesAlone) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  Site site;
  std::string said;
  EXPECT_EQ(test::RunCli("publish -o " + site.Out("") + " " + site.In(""), &said), 0) << said;
  const auto page = test::ReadFile(site.Out("report.htm"));
  ASSERT_TRUE(page) << said;
  EXPECT_EQ(page->find("o:p"), std::string::npos);
  EXPECT_EQ(page->find("mso-"), std::string::npos);
  EXPECT_NE(page->find("Hello"), std::string::npos);
  EXPECT_TRUE(test::Exists(site.Out("sub/other.HTML")));
  EXPECT_EQ(test::ReadFile(site.Out("report_files/image001.png")), "PNG");
  // A page that no Office application wrote is reported and not published.
  EXPECT_FALSE(test::Exists(site.Out("plain.htm")));
  EXPECT_NE(said.find("plain.htm: not written by Word, Excel or PowerPoint"), std::string::npos);
  EXPECT_NE(said.find("published 2, skipped 1, failed 0"), std::string::npos) << said;
  EXPECT_EQ(test::ReadFile(site.In("report.htm")), kWord);
}

TEST(Publish, InPlaceReplacesOnlyWhenTheWholeRecipeSucceeded) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  Site site;
  test::WriteFile(site.dir.Path("good.recipe"), "# a comment\n\ncut-tag-crlf\n");
  EXPECT_EQ(test::RunCli("publish --recipe " + site.dir.Path("good.recipe") + " --in-place " +
                         site.In("report.htm")),
            0);
  EXPECT_EQ(test::ReadFile(site.In("report.htm"))->find("\r\n style"), std::string::npos);

  // The second step refuses its mode: the page stays as it was.
  test::WriteFile(site.In("plain.htm"), kWord);
  test::WriteFile(site.dir.Path("bad.recipe"),
                  "cut-tag-crlf\ncss-separation --sheet x.css --mode 9\n");
  std::string said;
  EXPECT_EQ(test::RunCli("publish --recipe " + site.dir.Path("bad.recipe") + " --in-place " +
                             site.In("plain.htm"),
                         &said),
            1);
  EXPECT_EQ(test::ReadFile(site.In("plain.htm")), kWord);
  EXPECT_NE(said.find("'css-separation --sheet x.css --mode 9' failed"), std::string::npos) << said;
  for (const auto& entry : fs::directory_iterator(site.In("")))
    EXPECT_EQ(entry.path().filename().string().find(".webprep-"), std::string::npos);
}

TEST(Publish, ParallelRunsGiveTheSameOutput) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  Site site;
  for (int i = 0; i < 12; ++i) test::WriteFile(site.In("page" + std::to_string(i) + ".htm"), kWord);
  ASSERT_EQ(test::RunCli("publish -j 4 -o " + site.Out("a") + " " + site.In("")), 0);
  ASSERT_EQ(test::RunCli("publish -j 1 -o " + site.Out("b") + " " + site.In("")), 0);
  for (int i = 0; i < 12; ++i) {
    const std::string name = "/page" + std::to_string(i) + ".htm";
    EXPECT_EQ(test::ReadFile(site.Out("a") + name), test::ReadFile(site.Out("b") + name));
  }
}

TEST(Recipes, BuiltInsParseAndBadLinesAreNamed) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  std::string listed;
  ASSERT_EQ(test::RunCli("recipe list", &listed), 0);
  EXPECT_EQ(listed, "word\nexcel\npowerpoint\n");
  for (const char* name : {"word", "excel", "powerpoint"}) {
    std::string text;
    ASSERT_EQ(test::RunCli(std::string("recipe show ") + name, &text), 0);
    // A shown recipe can be saved and used as a file.
    test::WriteFile(dir.Path(name), text);
    test::WriteFile(dir.Path("page.htm"), kWord);
    EXPECT_EQ(test::RunCli("publish --recipe " + dir.Path(name) + " -o " + dir.Path("out") + " " +
                           dir.Path("page.htm")),
              0)
        << name;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"no-such-pass\n", "bad.recipe:1: unknown pass 'no-such-pass'"},
      {"cut-tag-crlf\ndelete-office-tag --bogus\n",
       "bad.recipe:2: delete-office-tag: unknown option --bogus"},
      {"cut-tag-crlf x.htm\n", "bad.recipe:1: a recipe line names no files"},
      {"split --ext htm\n", "bad.recipe:1: split does not rewrite one document"},
  };
  for (const auto& [text, message] : bad) {
    test::WriteFile(dir.Path("bad.recipe"), text);
    std::string said;
    EXPECT_EQ(test::RunCli(
                  "publish --recipe " + dir.Path("bad.recipe") + " " + dir.Path("page.htm"), &said),
              1);
    EXPECT_NE(said.find(message), std::string::npos) << said;
  }
}

}  // namespace

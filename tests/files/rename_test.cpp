#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

TEST(RenameFile, MovesTheFile) {
  test::TempDir dir;
  test::WriteFile(dir.Path("old.htm"), "content");
  ASSERT_TRUE(std::filesystem::create_directory(dir.Path("sub")));
  EXPECT_EQ(fRenameFile(dir.Path("old.htm").c_str(), dir.Path("new.htm").c_str()), 0);
  EXPECT_FALSE(test::Exists(dir.Path("old.htm")));
  EXPECT_EQ(test::ReadFile(dir.Path("new.htm")), "content");
  // Into another folder.
  EXPECT_EQ(fRenameFile(dir.Path("new.htm").c_str(), dir.Path("sub/moved.htm").c_str()), 0);
  EXPECT_FALSE(test::Exists(dir.Path("new.htm")));
  EXPECT_EQ(test::ReadFile(dir.Path("sub/moved.htm")), "content");
}

TEST(RenameFile, NeverReplacesAndFailsWithMinusOne) {
  test::TempDir dir;
  test::WriteFile(dir.Path("a"), "first");
  test::WriteFile(dir.Path("b"), "second");
  EXPECT_EQ(fRenameFile(dir.Path("a").c_str(), dir.Path("b").c_str()), -1);
  EXPECT_EQ(test::ReadFile(dir.Path("a")), "first");
  EXPECT_EQ(test::ReadFile(dir.Path("b")), "second");
  EXPECT_EQ(fRenameFile(dir.Path("missing").c_str(), dir.Path("c").c_str()), -1);
  EXPECT_EQ(fRenameFile(dir.Path("a").c_str(), dir.Path("no/such/folder/c").c_str()), -1);
  EXPECT_EQ(fRenameFile(nullptr, dir.Path("c").c_str()), -1);
  EXPECT_EQ(test::ReadFile(dir.Path("a")), "first");
}

TEST(RenameFile, CommandLineReadsZeroAsSuccess) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  using test::RunCli;
  test::TempDir dir;
  test::WriteFile(dir.Path("a"), "x");
  test::WriteFile(dir.Path("b"), "y");
  EXPECT_EQ(RunCli("rename-file " + dir.Path("a") + " " + dir.Path("b")), 1);
  EXPECT_EQ(RunCli("rename-file " + dir.Path("a") + " " + dir.Path("c")), 0);
  EXPECT_EQ(test::ReadFile(dir.Path("c")), "x");
}

}  // namespace

// The read, transform, write cycle, shown through the simplest pass.
#include "frame/pass_frame.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"
#include "webprep.h"

namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kBroken = "<p\r\n  class=a>x</p>";
const std::string kJoined = "<p class=a>x</p>";

TEST(PassFrame, EmptySourceGivesEmptyTargetAndOne) {
  TempDir dir;
  WriteFile(dir.Path("s.htm"), "");
  EXPECT_EQ(fHTMLCutTagInCrLf(dir.Path("s.htm").c_str(), dir.Path("t.htm").c_str(), 0, 0), 1);
  EXPECT_EQ(ReadFile(dir.Path("t.htm")), "");
}

TEST(PassFrame, RewritesInPlaceAndCutsALongerTarget) {
  TempDir dir;
  const std::string s = dir.Path("s.htm");
  WriteFile(s, kBroken);
  EXPECT_EQ(fHTMLCutTagInCrLf(s.c_str(), s.c_str(), 0, 0), 1);
  EXPECT_EQ(ReadFile(s), kJoined);

  WriteFile(s, kBroken);
  const std::string t = dir.Path("t.htm");
  WriteFile(t, std::string(1000, 'z'));
  EXPECT_EQ(fHTMLCutTagInCrLf(s.c_str(), t.c_str(), 0, 0), 1);
  EXPECT_EQ(ReadFile(t), kJoined);
  EXPECT_EQ(ReadFile(s), kBroken);
}

TEST(PassFrame, UnusableSourceGivesZeroAndLeavesTheTarget) {
  TempDir dir;
  const std::string t = dir.Path("t.htm");
  WriteFile(t, "old");
  const std::string read_only = dir.Path("ro.htm");
  WriteFile(read_only, kBroken);
  test::MakeReadOnly(read_only);
  std::filesystem::create_directory(dir.Path("folder"));
  for (const std::string& source : {dir.Path("missing.htm"), read_only, dir.Path("folder")}) {
    EXPECT_EQ(fHTMLCutTagInCrLf(source.c_str(), t.c_str(), 0, 0), 0) << source;
    EXPECT_EQ(ReadFile(t), "old") << source;
  }
  EXPECT_EQ(fHTMLCutTagInCrLf(nullptr, t.c_str(), 0, 0), 0);
}

TEST(PassFrame, UnwritableTargetGivesZeroAndLeavesTheSource) {
  TempDir dir;
  const std::string s = dir.Path("s.htm");
  WriteFile(s, kBroken);
  std::filesystem::create_directory(dir.Path("folder"));
  EXPECT_EQ(fHTMLCutTagInCrLf(s.c_str(), dir.Path("folder").c_str(), 0, 0), 0);
  EXPECT_EQ(fHTMLCutTagInCrLf(s.c_str(), dir.Path("no/such/dir.htm").c_str(), 0, 0), 0);
  EXPECT_EQ(ReadFile(s), kBroken);
}

#ifndef _WIN32
TEST(PassFrame, FailedWriteIsReportedAsZero) {
  // /dev/full accepts the open but fails every write; it is not a regular
  // file, so the open is refused first. Both ways nothing counts as written.
  TempDir dir;
  const std::string s = dir.Path("s.htm");
  WriteFile(s, kBroken);
  EXPECT_EQ(fHTMLCutTagInCrLf(s.c_str(), "/dev/full", 0, 0), 0);
}
#endif

TEST(PassFrame, ReadSourceAddsTheZeroTail) {
  TempDir dir;
  WriteFile(dir.Path("s.htm"), "ab");
  wp::Document doc;
  ASSERT_TRUE(wp::ReadSource(dir.Path("s.htm").c_str(), doc));
  ASSERT_EQ(doc.n, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(doc.data()), 4), std::string("ab\0\0", 4));
  // A query opens read-only and may read a read-only file.
  test::MakeReadOnly(dir.Path("s.htm"));
  EXPECT_FALSE(wp::ReadSource(dir.Path("s.htm").c_str(), doc));
  EXPECT_TRUE(wp::ReadSource(dir.Path("s.htm").c_str(), doc, wp::OpenMode::kExistingReadOnly));
}

TEST(PassFrame, GuardTurnsExceptionsIntoTheFailureResult) {
  EXPECT_EQ(wp::GuardPass([]() -> int { throw std::bad_alloc(); }), 0);
  EXPECT_EQ(wp::GuardPass([]() -> int { throw 1; }, -1), -1);
  EXPECT_EQ(wp::GuardPass([] { return 7; }), 7);
}

}  // namespace

#include "frame/cut_list.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/work_file.h"
#include "support.h"

namespace {

std::string Compact(const std::string& text, const std::string& marks) {
  std::string out(text.size() + 2, 'x');
  const auto* m = reinterpret_cast<const std::uint8_t*>(marks.data());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint32_t count = wp::CompactMarked(m, s, reinterpret_cast<std::uint8_t*>(out.data()),
                                                static_cast<std::uint32_t>(text.size()));
  EXPECT_EQ(out[count], '\0');
  EXPECT_EQ(out[count + 1], '\0');
  return out.substr(0, count);
}

TEST(CompactMarked, KeepsSpaceMarkedBytesAndEndsWithTwoZeros) {
  EXPECT_EQ(Compact("abcdef", "      "), "abcdef");
  EXPECT_EQ(Compact("abcdef", " 1 1  "), "acef");
  EXPECT_EQ(Compact("abcdef", "111111"), "");
  EXPECT_EQ(Compact("abcdef", "2x 9 a"), "ce");  // any other code drops
  EXPECT_EQ(Compact("", ""), "");
}

TEST(MarkCutRanges, MarksInclusiveRangesAndSkipsEmptyOnes) {
  wp::Buffer marks(8);
  wp::FillMarks(marks, 8);
  wp::CutList cuts;
  cuts.Add(1, 2);
  cuts.Add(5, 4);      // first > last: covers nothing
  cuts.Add(6, 100);    // clipped to the buffer
  cuts[0].flag = '3';  // a pass's own flag is not read
  wp::MarkCutRanges(cuts, marks);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(marks.data()), 8), " 11   11");
}

TEST(WorkFile, LoadsWithGrowthRoomAndFailsOnMissingFile) {
  test::TempDir dir;
  wp::WorkFile work;
  EXPECT_EQ(wp::LoadWorkFile(dir.Path("missing.htm").c_str(), 10, work), -1);
  wp::FreeWorkFile(work);
  wp::FreeWorkFile(work);  // twice does nothing

  test::WriteFile(dir.Path("a.htm"), "abc");
  EXPECT_EQ(wp::LoadWorkFile(dir.Path("a.htm").c_str(), 10, work), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(work.text.data()), 5), std::string("abc\0\0", 5));
  EXPECT_EQ(work.output.capacity(), 15u);
  wp::FreeWorkFile(work);
  EXPECT_EQ(work.text.n, 0u);
}

}  // namespace

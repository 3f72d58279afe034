#include "frame/cut_union.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(MarkCutUnion, GivesTheMarksOfMarkCutRangesForAnyOverlap) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    constexpr std::uint32_t kLength = 64;
    wp::CutList cuts;
    const int count = static_cast<int>(random() % 8);
    for (int k = 0; k < count; ++k) {
      const std::uint32_t first = random() % (kLength + 8);
      cuts.Add(first, first + random() % 20 - 4);  // some empty, some past the end
    }
    wp::Buffer expected(kLength);
    wp::Buffer marks(kLength);
    wp::FillMarks(expected, kLength);
    wp::FillMarks(marks, kLength);
    wp::MarkCutRanges(cuts, expected);
    wp::MarkCutUnion(cuts, marks, kLength);
    ASSERT_EQ(std::string(marks.data(), marks.data() + kLength),
              std::string(expected.data(), expected.data() + kLength));
  }
}

TEST(MarkCutUnion, StopsAtTheLengthGiven) {
  wp::Buffer marks(8);
  wp::FillMarks(marks, 8);
  wp::CutList cuts;
  cuts.Add(2, 7);
  wp::MarkCutUnion(cuts, marks, 5);
  EXPECT_EQ(std::string(marks.data(), marks.data() + 8), "  111   ");
}

}  // namespace

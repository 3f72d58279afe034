// ResolveMarks leaves the marks that painting each write over a mark buffer
// in turn leaves, however the writes overlap, nest or repeat.
#include "layout/mark_writes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(MarkWrites, ResolveMatchesPaintingInTurn) {
  std::mt19937 random(3);
  const std::string codes = "1123B";
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t length = 1 + random() % 40;
    std::vector<wp::MarkWrite> writes;
    const int count = static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      const std::uint32_t first = random() % length;
      const std::uint32_t last = std::min<std::uint32_t>(first + random() % 6, length - 1);
      writes.push_back({first, random() % 3 == 0 ? first : last,
                        static_cast<std::uint8_t>(codes[random() % codes.size()])});
    }
    std::string painted(length, ' ');
    for (const wp::MarkWrite& w : writes)
      for (std::uint32_t i = w.first; i <= w.last; ++i) painted[i] = static_cast<char>(w.mark);

    std::string resolved(length, ' ');
    std::uint32_t previous_end = 0;
    for (const wp::MarkedStretch& s : wp::ResolveMarks(writes)) {
      ASSERT_LE(s.first, s.last);
      ASSERT_GE(s.first, previous_end);  // in order, not overlapping
      previous_end = s.last + 1;
      for (std::uint32_t i = s.first; i <= s.last; ++i) resolved[i] = static_cast<char>(s.mark);
    }
    ASSERT_EQ(resolved, painted);
  }
}

}  // namespace

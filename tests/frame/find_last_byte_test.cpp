// FindLastByte finds what a walk back from the end finds, at every distance
// from the ends of the range and of sixteen-byte blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "frame/byte_search.h"

namespace {

std::uint32_t WalkBack(const std::string& text, std::uint32_t from, std::uint32_t end, char byte) {
  if (end > text.size()) end = static_cast<std::uint32_t>(text.size());
  for (std::uint32_t i = end; i > from; --i)
    if (text[i - 1] == byte) return i - 1;
  return end;
}

TEST(FindLastByte, FindsWhatAWalkBackFinds) {
  std::mt19937 random(20261230);
  for (int round = 0; round < 20000; ++round) {
    const std::uint32_t size = random() % 80;
    std::string text;
    for (std::uint32_t i = 0; i < size; ++i) text += random() % 9 == 0 ? '<' : 'x';
    const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(text.data()), size};
    const std::uint32_t from = random() % (size + 3);
    const std::uint32_t end = random() % (size + 3);
    ASSERT_EQ(wp::FindLastByte(view, from, end, '<'), WalkBack(text, from, end, '<'))
        << text << " " << from << " " << end;
  }
}

}  // namespace

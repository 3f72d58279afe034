// The block searches against plain byte loops, at every start and end around
// the sixteen-byte blocks and across the 255-block runs of the counter.
#include "images/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(ByteSearch, AgreesWithPlainLoops) {
  std::mt19937 random(5);
  for (const std::uint32_t size : {0u, 1u, 15u, 16u, 17u, 33u, 100u, 4080u, 4096u, 9000u}) {
    std::vector<std::uint8_t> bytes(size);
    // Few distinct bytes, so that hits are close together and far apart.
    for (std::uint8_t& b : bytes) b = "ab<>-"[random() % 7 == 0 ? 2 + random() % 3 : random() % 2];
    const wp::ByteView text{bytes.data(), size};
    std::uint64_t expected_count = 0;
    for (const std::uint8_t b : bytes) expected_count += b == '<';
    EXPECT_EQ(wp::search::Count(text, '<'), expected_count) << size;
    for (std::uint32_t from = 0; from <= size && from < 40; ++from) {
      for (std::uint32_t end = from; end <= size; end += 1 + end / 8) {
        std::uint32_t expected = end;
        for (std::uint32_t i = from; i < end; ++i)
          if (bytes[i] == '<') {
            expected = i;
            break;
          }
        ASSERT_EQ(wp::search::FindBefore(text, from, end, '<'), expected) << size << " " << from;
      }
      std::uint32_t either = size;
      for (std::uint32_t i = from; i < size; ++i)
        if (bytes[i] == '<' || bytes[i] == '>') {
          either = i;
          break;
        }
      ASSERT_EQ(wp::search::FindEither(text, from, '<', '>'), either) << size << " " << from;
    }
  }
}

}  // namespace

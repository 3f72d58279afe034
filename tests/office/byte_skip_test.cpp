// ByteSet::Next finds the same stop as a byte-by-byte search, from every
// start, near both ends and across the sixteen-byte steps.
#include "office/byte_skip.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::uint32_t Naive(const std::vector<std::uint8_t>& data, std::uint32_t from, std::uint32_t size,
                    const std::vector<std::uint8_t>& set) {
  for (std::uint32_t i = from; i < size; ++i)
    for (std::uint8_t b : set)
      if (data[i] == b) return i;
  return size;
}

// Sparse stops, so that whole sixteen-byte steps hold none.
template <class Stops>
void ExpectSameStops(const Stops& stops, const std::vector<std::uint8_t>& set, unsigned seed) {
  std::mt19937 random(seed);
  const std::uint8_t alphabet[] = {'<', '>', ']', '\r', '\n', ' ', '"', 'm', 'a', 0, 0xFF};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> data(random() % 70);
    for (auto& b : data) b = random() % 8 == 0 ? alphabet[random() % 11] : 'x';
    const auto size = static_cast<std::uint32_t>(data.size());
    for (std::uint32_t from = 0; from <= size + 1; ++from)
      ASSERT_EQ(stops.Next(data.data(), from, size), Naive(data, from, size, set))
          << "round " << round << " from " << from;
  }
}

TEST(ByteSet, NextMatchesAByteByByteSearch) {
  ExpectSameStops(wp::ByteSet{'<'}, {'<'}, 1);
  ExpectSameStops(wp::ByteSet{'<', '>'}, {'<', '>'}, 2);
  ExpectSameStops(wp::ByteSet{'<', ']', '>'}, {'<', ']', '>'}, 3);
  ExpectSameStops(wp::ByteSet{'<', '>', '\r', ' ', '\n', '"', 'm', '\0'},
                  {'<', '>', '\r', ' ', '\n', '"', 'm', 0}, 4);
}

TEST(ByteSet, HasOnlyItsBytes) {
  const wp::ByteSet stops{'<', '&'};
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(stops.Has(static_cast<std::uint8_t>(b)), b == '<' || b == '&');
}

}  // namespace

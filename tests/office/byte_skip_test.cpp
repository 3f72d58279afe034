// ByteSet::Next and CopyToNext find the same stop as a byte-by-byte search,
// from every start, near both ends and across the sixteen-byte steps.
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
    for (std::uint32_t from = 0; from <= size + 1; ++from) {
      const std::uint32_t stop = Naive(data, from, size, set);
      ASSERT_EQ(stops.Next(data.data(), from, size), stop) << "round " << round << " from " << from;
      // The copy gives the same stop and the bytes before it, written after
      // what `out` already holds, within the room it promises.
      if (from > size) continue;
      const std::uint32_t held = from / 2;
      std::vector<std::uint8_t> out(size, 0xAA);
      std::uint32_t length = held;
      ASSERT_EQ(stops.CopyToNext(data.data(), from, size, out.data(), length), stop);
      ASSERT_EQ(length, held + (stop - from));
      for (std::uint32_t k = 0; k < held; ++k) ASSERT_EQ(out[k], 0xAA);
      for (std::uint32_t k = from; k < stop; ++k) ASSERT_EQ(out[held + k - from], data[k]);
    }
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

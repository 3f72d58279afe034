// The block searches against plain byte loops, from every start and to every
// end around the sixteen-byte blocks, and across the 255-block runs of the
// counter.
#include "frame/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::uint32_t Naive(const std::vector<std::uint8_t>& data, std::uint32_t from, std::uint32_t end,
                    const std::vector<std::uint8_t>& set) {
  for (std::uint32_t i = from; i < end; ++i)
    for (std::uint8_t b : set)
      if (data[i] == b) return i;
  return end;
}

TEST(ByteSearch, FindByteAndCountByteAgreeWithAPlainLoop) {
  std::mt19937 random(5);
  for (const std::uint32_t size : {0u, 1u, 15u, 16u, 17u, 33u, 100u, 4080u, 4096u, 9000u}) {
    std::vector<std::uint8_t> bytes(size);
    // Few distinct bytes, so that hits are close together and far apart.
    for (std::uint8_t& b : bytes) b = "ab<>-"[random() % 7 == 0 ? 2 + random() % 3 : random() % 2];
    const wp::ByteView text{bytes.data(), size};
    std::uint64_t expected_count = 0;
    for (const std::uint8_t b : bytes) expected_count += b == '<';
    EXPECT_EQ(wp::CountByte(text, '<'), expected_count) << size;
    for (std::uint32_t from = 0; from <= size + 1 && from < 40; ++from) {
      const std::uint32_t start = from < size ? from : size;
      ASSERT_EQ(wp::FindByte(text, from, '<'), Naive(bytes, start, size, {'<'}))
          << size << " " << from;
      // An end past the view stops at the view's end.
      for (std::uint32_t end = from; end <= size + 2; end += 1 + end / 8) {
        const std::uint32_t last = end < size ? end : size;
        ASSERT_EQ(wp::FindByte(text, from, end, '<'),
                  Naive(bytes, start < last ? start : last, last, {'<'}))
            << size << " " << from << " " << end;
      }
    }
  }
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

TEST(ByteSearch, ByteSetStopsWhereAByteByByteSearchStops) {
  ExpectSameStops(wp::ByteSet{'<'}, {'<'}, 1);
  ExpectSameStops(wp::ByteSet{'<', '>'}, {'<', '>'}, 2);
  ExpectSameStops(wp::ByteSet{'<', ']', '>'}, {'<', ']', '>'}, 3);
  ExpectSameStops(wp::ByteSet{'<', '>', '\r', ' ', '\n', '"', 'm', '\0'},
                  {'<', '>', '\r', ' ', '\n', '"', 'm', 0}, 4);
  ExpectSameStops(wp::ByteSet{'<', '>', '-', '"', '\'', ' ', '\t', '\r', '\n'},
                  {'<', '>', '-', '"', '\'', ' ', '\t', '\r', '\n'}, 5);
  ExpectSameStops(wp::ByteSet{'<', '>', ']', '\r', '\n', ' ', '"', 'm', 'a', '\0', '\xFF', 'x'},
                  {'<', '>', ']', '\r', '\n', ' ', '"', 'm', 'a', 0, 0xFF, 'x'}, 6);
}

TEST(ByteSearch, ByteSetHasOnlyItsBytes) {
  const wp::ByteSet stops{'<', '&', '\xFF'};
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(stops.Has(static_cast<std::uint8_t>(b)), b == '<' || b == '&' || b == 0xFF);
}

TEST(ByteSearch, FindBeforeLetterAgreesWithAPlainLoop) {
  std::mt19937 random(9);
  const std::uint8_t alphabet[] = {'<', 'i', 'I', 'x', 0x49 | 0x80, 0x09, '<'};
  for (std::uint32_t size = 0; size < 90; ++size) {
    std::vector<std::uint8_t> data(size + 1, 'i');  // a byte past the end must not count
    for (std::uint32_t k = 0; k < size; ++k) data[k] = alphabet[random() % 7];
    const wp::ByteView text{data.data(), size};
    for (std::uint32_t from = 0; from <= size + 1; ++from) {
      std::uint32_t expected = size;
      for (std::uint32_t k = from; k + 1 < size; ++k) {
        if (data[k] == '<' && (data[k + 1] == 'i' || data[k + 1] == 'I')) {
          expected = k;
          break;
        }
      }
      ASSERT_EQ(wp::FindBeforeLetter(text, from, '<', 'i'), expected) << size << " " << from;
    }
  }
}

TEST(ByteSearch, ByteMasksHaveABitForEachMatchingByteOfTheBlock) {
  // Every block of texts that end at any offset of a block, the last one
  // read from its zero-filled copy: no bit may stand past the end.
  std::mt19937 random(7);
  const std::uint8_t alphabet[] = {'<', '>', 'a', 'A', 'z', 'Z', 0, 0xFF, 0x80, ';', 0xE1};
  for (std::uint32_t size = 0; size < 200; ++size) {
    std::vector<std::uint8_t> data(size + 64, 'A');  // bytes past the end must not count
    for (std::uint32_t k = 0; k < size; ++k) data[k] = alphabet[random() % 11];
    const wp::ByteView text{data.data(), size};
    for (std::uint64_t base = 0; base < size; base += 64) {
      const wp::ByteMasks64 block(text, base);
      std::uint64_t less = 0, greater = 0, both = 0, folded = 0, high = 0, zs = 0;
      std::uint64_t controls = 0;
      for (std::uint64_t k = 0; k < 64 && base + k < size; ++k) {
        const std::uint8_t b = data[base + k];
        less |= std::uint64_t{b == '<'} << k;
        greater |= std::uint64_t{b == '>'} << k;
        both |= std::uint64_t{b == '<' || b == '>'} << k;
        folded |= std::uint64_t{b == 'a' || b == 'A'} << k;
        high |= std::uint64_t{b == 0xFF} << k;
        zs |= std::uint64_t{b == 'z' || b == 'Z'} << k;
      }
      ASSERT_EQ(block.Equal('<'), less) << size << " " << base;
      ASSERT_EQ(block.Equal('>'), greater) << size << " " << base;
      ASSERT_EQ(block.EqualAny('<', '>'), both) << size << " " << base;
      ASSERT_EQ(block.EqualAnyFolded('a'), folded) << size << " " << base;
      ASSERT_EQ(block.EqualAnyFolded('a', 'z'), folded | zs) << size << " " << base;
      // Below counts the zero fill too.
      for (std::uint64_t k = 0; k < 64; ++k)
        controls |= std::uint64_t{(base + k < size ? data[base + k] : 0) < '<'} << k;
      ASSERT_EQ(block.Below('<'), controls) << size << " " << base;
      ASSERT_EQ(block.Equal(0xFF), high) << size << " " << base;
    }
  }
  EXPECT_EQ(wp::BitsFrom(0), ~std::uint64_t{0});
  EXPECT_EQ(wp::BitsFrom(63), std::uint64_t{1} << 63);
  EXPECT_EQ(wp::BitsFrom(64), 0u);
  EXPECT_EQ(wp::BitsFrom(1000), 0u);
  EXPECT_EQ(wp::BitsBelow(0), 0u);
  EXPECT_EQ(wp::BitsBelow(3), 7u);
  EXPECT_EQ(wp::BitsBelow(64), ~std::uint64_t{0});
}

}  // namespace

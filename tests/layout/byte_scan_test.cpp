// The skipping helpers of the layout scans give what a byte-by-byte search
// gives, from every start and at every length, so the sixteen-byte rounds
// and the byte-wise remainder meet without a gap or a read past the view.
#include "layout/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"

namespace {

wp::ByteView View(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<std::uint32_t>(s.size())};
}

// Random strings over the bytes the searches react to and a few others, of
// every length up to a few sixteen-byte rounds.
std::vector<std::string> Samples() {
  const std::string alphabet = "<>sStTlLeE';:x- \xC0";
  std::mt19937 random(7);
  std::vector<std::string> samples;
  for (std::size_t length = 0; length <= 70; ++length)
    for (int k = 0; k < 6; ++k) {
      std::string s(length, 'x');
      for (char& c : s) c = alphabet[random() % alphabet.size()];
      // Some with hits only far apart, so that whole rounds find nothing.
      if (k >= 4)
        for (char& c : s)
          if (random() % 8 != 0) c = 'x';
      samples.push_back(s);
    }
  return samples;
}

TEST(ByteScan, SkipToFindsTheFirstMember) {
  constexpr wp::ByteTable kSmall("<>'");
  constexpr wp::ByteTable kLarge = wp::ByteTable("<>") | wp::ByteTable("sStT;:-");
  for (const std::string& s : Samples()) {
    const wp::ByteView view = View(s);
    for (std::uint32_t p = 0; p <= view.size; ++p) {
      for (const wp::ByteTable* set : {&kSmall, &kLarge}) {
        std::uint32_t expected = p;
        while (expected < view.size && !set->Has(view.data[expected])) ++expected;
        ASSERT_EQ(wp::SkipTo(view, p, *set), expected) << s << " from " << p;
      }
      const std::size_t found = s.find('<', p);
      ASSERT_EQ(wp::FindByte(view, p, '<'), found == std::string::npos ? view.size : found);
    }
  }
}

TEST(ByteScan, FindLastTagMarkFindsTheLastOpenOrClose) {
  for (const std::string& s : Samples()) {
    const wp::ByteView view = View(s);
    for (std::uint32_t from = 0; from <= view.size; ++from)
      for (std::uint32_t end = from; end <= view.size; ++end) {
        std::uint32_t expected = end;
        for (std::uint32_t i = from; i < end; ++i)
          if (view.data[i] == '<' || view.data[i] == '>') expected = i;
        ASSERT_EQ(wp::FindLastTagMark(view, from, end), expected) << s << " " << from << " " << end;
      }
  }
}

TEST(ByteScan, SkipToTagOrNameStopsWhereTheNameCanBegin) {
  for (const std::string& s : Samples()) {
    const wp::ByteView view = View(s);
    for (std::uint32_t p = 0; p <= view.size; ++p) {
      std::uint32_t expected = p;
      while (expected < view.size && view.data[expected] != '<' && view.data[expected] != '>' &&
             !(wp::Fold(view.data[expected]) == 's' && wp::Fold(view.at(expected + 1)) == 't'))
        ++expected;
      ASSERT_EQ(wp::SkipToTagOrName(view, p, "style"), expected) << s << " from " << p;
    }
  }
}

TEST(ByteScan, FindBytePairFindsTheFirstExactPair) {
  for (const std::string& s : Samples()) {
    const wp::ByteView view = View(s);
    for (std::uint32_t p = 0; p <= view.size; ++p) {
      for (const char* pair : {"->", "<s", "ss"}) {
        const std::size_t found = s.find(pair, p);
        ASSERT_EQ(wp::FindBytePair(view, p, static_cast<std::uint8_t>(pair[0]),
                                   static_cast<std::uint8_t>(pair[1])),
                  found == std::string::npos ? view.size : found)
            << s << " from " << p << " for " << pair;
      }
    }
  }
}

TEST(ByteScan, ForEachTagVisitsEachStopFromWhereTheVisitGoesOn) {
  std::mt19937 random(5);
  for (const std::string& s : Samples()) {
    const wp::ByteView view = View(s);
    for (const int names : {0, 1, 2}) {
      const bool two = names == 2;
      auto starts = [&](std::uint32_t q, char a, char b) {
        return wp::Fold(view.data[q]) == a && wp::Fold(view.at(q + 1)) == b;
      };
      auto stops = [&](std::uint32_t q) {
        return view.data[q] == '<' || view.data[q] == '>' || (names >= 1 && starts(q, 's', 't')) ||
               (two && starts(q, 'l', 'e'));
      };
      for (std::uint32_t p = 0; p <= view.size; ++p) {
        // Each visit goes on one byte later or skips a few bytes ahead,
        // sometimes past the end of a sixteen-byte round.
        std::vector<std::uint32_t> skips;
        for (int k = 0; k < 40; ++k) skips.push_back(1 + (random() % 4 == 0 ? random() % 20 : 0));
        std::vector<std::uint32_t> expected;
        std::size_t next_skip = 0;
        for (std::uint32_t q = p; q < view.size;) {
          if (!stops(q)) {
            ++q;
            continue;
          }
          expected.push_back(q);
          q += skips[next_skip++ % skips.size()];
        }
        std::vector<std::uint32_t> visited;
        next_skip = 0;
        auto visit = [&](std::uint32_t q) {
          visited.push_back(q);
          return q + skips[next_skip++ % skips.size()];
        };
        if (names == 2) {
          wp::ForEachTagOrName(view, p, "style", "left", visit);
        } else if (names == 1) {
          wp::ForEachTagOrName(view, p, "style", visit);
        } else {
          wp::ForEachTag(view, p, visit);
        }
        ASSERT_EQ(visited, expected) << s << " from " << p;
      }
    }
  }
}

TEST(ByteScan, FoldedWordAgreesWithTheFoldingMatcher) {
  constexpr wp::FoldedWord kShort("st");
  constexpr wp::FoldedWord kMiddle("le';");
  constexpr wp::FoldedWord kLong("s-:t<e'lx");
  constexpr wp::FoldedWord kTwoLoads("margin-left:");
  for (const std::string& s : Samples()) {
    const wp::ByteView view = View(s);
    for (std::uint32_t p = 0; p <= view.size + 1; ++p) {
      ASSERT_EQ(kShort.At(view, p), wp::MatchNoCaseAt(view, p, "st"));
      ASSERT_EQ(kMiddle.At(view, p), wp::MatchNoCaseAt(view, p, "le';"));
      ASSERT_EQ(kLong.At(view, p), wp::MatchNoCaseAt(view, p, "s-:t<e'lx"));
    }
  }
  // Every byte against a letter and a non-letter, in both halves of a
  // two-load word.
  for (int b = 0; b < 256; ++b) {
    std::string s = "margin-left:";
    for (const std::size_t at : {std::size_t{0}, std::size_t{6}, std::size_t{9}}) {
      std::string t = s;
      t[at] = static_cast<char>(b);
      EXPECT_EQ(kTwoLoads.At(View(t), 0), wp::MatchNoCaseAt(View(t), 0, "margin-left:"))
          << b << " at " << at;
    }
  }
}

TEST(ByteScan, SkipKeptStopsAtTheFirstOtherMark) {
  for (const std::string& s : Samples()) {
    std::string marks = s;
    for (char& c : marks) c = c == 'x' ? static_cast<char>(wp::kKeep) : c;
    const auto* data = reinterpret_cast<const std::uint8_t*>(marks.data());
    const auto length = static_cast<std::uint32_t>(marks.size());
    for (std::uint32_t p = 0; p <= length; ++p) {
      std::uint32_t expected = p;
      while (expected < length && data[expected] == wp::kKeep) ++expected;
      ASSERT_EQ(wp::SkipKept(data, p, length), expected);
    }
  }
}

TEST(ByteScan, CompactRangesInPlaceKeepsTheOtherBytesInOrder) {
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    std::string text(random() % 60, 'x');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::vector<Range> drops;
    std::string marks(text.size(), ' ');
    for (std::uint32_t i = 0; i < text.size(); i += 1 + random() % 6) {
      const std::uint32_t last =
          std::min<std::uint32_t>(i + random() % 4, static_cast<std::uint32_t>(text.size()) - 1);
      drops.push_back({i, last});
      for (std::uint32_t k = i; k <= last; ++k) marks[k] = '1';
      i = last + 1;
    }
    std::string expected;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (marks[i] == ' ') expected += text[i];
    const std::uint32_t length =
        wp::CompactRangesInPlace(reinterpret_cast<std::uint8_t*>(text.data()),
                                 static_cast<std::uint32_t>(text.size()), drops);
    EXPECT_EQ(text.substr(0, length), expected);
  }
}

}  // namespace

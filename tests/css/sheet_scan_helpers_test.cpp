// The helpers the style passes scan and cut with: the byte sets they skip
// with, the drop ranges they cut with, and the scan that hands each rule over
// as it is found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "css/style_sheet.h"
#include "support.h"

namespace {

wp::ByteView View(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()),
          static_cast<std::uint32_t>(text.size())};
}

// The plain form: mark every byte some range covers, keep the others.
std::string DropByMarks(const std::string& text, const std::vector<wp::DropRange>& ranges) {
  std::vector<bool> dropped(text.size(), false);
  for (const wp::DropRange& r : ranges)
    for (std::uint64_t i = r.first; i <= r.last && i < text.size(); ++i) dropped[i] = true;
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!dropped[i]) kept += text[i];
  return kept;
}

std::string DropByMerging(std::string text, std::vector<wp::DropRange> ranges, bool add) {
  std::vector<wp::DropRange> merged;
  if (add) {
    for (const wp::DropRange& r : ranges) wp::AddDrop(merged, r.first, r.last);
  } else {
    merged = ranges;
  }
  const auto length = static_cast<std::uint32_t>(text.size());
  wp::MergeRanges(merged, length);
  for (std::size_t k = 0; k < merged.size(); ++k) {
    EXPECT_LE(merged[k].first, merged[k].last);
    EXPECT_LT(merged[k].last, length);
    if (k > 0) {
      EXPECT_GT(merged[k].first, merged[k - 1].last + 1);  // sorted, apart
    }
  }
  text.resize(wp::DropMerged(reinterpret_cast<std::uint8_t*>(text.data()), length, merged));
  return text;
}

TEST(DropRanges, MergedDropEqualsMarkingEveryByte) {
  const std::string text = "0123456789abcdefghij";
  struct Case {
    const char* name;
    std::vector<wp::DropRange> ranges;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"one", {{3, 5}}},
      {"unsorted and overlapping", {{8, 12}, {2, 4}, {10, 15}, {3, 3}}},
      {"touching", {{2, 4}, {5, 7}}},
      {"empty ranges drop nothing", {{6, 5}, {9, 0}}},
      {"whole text", {{0, 19}}},
      {"past the end is clipped", {{15, 40}, {25, 30}}},
      {"at index 0 and the last byte", {{0, 0}, {19, 19}}},
      {"nested", {{1, 18}, {4, 6}}},
      {"widest end", {{5, 0xFFFFFFFFu}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DropByMerging(text, c.ranges, false), DropByMarks(text, c.ranges)) << c.name;
    EXPECT_EQ(DropByMerging(text, c.ranges, true), DropByMarks(text, c.ranges)) << c.name;
  }
}

TEST(DropRanges, RandomRangesEqualMarking) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size = 1 + random() % 40;
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + random() % 26);
    std::vector<wp::DropRange> ranges;
    const int count = static_cast<int>(random() % 8);
    std::uint32_t from = 0;
    for (int k = 0; k < count; ++k) {
      // Half the rounds in text order, as the passes find them.
      const std::uint32_t first =
          round % 2 ? from + random() % 6 : static_cast<std::uint32_t>(random() % (size + 4));
      const std::uint32_t last = first + random() % 7 - 1;  // at times empty
      ranges.push_back({first, last});
      from = first;
    }
    EXPECT_EQ(DropByMerging(text, ranges, false), DropByMarks(text, ranges)) << round;
    EXPECT_EQ(DropByMerging(text, ranges, true), DropByMarks(text, ranges)) << round;
  }
}

TEST(ByteTable, NextAndFindByteStopAtTheFirstHitOrTheEnd) {
  wp::ByteTable set;
  set.Add("<>");
  set.AddFolded('s');
  EXPECT_TRUE(set.Has('S') && set.Has('s') && set.Has('<'));
  EXPECT_FALSE(set.Has('t') || set.Has(0));
  // Hits at every distance from the start cover the four-byte steps and the
  // bytes after them.
  for (std::size_t at = 0; at < 12; ++at) {
    std::string text(12, 'x');
    text[at] = 'S';
    const wp::ByteView view = View(text);
    EXPECT_EQ(set.Next(view, 0, view.size), at);
    EXPECT_EQ(set.Next(view, 0, static_cast<std::uint32_t>(at)), at);  // the end is exclusive
    EXPECT_EQ(wp::FindByte(view, 0, 'S'), at);
    EXPECT_EQ(wp::FindByte(view, static_cast<std::uint32_t>(at) + 1, 'S'), view.size);
  }
  const std::string none = "abcdefghij";
  EXPECT_EQ(set.Next(View(none), 3, 7), 7u);
  EXPECT_EQ(wp::FindByte(View(none), 20, 'a'), none.size());
  EXPECT_EQ(wp::FindByte(wp::ByteView{}, 0, 'a'), 0u);
}

// The sixteen-byte finders against a byte-by-byte search: every byte value
// at every offset of a text longer than two steps, from every start, and
// random texts of the bytes they look for (control bytes too, which the
// separator step picks up and the set must turn down).
TEST(ByteTable, SixteenByteFindersEqualAPlainSearch) {
  wp::ByteTable names;  // as a tag name
  names.Add("<> \t\r\n");
  wp::ByteTable separators = names;  // as between attributes
  separators.Add("=:';");
  const auto plain = [](const std::string& text, std::uint32_t i, auto&& wanted) {
    while (i < text.size() && !wanted(static_cast<std::uint8_t>(text[i]))) ++i;
    return static_cast<std::uint32_t>(std::min<std::size_t>(i, text.size()));
  };
  const auto check = [&](const std::string& text) {
    const wp::ByteView view = View(text);
    for (std::uint32_t from = 0; from <= text.size() + 1; ++from) {
      const auto angle_or = [](std::uint8_t mask, std::uint8_t target) {
        return [=](std::uint8_t b) { return b == '<' || b == '>' || (b | mask) == target; };
      };
      ASSERT_EQ(wp::FindAngle(view, from), plain(text, from, angle_or(2, '>'))) << from;
      ASSERT_EQ(wp::FindAngleOr(view, from, 0x20, 'c'), plain(text, from, angle_or(0x20, 'c')));
      ASSERT_EQ(wp::FindAngleOr(view, from, 0, '='), plain(text, from, angle_or(0, '=')));
      ASSERT_EQ(wp::FindMarkupByte(view, from, names, false),
                plain(text, from, [&](std::uint8_t b) { return names.Has(b); }));
      ASSERT_EQ(wp::FindMarkupByte(view, from, separators, true),
                plain(text, from, [&](std::uint8_t b) { return separators.Has(b); }));
    }
  };
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 37; at += 3) {
      std::string text(37, 'x');
      text[at] = static_cast<char>(b);
      check(text);
    }
  }
  const std::string alphabet = "<>cC=:;'\" \t\r\n\x01\x1fxa?";
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 70, 'x');
    for (char& ch : text) ch = random() % 3 == 0 ? alphabet[random() % alphabet.size()] : 'x';
    check(text);
  }
}

std::vector<std::string> Visited(const std::string& text) {
  std::vector<std::string> out;
  wp::VisitStyleSheet(View(text), [&](wp::RuleRecord& r) {
    out.push_back(std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
                  std::to_string(r.selector_count));
  });
  return out;
}

std::vector<std::string> Tabled(const std::string& text) {
  std::vector<std::string> out;
  for (const wp::RuleRecord& r : wp::ReadStyleSheet(View(text)).records) {
    out.push_back(std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
                  std::to_string(r.selector_count));
  }
  return out;
}

TEST(VisitStyleSheet, HandsOverTheRecordsOfTheTable) {
  std::string many_without_braces;  // more rules than the count the table is sized from
  for (int k = 0; k < 25; ++k) many_without_braces += ".c" + std::to_string(k) + "} ";
  const std::vector<std::string> sheets = {
      "",
      "<head><style><!--\r\np.a, li.a\r\n{margin:0}\r\n@page x\r\n{size:1pt}\r\n--></style>",
      "<head><style><!--\r\n" + many_without_braces + "p{}\r\n--></style></head>",
      "<head><style><!--\r\n@import x;\r\na{}b{}\r\n--></style><style><!--c{}--></style></head>",
      "<head><style><!--{}{}{}--></style></head><style><!--d{}--></style>",
  };
  for (const std::string& sheet : sheets) {
    const std::string text = sheet + std::string(2, '\0');
    std::uint32_t visits = 0;
    const std::uint32_t count = wp::VisitStyleSheet(View(text), [&](wp::RuleRecord&) { ++visits; });
    EXPECT_EQ(Visited(text), Tabled(text)) << sheet;
    EXPECT_EQ(count, visits) << sheet;
  }
  EXPECT_EQ(Tabled("<head><style><!--\r\n" + many_without_braces + "\r\n--></style>" +
                   std::string(2, '\0'))
                .size(),
            10u);
}

TEST(VisitStyleSheet, CorpusRecordsEqualTheTable) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto document = test::ReadFile(path);
    ASSERT_TRUE(document.has_value()) << path;
    const std::string text = *document + std::string(2, '\0');
    EXPECT_EQ(Visited(text), Tabled(text)) << path;
  }
}

}  // namespace

// CurrentText::Apply drops the union of any cut list, in any order, as
// marking every cut byte and keeping the others would.
#include "office/current_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Applied {
  std::string text;  // with its zero tail
  bool changed = false;
  std::vector<wp::DroppedRange> dropped;
};

// Marks every byte a cut covers (never the zero tail) and keeps the others;
// the dropped ranges are the runs of marked bytes.
Applied Literally(const std::string& text, const wp::CutList& cuts) {
  const std::size_t end = text.size() - 2;
  std::vector<bool> cut(text.size(), false);
  for (const wp::CutRecord& record : cuts)
    for (std::uint64_t i = record.first; i <= record.last && i < end; ++i) cut[i] = true;
  Applied out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!cut[i]) {
      out.text += text[i];
      continue;
    }
    out.changed = true;
    const auto at = static_cast<std::uint32_t>(i);
    if (i > 0 && cut[i - 1]) {
      out.dropped.back().last = at;
    } else {
      out.dropped.push_back({at, at});
    }
  }
  return out;
}

Applied InPlace(const std::string& text, const wp::CutList& cuts) {
  wp::Document doc;
  doc.n = static_cast<std::uint32_t>(text.size());
  doc.bytes = wp::Buffer(doc.n);
  std::copy(text.begin(), text.end(), doc.bytes.data());
  wp::office::CurrentText current(doc);
  Applied out;
  out.changed = current.Apply(cuts, &out.dropped);
  out.text.assign(reinterpret_cast<const char*>(current.data()), current.length());
  if (!out.changed) out.dropped.clear();
  return out;
}

void ExpectSame(const std::string& text, const wp::CutList& cuts) {
  const Applied expected = Literally(text, cuts);
  const Applied found = InPlace(text, cuts);
  ASSERT_EQ(found.text, expected.text);
  ASSERT_EQ(found.changed, expected.changed);
  ASSERT_EQ(found.dropped.size(), expected.dropped.size());
  for (std::size_t k = 0; k < found.dropped.size(); ++k) {
    ASSERT_EQ(found.dropped[k].first, expected.dropped[k].first) << k;
    ASSERT_EQ(found.dropped[k].last, expected.dropped[k].last) << k;
  }
}

TEST(CurrentText, AppliesCutListsInAnyOrderAsMarkingDoes) {
  std::mt19937 random(20261230);
  for (int round = 0; round < 4000; ++round) {
    const std::uint32_t size = 1 + random() % (round % 50 == 0 ? 20000 : 200);
    std::string text;
    for (std::uint32_t i = 0; i < size; ++i) text += static_cast<char>('a' + random() % 26);
    text += std::string(2, '\0');
    wp::CutList cuts;
    const std::uint32_t count = random() % (round % 50 == 0 ? 6000 : 40);
    for (std::uint32_t k = 0; k < count; ++k) {
      // Short and long ranges, some reaching into or past the zero tail,
      // some covering nothing (first > last), as the steps list them.
      const std::uint32_t first = random() % (size + 4);
      const std::uint32_t length = random() % 4 == 0 ? random() % 60 : random() % 6;
      const std::uint32_t last = random() % 10 == 0 ? first - 1 : first + length;
      cuts.Add(first, last);
    }
    // In order, nearly in order (a cut that reaches back), reversed, or shuffled.
    std::vector<wp::CutRecord> records(cuts.begin(), cuts.end());
    const auto by_first = [](const wp::CutRecord& a, const wp::CutRecord& b) {
      return a.first < b.first;
    };
    switch (round % 4) {
      case 0: std::sort(records.begin(), records.end(), by_first); break;
      case 1:
        std::sort(records.begin(), records.end(), by_first);
        for (std::size_t k = 1; k < records.size(); k += 7) std::swap(records[k - 1], records[k]);
        break;
      case 2: std::sort(records.rbegin(), records.rend(), by_first); break;
      default: break;
    }
    wp::CutList ordered;
    for (const wp::CutRecord& record : records) ordered.Add(record.first, record.last);
    ExpectSame(text, ordered);
  }
}

TEST(CurrentText, EdgesOfTheText) {
  const std::string text = std::string("abcdef") + std::string(2, '\0');
  const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> lists = {
      {},                        // nothing to do
      {{0, 5}},                  // every byte but the zero tail
      {{0, 100}},                // into the zero tail and past the text
      {{6, 7}},                  // only the zero tail: nothing goes
      {{3, 2}, {5, 4}},          // ranges that cover nothing
      {{4, 4}, {0, 0}, {2, 3}},  // out of order, touching
      {{1, 4}, {2, 3}, {1, 2}},  // nested, one listed first
      {{5, 5}, {4, 4}, {3, 3}},  // from the end
  };
  for (const auto& list : lists) {
    wp::CutList cuts;
    for (const auto& [first, last] : list) cuts.Add(first, last);
    ExpectSame(text, cuts);
  }
}

}  // namespace

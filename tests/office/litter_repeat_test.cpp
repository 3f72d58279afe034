// RepeatStyleAndTagLitter gives what repeating FindStyleAndTagLitter and
// dropping its cuts until it finds nothing gives, and stays fast on runs that
// lose one byte per scan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/cut_list.h"
#include "office/office_markup.h"
#include "support.h"
#include "webprep.h"

namespace {

// `text` holds its zero tail. The plain repetition: one full scan, then
// every cut range dropped, until a scan finds nothing.
std::string Repeated(std::string text) {
  wp::CutList cuts;
  for (;;) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
    if (wp::FindStyleAndTagLitter(bytes, static_cast<std::uint32_t>(text.size()), cuts) == 0) break;
    std::string marks(text.size(), ' ');
    for (const wp::CutRecord& cut : cuts)
      for (std::uint32_t i = cut.first; i <= cut.last && i + 2 < text.size(); ++i) marks[i] = '1';
    std::string next;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (marks[i] == ' ') next += text[i];
    if (next == text) break;
    text = std::move(next);
  }
  return text;
}

std::string InOneGo(std::string text) {
  const std::uint32_t length = wp::RepeatStyleAndTagLitter(
      reinterpret_cast<std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
  text.resize(length);
  return text;
}

std::string Tail(std::string text) {
  return text + std::string(2, '\0');
}

const std::vector<std::string> kPieces = {
    "<",
    ">",
    " ",
    "  ",
    "\r\n",
    "\r",
    "\n",
    "\t",
    ";",
    ";;",
    "'",
    "\"",
    "{",
    "}",
    "-",
    "!",
    "x",
    "p.a",
    "span",
    "<span",
    "span\r\n",
    "style='",
    "style=' ",
    "<script>",
    "</script>",
    "<!--",
    "-->",
    "/*",
    "*/",
    "}\r\n ",
    "{\t",
    ";\r\n}",
    ";'>",
    "\r\n>",
    " >",
    "<p class=a",
    "<span style='",
    "a{}",
    "{;;}",
};

TEST(LitterRepeat, MatchesThePlainRepetitionOnRandomDocuments) {
  std::mt19937 random(20261230);
  int changed = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) text += kPieces[random() % kPieces.size()];
    text = Tail(text);
    const std::string expected = Repeated(text);
    changed += expected != text;
    ASSERT_EQ(InOneGo(text), expected) << testing::PrintToString(text);
  }
  EXPECT_GT(changed, 10000);
}

// After one traced scan and its cuts, the check around the changes tells
// exactly whether a second full scan would find anything.
TEST(LitterRepeat, TheCheckAroundTheChangesAgreesWithAFullScan) {
  std::vector<std::string> pieces = kPieces;
  pieces.push_back("plain text between the tags, long enough to skip");
  pieces.push_back("<p class=MsoNormal style='margin:0cm'>Some text</p>\r\n");
  pieces.push_back("<style><!--\r\np.a\r\n\t{color:red;;}\r\n-->\r\n</style>");
  std::mt19937 random(20261231);
  int settled = 0;
  int unsettled = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    text = Tail(text);
    auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
    const auto length = static_cast<std::uint32_t>(text.size());
    wp::CutList cuts;
    wp::LitterTrace trace;
    if (wp::FindStyleAndTagLitter(bytes, length, cuts, &trace) == 0) continue;
    // The union of the cuts, the zero tail kept, as the pass drops them.
    std::string marks(text.size(), ' ');
    for (const wp::CutRecord& cut : cuts)
      for (std::uint32_t i = cut.first; i <= cut.last && i + 2 < text.size(); ++i) marks[i] = '1';
    std::vector<wp::DroppedRange> dropped;
    std::string next;
    for (std::uint32_t i = 0; i < length; ++i) {
      if (marks[i] == ' ') {
        next += text[i];
      } else if (!dropped.empty() && dropped.back().last + 1 == i) {
        dropped.back().last = i;
      } else {
        dropped.push_back({i, i});
      }
    }
    if (dropped.empty()) continue;
    auto* next_bytes = reinterpret_cast<std::uint8_t*>(next.data());
    const auto next_length = static_cast<std::uint32_t>(next.size());
    const bool check = wp::StyleAndTagLitterSettled(next_bytes, next_length, trace, dropped);
    const bool full = wp::FindStyleAndTagLitter(next_bytes, next_length, cuts) == 0;
    ASSERT_EQ(check, full) << testing::PrintToString(text);
    (check ? settled : unsettled)++;
  }
  EXPECT_GT(settled, 2000);
  EXPECT_GT(unsettled, 2000);
}

// Documents whose runs lose one byte (or one line break) per scan: the result
// does not depend on the length of the run.
struct LongRun {
  const char* name;
  std::string (*make)(std::size_t k);  // a run of about k bytes
};

std::ostream& operator<<(std::ostream& out, const LongRun& run) {
  return out << run.name;
}

const LongRun kRuns[] = {
    {"SpacesBeforeTagEnd", [](std::size_t k) { return "<p class=a" + std::string(k, ' ') + ">x"; }},
    {"LineBreaksBeforeTagEnd",
     [](std::size_t k) {
       std::string t = "<p class=a";
       for (std::size_t i = 0; i < k / 2; ++i) t += "\r\n";
       return t + ">x</p>";
     }},
    {"MixedBlanksBeforeTagEnd",
     [](std::size_t k) {
       std::string t = "<td";
       for (std::size_t i = 0; i < k / 4; ++i) t += " \r\n ";
       return t + ">";
     }},
    {"SpacesAfterStyle",
     [](std::size_t k) { return "<p style='" + std::string(k, ' ') + "color:red'>"; }},
    {"SeparatorsAfterStyle",
     [](std::size_t k) { return "<p style='" + std::string(k, ';') + "color:red'>"; }},
    {"SpacesAfterSpan",
     [](std::size_t k) { return "<span\r\n" + std::string(k, ' ') + "lang=EN>x</span>"; }},
    {"SpacesAfterRule",
     [](std::size_t k) {
       return "<style><!--\r\np{color:red}\r\n" + std::string(k, ' ') + "a{color:red}\r\n-->";
     }},
    {"TabsAfterBrace",
     [](std::size_t k) { return "<style><!--\r\na{" + std::string(k, '\t') + "color:red}-->"; }},
    {"ManyShortRuns",
     [](std::size_t k) {
       std::string t;
       while (t.size() < k) t += "<p     >x<span   \r\n>;\r\n}<style><!--a{\t\t}\r\n  -->";
       return t;
     }},
};

class LitterRuns : public testing::TestWithParam<LongRun> {};

TEST_P(LitterRuns, GiveThePlainRepetitionsResultAtAnyLength) {
  const LongRun& run = GetParam();
  const std::string small = Tail(run.make(3000));
  const std::string expected = Repeated(small);
  EXPECT_NE(expected, small);
  EXPECT_EQ(InOneGo(small), expected);
  // The plain repetition would need one full scan per byte of the run here.
  if (std::string(run.name) != "ManyShortRuns") {
    EXPECT_EQ(InOneGo(Tail(run.make(1000000))), expected);
  } else {
    const std::string large = Tail(run.make(1000000));
    EXPECT_EQ(InOneGo(large), Repeated(large));
  }
}

INSTANTIATE_TEST_SUITE_P(All, LitterRuns, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<LongRun>& info) {
                           return info.param.name;
                         });

// The pass scans in full a few times and hands longer repetitions over: the
// result is the same on either side of the hand-over.
TEST(LitterRepeat, ThePassGivesTheSameResultBeforeAndAfterTheHandOver) {
  for (const std::size_t k : {3u, 7u, 8u, 9u, 50u, 20000u}) {
    std::string line_breaks;
    for (std::size_t i = 0; i < k; ++i) line_breaks += "\r\n";
    const std::string inputs[] = {
        "<p class=a" + std::string(k, ' ') + ">x</p>",
        "<p class=a" + line_breaks + ">x</p>",
        "<style><!--\r\na{" + std::string(k, '\t') + "color:red}\r\n-->\r\n</style><p>x</p>",
    };
    const std::string expected[] = {
        "<p class=a>x</p>",
        "<p class=a>x</p>",
        "<style><!--\r\na{color:red}\r\n-->\r\n</style><p>x</p>",
    };
    for (int d = 0; d < 3; ++d) {
      const test::PassRun run = test::RunPass(
          [](const char* source, const char* target) {
            return fDeleteOfficeTag(source, target, 0, 0, 0, 0);
          },
          inputs[d]);
      EXPECT_EQ(run.result, 1);
      EXPECT_EQ(run.output, expected[d]) << k << " blanks, document " << d;
    }
  }
}

TEST(LitterRepeat, MatchesThePlainRepetitionOnTheCorpus) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input) << path;
    const std::string text = Tail(*input);
    EXPECT_TRUE(InOneGo(text) == Repeated(text)) << path;
  }
}

}  // namespace

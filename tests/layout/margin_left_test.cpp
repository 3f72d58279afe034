#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "webprep.h"

namespace {

struct ShiftCase {
  const char* name;
  std::string input;
  const char* pt;
  const char* mm;
  const char* px;
  int adjust_all;
  int tables_only;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ShiftCase& c) {
  return out << c.name;
}

test::PassRun Shift(const std::string& input, const char* pt, const char* mm, const char* px,
                    int adjust_all, int tables_only) {
  return test::RunPass(
      [&](const char* s, const char* t) {
        return fHTMLChangeMarginLeft(s, t, pt, mm, px, 12345, adjust_all, tables_only);
      },
      input);
}

class ChangeMarginLeft : public testing::TestWithParam<ShiftCase> {};

TEST_P(ChangeMarginLeft, ShiftsAndRewritesValues) {
  const ShiftCase& c = GetParam();
  const test::PassRun run = Shift(c.input, c.pt, c.mm, c.px, c.adjust_all, c.tables_only);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected);
}

const char kHead[] =
    "<html><head><style>\r\n<!--\r\np.MsoNormal {margin-left:21.0pt;}\r\n"
    "td\r\n\t{margin-left:-3.50pt}\r\n-->\r\n</style></head>";
const char kHeadRewritten[] =
    "<html><head><style>\r\n<!--\r\np.MsoNormal {margin-left:21pt;}\r\n"
    "td\r\n\t{margin-left:-3.5pt}\r\n-->\r\n</style></head>";

INSTANTIATE_TEST_SUITE_P(
    Shifting, ChangeMarginLeft,
    testing::Values(
        ShiftCase{"NegativeIsShifted", "<p style='margin-left:-5.4pt'>", "5.4", "0", "0", 0, 0,
                  "<p style='margin-left:0pt'>"},
        ShiftCase{"PositiveIsOnlyRewritten", "<p style='margin-left:36.0pt'>", "5.4", "0", "0", 0,
                  0, "<p style='margin-left:36pt'>"},
        ShiftCase{"AdjustAllShiftsPositive", "<p style='margin-left:36.0pt'>", "5.4", "0", "0", 1,
                  0, "<p style='margin-left:41.4pt'>"},
        // Only the low 16 bits of the adjust-all flag count.
        ShiftCase{"AdjustAllReadsLow16Bits", "<p style='margin-left:36.0pt'>", "5.4", "0", "0",
                  0x10000, 0, "<p style='margin-left:36pt'>"},
        ShiftCase{"LeftInSecondRebuild", "<p style='position:absolute;left:-10px'>", "0", "0", "12",
                  0, 0, "<p style='position:absolute;left:2px'>"},
        ShiftCase{"EachUnitItsAmount",
                  "<p style='margin-left:-1pt;left:-1mm'><b style='margin-left:-1mm;left:-1px'>",
                  "1", "2", "4", 0, 0,
                  "<p style='margin-left:0pt;left:1mm'><b style='margin-left:1mm;left:3px'>"},
        ShiftCase{"OtherUnitsOnlyRewritten",
                  "<p style='margin-left:-.5in;left:-2.50PT'><p style='margin-left:-10.0%'>", "9",
                  "9", "9", 1, 0,
                  "<p style='margin-left:-0.5in;left:-2.5PT'><p style='margin-left:-10%'>"},
        ShiftCase{"AmountsReadLoosely", "<p style='margin-left:-1pt;left:-1px'>", "+2 pt", "0",
                  "x-1,5", 0, 0, "<p style='margin-left:1pt;left:-16px'>"},
        ShiftCase{"MissingValuesStayAndLaterOnesConvert",
                  "<p style='margin-left: -5pt'><p style='margin-left:auto'>"
                  "<p style='margin-left:\r\n-1pt'><p style='margin-left:-1.0pt'>",
                  "1", "0", "0", 0, 0,
                  "<p style='margin-left: -5pt'><p style='margin-left:auto'>"
                  "<p style='margin-left:\r\n-1pt'><p style='margin-left:0pt'>"},
        ShiftCase{"LeftMustBeAWholeName", "<p style='text-align:left;padding-left:-1px;left:-1px'>",
                  "0", "0", "1", 0, 0, "<p style='text-align:left;padding-left:-1px;left:0px'>"},
        // A double quote does not start a declaration name; ';' does.
        ShiftCase{"DoubleQuotedValue", "<p style=\"margin-left:-2pt;margin-left:-2pt\">", "1", "0",
                  "0", 0, 0, "<p style=\"margin-left:-2pt;margin-left:-1pt\">"},
        ShiftCase{"TagsInConditionalComments",
                  "<!--[if !supportLists]><span style='margin-left:-2pt'><![endif]-->", "1", "0",
                  "0", 0, 0, "<!--[if !supportLists]><span style='margin-left:-1pt'><![endif]-->"},
        ShiftCase{"MarginLeftOutsideStyleAttribute",
                  "<p title='margin-left:-2pt'>x margin-left:-2pt", "1", "0", "0", 1, 0,
                  "<p title='margin-left:-2pt'>x margin-left:-2pt"}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    RulesAndTables, ChangeMarginLeft,
    testing::Values(
        ShiftCase{"RulesAreRewrittenNeverShifted",
                  std::string(kHead) + "<body><p style='margin-left:-1.0pt'>", "5", "5", "5", 1, 0,
                  std::string(kHeadRewritten) + "<body><p style='margin-left:4pt'>"},
        ShiftCase{
            "TablesOnlyLeavesRulesAndParagraphs",
            std::string(kHead) +
                "<body><p style='margin-left:-5pt'><table border=0 style='margin-left:-5.4pt'>"
                "<tr><td style='margin-left:-1pt'>",
            "5.4", "0", "0", 0, 1,
            std::string(kHead) +
                "<body><p style='margin-left:-5pt'><table border=0 style='margin-left:0pt'>"
                "<tr><td style='margin-left:-1pt'>"},
        ShiftCase{"TablesOnlyReadsBitZero", "<p style='margin-left:-5pt'>", "5", "0", "0", 0, 2,
                  "<p style='margin-left:0pt'>"},
        // Without a head, a style block is not read as rules.
        ShiftCase{"NoHeadOnlyAttributes",
                  "<style><!-- p {margin-left:1.0pt} --></style><p style='margin-left:1.0pt'>", "0",
                  "0", "0", 0, 0,
                  "<style><!-- p {margin-left:1.0pt} --></style><p style='margin-left:1pt'>"},
        ShiftCase{"HeadWithoutStyleBlock",
                  "<head><meta content='margin-left:1.0pt'></head><p style='margin-left:1.0pt'>",
                  "0", "0", "0", 0, 0,
                  "<head><meta content='margin-left:1.0pt'></head><p style='margin-left:1pt'>"},
        ShiftCase{
            "RuleValueEndsAtBrace",
            "<head><style><!-- p {margin-left:2.50} h1 {margin-left:1.0pt} --></style></head>", "0",
            "0", "0", 0, 0,
            "<head><style><!-- p {margin-left:2.5} h1 {margin-left:1pt} --></style></head>"},
        // A value that grows before others shrink: the text cannot be
        // rewritten over itself. One that grows after they shrank can.
        ShiftCase{"GrowthBeforeShrink",
                  "<p style='margin-left:-1pt'><p style='margin-left:3.00000pt'>", "1000", "0", "0",
                  0, 0, "<p style='margin-left:999pt'><p style='margin-left:3pt'>"},
        // A changed number before a '>' inside a comment: the two rebuilds
        // run one after the other, the second over the first one's grown
        // text in a buffer of its own.
        ShiftCase{"CommentValueAfterGrowth",
                  "<p style='margin-left:1pt'><!-- <b style='margin-left:5.0->x<p "
                  "style='left:2.50px'>",
                  "1000", "0", "0", 1, 0,
                  "<p style='margin-left:1001pt'><!-- <b style='margin-left:-5>x<p "
                  "style='left:2.5px'>"},
        // A comment that starts in the head and ends it: its name is read
        // once, in the body.
        ShiftCase{"HeadEndsInsideAComment",
                  "<head><!-- <head></head> <p style='left:-1px'> --><p style='left:-2px'>", "0",
                  "0", "1", 0, 0,
                  "<head><!-- <head></head> <p style='left:0px'> --><p style='left:-1px'>"},
        // A style attribute read before the head starts and ends inside the
        // comment still holds after it.
        ShiftCase{"StyleAttributeAcrossAHeadInAComment", "<!-- style=<head></head>;left:-1px -->",
                  "0", "0", "1", 0, 0, "<!-- style=<head></head>;left:0px -->"},
        ShiftCase{"GrowthAfterShrink", "<p style='left:3.00000pt;left:.5px'>", "0", "0", "0", 0, 0,
                  "<p style='left:3pt;left:0.5px'>"},
        ShiftCase{"Empty", "", "1", "1", "1", 1, 0, ""}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

// The numbers as "%.3f" writes them, without trailing zeros and point.
INSTANTIATE_TEST_SUITE_P(
    NormalForm, ChangeMarginLeft,
    testing::Values(
        ShiftCase{"ThreeDecimals", "<p style='margin-left:10.1234pt'>", "0", "0", "0", 0, 0,
                  "<p style='margin-left:10.123pt'>"},
        ShiftCase{"TrailingZero", "<p style='margin-left:3.50pt'>", "0", "0", "0", 0, 0,
                  "<p style='margin-left:3.5pt'>"},
        ShiftCase{"AllZeros", "<p style='left:0.000'>", "0", "0", "0", 0, 0, "<p style='left:0'>"},
        ShiftCase{"IntegerZerosStay", "<p style='margin-left:100.0pt;left:-20px'>", "0", "0", "0",
                  0, 0, "<p style='margin-left:100pt;left:-20px'>"},
        ShiftCase{"NegativeZeroKeepsSign", "<p style='margin-left:-0.0001pt;left:-0'>", "0", "0",
                  "0", 0, 0, "<p style='margin-left:-0pt;left:-0'>"},
        ShiftCase{"Rounds", "<p style='margin-left:2.0006pt;left:-7.99951px'>", "0", "0", "0", 0, 0,
                  "<p style='margin-left:2.001pt;left:-8px'>"},
        // Longer than 19 characters: written whole.
        ShiftCase{"LongNumber", "<p style='margin-left:100000000000000000000.5pt'>", "0", "0", "0",
                  0, 0, "<p style='margin-left:100000000000000000000pt'>"}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

TEST(ChangeMarginLeft, GrowthPastAnyFixedReserveIsWrittenWhole) {
  // Every "1pt" becomes "1.001pt": 4 bytes more, 400000 in all.
  std::string input;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    input += "<p style='margin-left:1pt'>x</p>";
    expected += "<p style='margin-left:1.001pt'>x</p>";
  }
  const test::PassRun run = Shift(input, "0.001", "0", "0", 1, 0);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected);
}

TEST(ChangeMarginLeft, FailuresWriteNothing) {
  test::TempDir dir;
  const std::string target = dir.Path("t.htm");
  EXPECT_EQ(fHTMLChangeMarginLeft(dir.Path("missing.htm").c_str(), target.c_str(), "1", "1", "1", 0,
                                  1, 0),
            0);
  EXPECT_FALSE(test::Exists(target));
  test::WriteFile(dir.Path("s.htm"), "<p style='margin-left:-1pt'>");
  EXPECT_EQ(
      fHTMLChangeMarginLeft(dir.Path("s.htm").c_str(), dir.path().c_str(), "1", "1", "1", 0, 1, 0),
      0);
  EXPECT_EQ(test::ReadFile(dir.Path("s.htm")), "<p style='margin-left:-1pt'>");
  // Null amounts read as 0.
  EXPECT_EQ(fHTMLChangeMarginLeft(dir.Path("s.htm").c_str(), target.c_str(), nullptr, nullptr,
                                  nullptr, 0, 1, 0),
            1);
  EXPECT_EQ(test::ReadFile(target), "<p style='margin-left:-1pt'>");
}

TEST(ChangeMarginLeft, CorpusDocumentsConvertStably) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const auto start = std::chrono::steady_clock::now();
    const test::PassRun shifted = Shift(*input, "5.4", "2", "12", 1, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << path;
    EXPECT_EQ(shifted.result, 1) << path;
    EXPECT_EQ(Shift(*input, "1", "1", "1", 0, 1).result, 1) << path;
    // Without amounts, the normal form is reached in one run.
    const test::PassRun once = Shift(*input, "0", "0", "0", 1, 0);
    const test::PassRun twice = Shift(once.output, "0", "0", "0", 1, 0);
    EXPECT_TRUE(twice.output == once.output) << path;
  }
}

// The two rebuilds as first written: every byte stepped, one property at a
// time, the second reading the first one's result. The oracle for the pass,
// which finds both properties in one scan.
namespace literal {

bool IsNumber(char b) {
  return (b >= '0' && b <= '9') || b == '.' || b == '-';
}
char Fold(char b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : b;
}
char At(const std::string& s, std::size_t i) {
  return i < s.size() ? s[i] : '\0';
}
bool NoCase(const std::string& s, std::size_t p, const std::string& pattern) {
  for (std::size_t k = 0; k < pattern.size(); ++k)
    if (Fold(At(s, p + k)) != pattern[k]) return false;
  return true;
}
bool Blank(char b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}
bool TagName(const std::string& s, std::size_t p, const std::string& name) {
  const char after = At(s, p + name.size());
  return NoCase(s, p, name) && (Blank(after) || after == '>');
}
bool Property(const std::string& s, std::size_t p, const std::string& name, bool rule) {
  if (p == 0 || !NoCase(s, p, name) || At(s, p + name.size()) != ':') return false;
  const char b = s[p - 1];
  return Blank(b) || b == '\'' || b == ';' || (rule && b == '{');
}

double Parse(const std::string& s) {
  double value = 0;
  double scale = 1;
  bool fraction = false;
  bool minus = false;
  for (char b : s) {
    if (b == '.') {
      fraction = true;
    } else if (b >= '0' && b <= '9') {
      if (fraction) {
        scale *= 10;
        value += (b - '0') / scale;
      } else {
        value = value * 10 + (b - '0');
      }
    } else if (b == '-') {
      minus = true;
    }
  }
  return minus ? -value : value;
}

std::string Format(const std::string& number, bool attribute, char u0, char u1, double pt,
                   double mm, double px, bool all) {
  double value = Parse(number);
  if (attribute && (all || value < 0)) {
    if (u0 == 'p' && u1 == 't') value += static_cast<float>(pt);
    if (u0 == 'm' && u1 == 'm') value += static_cast<float>(mm);
    if (u0 == 'p' && u1 == 'x') value += static_cast<float>(px);
  }
  if (!std::isfinite(value)) return number;
  char text[400];
  int length = std::snprintf(text, sizeof text, "%.3f", value);
  while (length > 0 && text[length - 1] == '0') --length;
  if (length > 0 && text[length - 1] == '.') --length;
  return std::string(text, static_cast<std::size_t>(length));
}

std::string Rebuild(const std::string& s, const std::string& wanted, double pt, double mm,
                    double px, bool all, bool tables_only) {
  std::string out;
  std::size_t copied = 0;
  bool tag = false, comment = false, head = false, block = false, rule = false;
  bool style = false, table = false, property = false, rule_property = false;
  bool colon = false, number = false;
  std::size_t first = 0, last = 0;
  auto read = [&](std::size_t p, bool attribute) {
    const char c = s[p];
    if (!colon) {
      colon = c == ':';
      return;
    }
    if (IsNumber(c)) {
      if (!number) first = p;
      number = true;
      last = p;
      return;
    }
    if (number) {
      out += s.substr(copied, first - copied);
      out += Format(s.substr(first, last - first + 1), attribute, c, At(s, p + 1), pt, mm, px, all);
      copied = last + 1;
    }
    (attribute ? property : rule_property) = false;
    colon = number = false;
  };
  auto examine = [&](std::size_t p) {
    const char c = s[p];
    if (TagName(s, p, "<table")) table = true;
    if (!head) {
      if (TagName(s, p, "<head")) {
        head = true;
      } else if (!style) {
        if (NoCase(s, p, "style") && p > 0 && Blank(s[p - 1]) && At(s, p + 5) == '=') {
          style = !tables_only || table;
          property = false;
        }
      } else if (!property) {
        if (Property(s, p, wanted, false)) property = true, colon = number = false;
      } else {
        read(p, true);
      }
      return;
    }
    if (TagName(s, p, "</head")) head = false;
    if (tables_only) return;
    if (!block) {
      if (!TagName(s, p, "<style")) return;
      block = true;
      rule = false;
    } else if (TagName(s, p, "</style")) {
      block = false;
      return;
    }
    if (!comment) return;
    if (!rule) {
      if (c == '{') rule = true, rule_property = false;
      return;
    }
    if (c == '}') rule = false;
    if (!rule_property) {
      if (Property(s, p, "margin-left", true)) rule_property = true, colon = number = false;
    } else {
      read(p, false);
    }
  };
  for (std::size_t p = 0; p < s.size(); ++p) {
    const char c = s[p];
    if (c == '<' && !comment) {
      tag = true;
      if (NoCase(s, p, "<!--")) comment = true, rule = false, rule_property = false;
      style = property = colon = number = false;
      examine(p);
    } else if (c == '>' && tag) {
      if (!comment) {
        tag = table = false;
      } else if (p >= 2 && NoCase(s, p - 2, "-->")) {
        comment = tag = false;
      } else {
        examine(p);
      }
    } else if (tag) {
      examine(p);
    }
  }
  return out + s.substr(copied);
}

}  // namespace literal

TEST(ChangeMarginLeft, MatchesTheRebuildsOneAfterTheOther) {
  // Documents made of the pieces the rules react to, so that values end at
  // comment ends, rules and attributes cross, and numbers grow and shrink.
  const std::vector<std::string> pieces = {"<",
                                           ">",
                                           "<!--",
                                           "-->",
                                           "--",
                                           "-",
                                           "<head>",
                                           "</head>",
                                           "<style>",
                                           "</style>",
                                           "<table ",
                                           "{",
                                           "}",
                                           ":",
                                           ";",
                                           "'",
                                           " ",
                                           "\r\n",
                                           "=",
                                           " style=",
                                           " style='margin-left:",
                                           " STYLE='left:",
                                           ";left:",
                                           ";margin-left:",
                                           "{margin-left:",
                                           "margin-left",
                                           "left",
                                           "Left",
                                           "<p ",
                                           "x",
                                           "0",
                                           "1.5",
                                           "-3.0",
                                           "9.9996",
                                           ".",
                                           "pt",
                                           "mm",
                                           "px",
                                           "PT",
                                           "<!-- <p style='"};
  struct Amounts {
    const char* pt;
    const char* mm;
    const char* px;
    int all;
    int tables_only;
  };
  const Amounts amounts[] = {{"1.5", "-2", "3", 1, 0},
                             {"-1000", "0", "0.0625", 0, 0},
                             {"0", "0", "0", 0, 1},
                             {"2", "2", "2", 1, 1}};
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    std::string input;
    const int count = 5 + static_cast<int>(random() % 120);
    for (int k = 0; k < count; ++k) input += pieces[random() % pieces.size()];
    for (const Amounts& a : amounts) {
      // The pass reads the document with two zero bytes after it.
      const std::string first =
          literal::Rebuild(input + std::string(2, '\0'), "margin-left", std::atof(a.pt),
                           std::atof(a.mm), std::atof(a.px), a.all != 0, a.tables_only != 0);
      std::string expected = literal::Rebuild(first, "left", std::atof(a.pt), std::atof(a.mm),
                                              std::atof(a.px), a.all != 0, a.tables_only != 0);
      expected.resize(expected.size() - 2);
      const test::PassRun run = Shift(input, a.pt, a.mm, a.px, a.all, a.tables_only);
      ASSERT_EQ(run.result, 1) << input;
      ASSERT_EQ(run.output, expected) << input;
    }
  }
}

TEST(ChangeMarginLeft, NumbersTakeWhatThreeDecimalsWrite) {
  // Numbers of digits and points, with leading and trailing zeros, short
  // and long: each becomes what "%.3f" writes of the value read, in a rule
  // and in an attribute, shifted or not.
  std::mt19937 random(11);
  const std::string bytes = "0000123456789..";
  for (int round = 0; round < 400; ++round) {
    std::string number;
    const int length = 1 + static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k) number += bytes[random() % bytes.size()];
    const std::string input = "<head><style><!-- p {margin-left:" + number +
                              "pt} --></style></head><p style='margin-left:" + number + "pt'>";
    for (const int all : {0, 1}) {
      const std::string expected = "<head><style><!-- p {margin-left:" +
                                   literal::Format(number, false, 'p', 't', 0.25, 0, 0, all != 0) +
                                   "pt} --></style></head><p style='margin-left:" +
                                   literal::Format(number, true, 'p', 't', 0.25, 0, 0, all != 0) +
                                   "pt'>";
      const test::PassRun run = Shift(input, "0.25", "0", "0", all, 0);
      ASSERT_EQ(run.result, 1) << number;
      ASSERT_EQ(run.output, expected) << number;
    }
  }
}

}  // namespace

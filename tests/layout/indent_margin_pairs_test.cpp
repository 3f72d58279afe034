#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun DropPairs(const std::string& input) {
  return test::RunPass(
      [](const char* s, const char* t) { return fHTMLCheckTextIndentMarginLeft(s, t, 3, 4); },
      input);
}

struct PairCase {
  const char* name;
  std::string input;
  std::string expected;  // empty: unchanged
};

std::ostream& operator<<(std::ostream& out, const PairCase& c) {
  return out << c.name;
}

class CheckTextIndentMarginLeft : public testing::TestWithParam<PairCase> {};

TEST_P(CheckTextIndentMarginLeft, RemovesCancellingPairs) {
  const PairCase& c = GetParam();
  const test::PassRun run = DropPairs(c.input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected.empty() ? c.input : c.expected);
}

// A paragraph whose start tag has the given style value.
std::string P(const std::string& style, const std::string& content = "x") {
  return "<p class=MsoNormal style='" + style + "'>" + content + "</p>";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CheckTextIndentMarginLeft,
    testing::Values(
        PairCase{"MarginFirst", P("margin-left:18.0pt;text-indent:-18.0pt;mso-list:l0 level1 lfo1"),
                 P("mso-list:l0 level1 lfo1")},
        PairCase{"IndentFirst", P("text-indent:-21.0pt;margin-left:21.0pt"), P("")},
        PairCase{"Between", P("a:b;margin-left:18pt;c:d;text-indent:-18pt;e:f"), P("a:b;c:d;e:f")},
        PairCase{"Millimetres", P("margin-left:-6.35mm;text-indent:6.35mm"), P("")},
        PairCase{"Pixels", P("margin-left:24px;text-indent:-24px"), P("")},
        PairCase{"UpperCaseTagAndNames", "<P STYLE='MARGIN-LEFT:18pt;TEXT-INDENT:-18pt'>x</P>",
                 "<P STYLE=''>x</P>"},
        PairCase{"BlankAfterSemicolon", P("margin-left:18pt; text-indent:-18pt"), P(" ")},
        PairCase{"DifferentUnits", P("margin-left:18.0pt;text-indent:-6.35mm"), ""},
        PairCase{"SameSigns", P("margin-left:18pt;text-indent:18pt"), ""},
        PairCase{"DifferentNumbers", P("margin-left:18pt;text-indent:-17pt"), ""},
        PairCase{"Centimetres", P("margin-left:1.0cm;text-indent:-1.0cm"), ""},
        PairCase{"Inches", P("margin-left:1in;text-indent:-1in"), ""},
        PairCase{"NoUnit", P("margin-left:0;text-indent:-0"), ""},
        PairCase{"OnlyOne", P("margin-left:18pt"), ""}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// Numbers compare as integer and fraction digit strings, each converted
// whole, in octal when it begins with 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CheckTextIndentMarginLeft,
    testing::Values(
        PairCase{"FractionTenIsNotOne", P("margin-left:18.10pt;text-indent:-18.1pt"), ""},
        PairCase{"ZeroAndDoubleZero", P("margin-left:18.0pt;text-indent:-18.00pt"), P("")},
        PairCase{"OctalStopsAtEight", P("margin-left:18.08pt;text-indent:-18.0pt"), P("")},
        PairCase{"OctalInteger", P("margin-left:010pt;text-indent:-8pt"), P("")},
        PairCase{"DecimalIsNotOctal", P("margin-left:010pt;text-indent:-10pt"), ""},
        PairCase{"LeadingPoint", P("margin-left:.5pt;text-indent:-5pt"), P("")},
        PairCase{"MinusAfterTheNumber", P("margin-left:18pt;text-indent:18-pt"), P("")},
        // Parts are kept in 16 bits: 65554 reads as 18.
        PairCase{"SixteenBitParts", P("margin-left:65554pt;text-indent:-18pt"), P("")}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

const std::string kPair = "margin-left:18pt;text-indent:-18pt";

INSTANTIATE_TEST_SUITE_P(
    Places, CheckTextIndentMarginLeft,
    testing::Values(
        PairCase{"Image", P(kPair, "a<img src=a.gif>b"), ""},
        PairCase{"Area", P(kPair, "<map><area href=x></map>"), ""},
        PairCase{"ImageInNextParagraph", P(kPair) + P(kPair, "<img src=a.gif>"),
                 P("") + P(kPair, "<img src=a.gif>")},
        PairCase{"Division", "<div style='" + kPair + "'>x</div>", ""},
        PairCase{"Span", "<span style='" + kPair + "'>x</span>", ""},
        PairCase{"Heading", "<h1 style='" + kPair + "'>x</h1>", ""},
        PairCase{"LaterTagOfParagraph", "<p>a<span style='" + kPair + "'>b</span></p>", ""},
        PairCase{"SecondStartTagNotNoticed", "<p>a" + P(kPair), ""},
        PairCase{"PreIsNotParagraph", "<pre style='" + kPair + "'>x</pre>", ""},
        PairCase{"NoEndTag", "<p style='" + kPair + "'>x", ""},
        PairCase{"DoubleQuotedStyle", "<p style=\"" + kPair + "\">x</p>", ""},
        PairCase{"Head", "<head><p style='" + kPair + "'>x</p></head>", ""},
        PairCase{"AfterHead", "<head><title>t</title></head><body>" + P(kPair),
                 "<head><title>t</title></head><body>" + P("")},
        PairCase{"InComment", "<!--<p style='" + kPair + "'>x</p>-->", "<!--<p style=''>x</p>-->"},
        // A style value that breaks off leaves its last declaration unended;
        // it is not compared, so no stray byte of its name is removed.
        PairCase{"UnendedDeclaration", "<p style='text-indent:-0pt;margin-left:0pt>x</p>", ""}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// A value full of unit letters with its end far away: each letter is a
// stop, and the end is searched for once, not from every one of them.
TEST(CheckTextIndentMarginLeft, LongValueIsReadInLinearTime) {
  const std::string style = "margin-left:5" + std::string(800000, 'p') + ";text-indent:-5pt";
  const std::string input = P(style) + P("margin-left:5" + std::string(800000, 'm'));
  const auto start = std::chrono::steady_clock::now();
  const test::PassRun run = DropPairs(input);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == input);
}

TEST(CheckTextIndentMarginLeft, FailsWithoutASourceOrTarget) {
  test::TempDir dir;
  EXPECT_EQ(fHTMLCheckTextIndentMarginLeft(dir.Path("missing.htm").c_str(),
                                           dir.Path("t.htm").c_str(), 0, 0),
            0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), P(kPair));
  EXPECT_EQ(fHTMLCheckTextIndentMarginLeft(dir.Path("s.htm").c_str(), dir.path().c_str(), 0, 0), 0);
}

// True when `part` is `whole` with some bytes left out.
bool IsSubsequence(const std::string& part, const std::string& whole) {
  std::size_t i = 0;
  for (char c : whole)
    if (i < part.size() && part[i] == c) ++i;
  return i == part.size();
}

TEST(CheckTextIndentMarginLeft, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = DropPairs(*input);
    EXPECT_EQ(run.result, 1) << path;
    EXPECT_TRUE(IsSubsequence(run.output, *input)) << path;
    EXPECT_TRUE(DropPairs(run.output).output == run.output) << path;
  }
}

// The pass as first written: every byte stepped, the values compared as
// the standard conversion reads them. The oracle for the pass, which passes
// over the tags its state does not react to.
namespace literal {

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

struct Declaration {
  bool found = false, colon = false, present = false, number = false;
  int unit = 0;
  std::size_t first = 0, last = 0, start = 0;

  void Read(const std::string& s, std::size_t p, const std::string& name) {
    const char b = s[p];
    if (!found) {
      const char before = p > 0 ? s[p - 1] : '\0';
      if (NoCase(s, p, name + ":") && (Blank(before) || before == '\'' || before == ';')) {
        first = last = p;
        found = present = true;
      }
    } else if (!colon) {
      colon = b == ':';
    } else if (!number) {
      if (b == '-' || (b >= '0' && b <= '9')) start = p, number = true;
    } else {
      const char next = At(s, p + 1);
      if (next == ';' || next == '\'') {
        last = p;
        found = false;
      } else if (b == 'p' && next == 't') {
        unit = 1;
      } else if (b == 'm' && next == 'm') {
        unit = 2;
      } else if (b == 'p' && next == 'x') {
        unit = 3;
      }
    }
  }
};

// A digit string as strtol reads it with base 0, kept in 16 bits.
std::int16_t Digits(const std::string& digits) {
  unsigned long long value = 0;
  const bool octal = !digits.empty() && digits[0] == '0';
  for (char c : digits) {
    const int d = c - '0';
    if (octal && d >= 8) break;
    value = value * (octal ? 8 : 10) + static_cast<unsigned>(d);
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

struct Value {
  bool minus = false;
  std::int16_t integer = 0, fraction = 0;
};

Value Parse(const std::string& s, const Declaration& d) {
  Value v;
  std::string integer, fraction;
  bool in_fraction = false;
  for (std::size_t i = d.start; i <= d.last; ++i) {
    const char b = At(s, i);
    if (b == '-') {
      v.minus = true;
    } else if (b == '.') {
      in_fraction = true;
    } else if (b >= '0' && b <= '9') {
      (in_fraction ? fraction : integer) += b;
    }
  }
  v.integer = Digits(integer);
  v.fraction = Digits(fraction);
  return v;
}

std::string DropPairs(const std::string& s) {
  bool tag = false, comment = false, head = false, paragraph = false, start_tag = false;
  bool style = false;
  int quotes = 0;
  Declaration ml, ti;
  std::vector<std::pair<std::size_t, std::size_t>> drops;
  auto drop = [&](const Declaration& d) {
    drops.emplace_back(d.first, At(s, d.last + 1) == ';' ? d.last + 1 : d.last);
  };
  auto examine = [&](std::size_t p) {
    if (head) {
      if (TagName(s, p, "</head")) head = false;
      return;
    }
    if (TagName(s, p, "<head")) {
      head = true;
      return;
    }
    if (!paragraph) {
      if (TagName(s, p, "<p")) paragraph = start_tag = true, ml = ti = Declaration{};
      return;
    }
    if (TagName(s, p, "</p")) {
      paragraph = false;
      if (ml.present && ti.present) {
        const Value a = Parse(s, ml), b = Parse(s, ti);
        if (ml.unit == ti.unit && ml.unit != 0 && !ml.found && !ti.found && a.minus != b.minus &&
            a.integer == b.integer && a.fraction == b.fraction)
          drop(ml), drop(ti);
      }
    }
    if (start_tag) {
      if (!style) {
        if (p > 0 && Blank(s[p - 1]) && NoCase(s, p, "style=")) style = true, quotes = 0;
        return;
      }
      if (s[p] == '\'') ++quotes;
      if (quotes == 1) {
        ml.Read(s, p, "margin-left");
        ti.Read(s, p, "text-indent");
      } else if (quotes == 2) {
        quotes = 0;
        style = false;
      }
    } else if (TagName(s, p, "<img") || TagName(s, p, "<area")) {
      ml.present = ti.present = false;
    }
  };
  for (std::size_t p = 0; p < s.size(); ++p) {
    if (s[p] == '<' && !comment) {
      tag = true;
      style = false;
      quotes = 0;
      if (NoCase(s, p, "<!--")) comment = true;
      examine(p);
    } else if (s[p] == '>' && tag) {
      if (!comment) {
        tag = start_tag = false;
      } else if (p >= 2 && NoCase(s, p - 2, "-->")) {
        tag = comment = start_tag = false;
      } else {
        examine(p);
      }
    } else if (tag) {
      examine(p);
    }
  }
  std::vector<bool> dropped(s.size(), false);
  for (const auto& [first, last] : drops)
    for (std::size_t i = first; i <= last; ++i) dropped[i] = true;
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!dropped[i]) out += s[i];
  return out;
}

}  // namespace literal

TEST(CheckTextIndentMarginLeft, MatchesTheByteByByteScan) {
  const std::vector<std::string> pieces = {
      "<p ", "<p>", "</p>", "</P ", "<P style='", "<img ", "<area ", "<i>", "<a ", "<h1>", "<head>",
      "</head>", "<!--", "-->", "<![if !vml]>", "<", ">", "'", ";", ":", " ", "\r\n", " style='",
      " STYLE=", "margin-left:", "MARGIN-LEFT:", "text-indent:", ";text-indent:", "'margin-left:",
      "mso-para-margin-left:", "18.0pt", "-18.0pt", "-18pt", "18", "010", "08", "-8", "1.5mm",
      "-1.5mm", "3px", "-3px", "pt", "x", "-", ".",
      // Whole paragraphs, so that pairs are often complete.
      "<p style='margin-left:18.0pt;text-indent:-18.0pt'>",
      "<p class=a style='text-indent:-8pt;margin-left:010pt'>",
      "<P STYLE='margin-left:-3px;mso-x:1;text-indent:3px'>",
      "<p style=\"margin-left:1pt;text-indent:-1pt\">", "margin-left:18.0pt;",
      "text-indent:-18.0pt'", "x</p>"};
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int count = 3 + static_cast<int>(random() % 90);
    for (int k = 0; k < count; ++k) input += pieces[random() % pieces.size()];
    // The pass reads the document with two zero bytes after it.
    std::string expected = literal::DropPairs(input + std::string(2, '\0'));
    expected.resize(expected.size() - 2);
    const test::PassRun run = DropPairs(input);
    ASSERT_EQ(run.result, 1) << input;
    ASSERT_EQ(run.output, expected) << input;
  }
}

}  // namespace

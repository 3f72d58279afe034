#include "frame/matchers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using wp::ByteView;

// The text as the passes see it: the bytes and the two-byte zero tail.
struct Doc {
  std::string bytes;
  explicit Doc(std::string text) : bytes(std::move(text)) { bytes.append(2, '\0'); }
  ByteView view() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()),
            static_cast<std::uint32_t>(bytes.size())};
  }
};

enum class M { kExact, kNoCase, kTagName, kAttribute, kSelector, kProperty, kRuleProperty };

struct MatchCase {
  M matcher;
  const char* text;
  std::uint32_t position;
  const char* pattern;
  bool expected;
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
  return out << "'" << c.text << "' at " << c.position << " '" << c.pattern << "'";
}

bool Match(M m, ByteView t, std::uint32_t p, const char* pattern) {
  switch (m) {
    case M::kExact: return wp::MatchExactAt(t, p, pattern);
    case M::kNoCase: return wp::MatchNoCaseAt(t, p, pattern);
    case M::kTagName: return wp::MatchTagNameAt(t, p, pattern);
    case M::kAttribute: return wp::MatchAttributeAt(t, p, pattern);
    case M::kSelector: return wp::MatchSelectorAt(t, p, pattern);
    case M::kProperty: return wp::MatchPropertyAt(t, p, pattern);
    case M::kRuleProperty: return wp::MatchRulePropertyAt(t, p, pattern);
  }
  return false;
}

class Matchers : public testing::TestWithParam<MatchCase> {};

TEST_P(Matchers, MatchAsSpecified) {
  const MatchCase& c = GetParam();
  Doc doc(c.text);
  EXPECT_EQ(Match(c.matcher, doc.view(), c.position, c.pattern), c.expected)
      << "text '" << c.text << "' at " << c.position << " pattern '" << c.pattern << "'";
}

INSTANTIATE_TEST_SUITE_P(
    All, Matchers,
    testing::Values(
        // Exact and folding prefixes; the zero tail stops a match at the end.
        MatchCase{M::kExact, "<html lang=ja>", 0, "<html ", true},
        MatchCase{M::kExact, "<HTML lang=ja>", 0, "<html ", false},
        MatchCase{M::kNoCase, "<HTML>", 0, "<html", true},
        MatchCase{M::kNoCase, "<HtMl>", 0, "<html", true},
        MatchCase{M::kNoCase, "<!--[if gte mso 9]>", 0, "<!--", true},
        MatchCase{M::kNoCase, "<!-", 0, "<!--", false}, MatchCase{M::kNoCase, "ab", 1, "bc", false},
        // Bytes above 127 are compared unchanged, never folded.
        MatchCase{M::kNoCase, "\xC4x", 0, "\xE4x", false},
        // Tag names must end at a space, '>', TAB, CR or LF.
        MatchCase{M::kTagName, "<head>", 0, "<head", true},
        MatchCase{M::kTagName, "<HEAD lang=x>", 0, "<head", true},
        MatchCase{M::kTagName, "<head\r\n>", 0, "<head", true},
        MatchCase{M::kTagName, "<header>", 0, "<head", false},
        MatchCase{M::kTagName, "<head", 0, "<head", false},
        // Attributes: '=' right after, white space right before.
        MatchCase{M::kAttribute, "<p class=x>", 3, "class", true},
        MatchCase{M::kAttribute, "<p\tCLASS=x>", 3, "class", true},
        MatchCase{M::kAttribute, "<p class =x>", 3, "class", false},
        MatchCase{M::kAttribute, "<p xml:lang=x>", 7, "lang", false},
        MatchCase{M::kAttribute, "class=x", 0, "class", false},
        // Selectors.
        MatchCase{M::kSelector, "\n.a {x}", 1, ".a", true},
        MatchCase{M::kSelector, " .a{x}", 1, ".a", true},
        MatchCase{M::kSelector, " .ab{x}", 1, ".a", false},
        MatchCase{M::kSelector, "p.a{x}", 1, ".a", false},
        // Properties: ':' right after; before a space, apostrophe, ';', TAB, LF, CR.
        MatchCase{M::kProperty, "style='margin-left:1pt'", 7, "margin-left", true},
        MatchCase{M::kProperty, ";margin-left:1pt", 1, "margin-left", true},
        MatchCase{M::kProperty, "\"margin-left:1pt", 1, "margin-left", false},
        MatchCase{M::kProperty, ";margin-left :1pt", 1, "margin-left", false},
        MatchCase{M::kProperty, "{margin-left:1pt", 1, "margin-left", false},
        MatchCase{M::kRuleProperty, "{margin-left:1pt", 1, "margin-left", true},
        MatchCase{M::kRuleProperty, "-margin-left:1pt", 1, "margin-left", false}));

TEST(MatchCountedAt, ComparesTheGivenNumberOfBytes) {
  Doc doc("MsoNormal x");
  // The name's length: a prefix match.
  EXPECT_TRUE(wp::MatchCountedAt(doc.view(), 0, "MsoNormal", 9));
  EXPECT_TRUE(wp::MatchCountedAt(doc.view(), 0, "MsoNorm", 7));
  // The name's length plus one: the pattern ends exactly at the last count.
  EXPECT_TRUE(wp::MatchCountedAt(doc.view(), 0, "MsoNormal", 10));
  // The pattern ends before the count runs out: no match.
  EXPECT_FALSE(wp::MatchCountedAt(doc.view(), 0, "MsoNormal", 11));
  EXPECT_FALSE(wp::MatchCountedAt(doc.view(), 0, "msonormal", 9));
  // Count 0 compares the first byte only.
  EXPECT_TRUE(wp::MatchCountedAt(doc.view(), 0, "Mxx", 0));
  EXPECT_FALSE(wp::MatchCountedAt(doc.view(), 0, "xxx", 0));
  // Never across the end.
  EXPECT_FALSE(wp::MatchCountedAt(doc.view(), 10, "xyz", 3));
}

TEST(Classifiers, AttributeStartAndNameEnd) {
  Doc doc("<p class=x\tid=y 9=z>");
  EXPECT_TRUE(wp::IsAttributeStart(doc.view(), 3));
  EXPECT_TRUE(wp::IsAttributeStart(doc.view(), 11));
  EXPECT_FALSE(wp::IsAttributeStart(doc.view(), 4));
  EXPECT_FALSE(wp::IsAttributeStart(doc.view(), 16));  // a digit
  EXPECT_FALSE(wp::IsAttributeStart(doc.view(), 0));
  for (char c : std::string(" \n\r>")) EXPECT_TRUE(wp::IsNameEnd(static_cast<std::uint8_t>(c)));
  for (char c : std::string("\ta=/")) EXPECT_FALSE(wp::IsNameEnd(static_cast<std::uint8_t>(c)));
}

struct DecimalCase {
  const char* text;
  std::uint32_t first;
  std::uint32_t last;
  double expected;
};

std::ostream& operator<<(std::ostream& out, const DecimalCase& c) {
  return out << "'" << c.text << "' " << c.first << ".." << c.last;
}

class ParseDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimal, ReadsLoosely) {
  const DecimalCase& c = GetParam();
  Doc doc(c.text);
  const double got = wp::ParseDecimal(doc.view(), c.first, c.last);
  EXPECT_DOUBLE_EQ(got, c.expected) << c.text;
  if (c.expected == 0.0 && std::strchr(c.text, '-') != nullptr) {
    EXPECT_TRUE(std::signbit(got));
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, ParseDecimal,
    testing::Values(DecimalCase{"12pt", 0, 0, 12.0}, DecimalCase{"-1.5em", 0, 0, -1.5},
                    DecimalCase{"1,5", 0, 0, 15.0}, DecimalCase{"1.2.3", 0, 0, 1.23},
                    DecimalCase{"5-3", 0, 0, -53.0}, DecimalCase{"0.05", 0, 0, 0.05},
                    DecimalCase{"-", 0, 0, -0.0}, DecimalCase{"", 0, 0, 0.0},
                    DecimalCase{"pt", 0, 0, 0.0}, DecimalCase{"x:12.5pt;", 2, 5, 12.5},
                    DecimalCase{"x:12.5pt;", 5, 2, 0.0},
                    // A range past the end is clipped to the text.
                    DecimalCase{"x:42", 2, 999, 42.0}));

TEST(TagScan, StandardForm) {
  Doc doc("a<b>c<!-- <x> -- > -->d</e>");
  wp::TagScan scan;
  std::string inside;
  const ByteView v = doc.view();
  for (std::uint32_t i = 0; i < v.size; ++i) {
    scan.Step(v, i);
    inside += scan.InsideTag() ? 'T' : (scan.in_comment ? 'C' : '.');
  }
  // The tag covers its '<' up to before its '>'; the comment hides the tags in it
  // and ends only at a '>' that closes "-->".
  EXPECT_EQ(inside.substr(0, 27), ".TT..CCCCCCCCCCCCCCCC..TTT.");
}

}  // namespace

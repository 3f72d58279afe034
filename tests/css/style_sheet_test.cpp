#include "css/style_sheet.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frame/matchers.h"
#include "support.h"

namespace {

// The text followed by the two zero bytes that a pass's document ends with;
// the zero tail is part of every scan.
std::string Tail(std::string text) {
  return text.append(2, '\0');
}

// A view of a text that has its zero tail.
wp::ByteView View(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()),
          static_cast<std::uint32_t>(text.size())};
}

// A head whose style element holds `rules` inside an HTML comment, as Word
// writes it.
std::string WordHead(const std::string& rules, const std::string& body = "") {
  return "<html>\r\n<head>\r\n<style>\r\n<!--\r\n" + rules +
         "\r\n-->\r\n</style>\r\n</head>\r\n<body>" + body + "</body>\r\n</html>\r\n";
}

// One line per record: the rule's text, then its selectors as
// element/part-kind/name (or the at-rule type), then its font size.
std::string Describe(const std::string& text, const wp::RuleRecord& r) {
  const wp::ByteView v = View(text);
  std::ostringstream out;
  out << '`' << wp::Slice(v, r.first, r.last) << "` ";
  if (r.kind == wp::kAtRule) {
    out << '@' << r.part_kinds[0];
  } else {
    for (std::uint32_t s = 0; s < r.selector_count; ++s) {
      out << (s ? " " : "") << wp::ElementName(v, r, s) << '/' << r.part_kinds[s] << '/'
          << wp::PartName(v, r, s);
    }
  }
  if (r.font_size_index != 0) {
    out << " font " << r.font_unit << ':' << r.font_size;
    if (!wp::MatchNoCaseAt(v, r.font_size_index, "font-size")) out << " (index off)";
  }
  if (r.selector_count != r.selector_count_copy || r.font_size_index != r.font_size_index_copy)
    out << " (copies differ)";
  return out.str();
}

std::vector<std::string> Scan(const std::string& document) {
  const std::string text = Tail(document);
  wp::RuleTable table = wp::ReadStyleSheet(View(text));
  std::vector<std::string> lines;
  for (const wp::RuleRecord& r : table.records) lines.push_back(Describe(text, r));
  return lines;
}

struct ScanCase {
  const char* name;
  std::string text;
  std::vector<std::string> records;
};

std::ostream& operator<<(std::ostream& out, const ScanCase& c) {
  return out << c.name;
}

class ScanStyleRules : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanStyleRules, RecordsRules) {
  EXPECT_EQ(Scan(GetParam().text), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    All, ScanStyleRules,
    testing::Values(
        ScanCase{"WordRule",
                 WordHead("p.MsoNormal\r\n\t{font-size:10.5pt;}"),
                 {"`p.MsoNormal\r\n\t{font-size:10.5pt;}` p/2/MsoNormal font 1:10.5"}},
        ScanCase{"Group",
                 WordHead(" p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{margin:0mm;}"),
                 {"`p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{margin:0mm;}` "
                  "p/2/MsoNormal li/2/MsoNormal div/2/MsoNormal"}},
        ScanCase{"ClassesWithoutElement",
                 WordHead(".a, .b\r\n{color:red}"),
                 {"`.a, .b\r\n{color:red}` /2/a /2/b"}},
        ScanCase{"Parts",
                 WordHead("a:link, #top, ul>li, h1+p, td[x], td[x=y], *.c\r\n{}"),
                 {"`a:link, #top, ul>li, h1+p, td[x], td[x=y], *.c\r\n{}` a/256/link /4/top "
                  "ul/16/li h1/32/p td/64/x td/128/x=y] */2/c"}},
        ScanCase{"NineSelectorsAtMost",
                 WordHead("a,b,c,d,e,f,g,h,i,j,k,l\r\n{}"),
                 // The bytes of the tenth and later selectors continue the ninth.
                 {"`a,b,c,d,e,f,g,h,i,j,k,l\r\n{}` a/0/ b/0/ c/0/ d/0/ e/0/ f/0/ g/0/ h/0/ "
                  "i,j,k,l/0/"}},
        // A space before '{' makes a descendant part that swallows the block.
        ScanCase{
            "SpaceBeforeBrace", WordHead("h1 {font-size:12pt}"), {"`h1 {font-size:12pt}` h1/8/"}},
        ScanCase{"ClassNameRunsToBrace", WordHead("p.a b {x:y}"), {"`p.a b {x:y}` p/2/a b {x:y"}},
        ScanCase{
            "FontSizes",
            WordHead("a\r\n{font-size:x-small}\r\nb\r\n{font-size:smaller}\r\n"
                     "c\r\n{font-size:12px}\r\nd\r\n{font-size:4mm}\r\n"
                     "e\r\n{font-size:1.2em}\r\nf\r\n{font-size:-2pt}\r\n"
                     "g\r\n{font-size: 12pt}\r\nh\r\n{FONT-SIZE:8pt;font-size:9pt}"),
            {"`a\r\n{font-size:x-small}` a/0/ font 1:2", "`b\r\n{font-size:smaller}` b/0/ font 1:3",
             "`c\r\n{font-size:12px}` c/0/ font 3:12", "`d\r\n{font-size:4mm}` d/0/ font 2:4",
             "`e\r\n{font-size:1.2em}` e/0/ font 0:1.2", "`f\r\n{font-size:-2pt}` f/0/ font 1:-2",
             "`g\r\n{font-size: 12pt}` g/0/ font 0:0",
             "`h\r\n{FONT-SIZE:8pt;font-size:9pt}` h/0/ font 1:9"}},
        ScanCase{"NotFontSize",
                 WordHead("p\r\n{mso-ansi-font-size:12pt;font-size-adjust:0.5}"),
                 {"`p\r\n{mso-ansi-font-size:12pt;font-size-adjust:0.5}` p/0/"}},
        ScanCase{
            "AtRules",
            WordHead("@import url(a.css);\r\n@charset \"x\";\r\n@font-face\r\n\t{a:b};\r\n"
                     "@page Section1\r\n\t{size:1in;}\r\n@list l0\r\n\t{x:y}"),
            {"`@import url(a.css);` @4", "`@charset \"x\";` @8", "`@font-face\r\n\t{a:b};` @32",
             "`@page Section1\r\n\t{size:1in;}` @16", "`@list l0\r\n\t{x:y}` @1"}},
        // Braces are not counted: the media rule ends inside, and its last '}'
        // opens a rule that runs to the next '}'.
        ScanCase{"MediaEndsAtFirstBrace",
                 WordHead("@media print { p {color:red} }\r\ndiv\r\n{}"),
                 {"`@media print { p {color:red}` @2", "`}\r\ndiv\r\n{}` }/0/ div/0/"}},
        ScanCase{
            "CssComments",
            WordHead("/* Font Definitions */\r\n p /* x */\r\n{color:red; /* font-size:1pt */}"),
            {"`p /* x */\r\n{color:red; /* font-size:1pt */}` p/8/"}},
        ScanCase{"NoCommentNoRules",
                 "<head><style>p\r\n{font-size:1pt}</style></head><body></body>",
                 {}},
        ScanCase{"OutsideHead", "<head></head><style><!--\r\np\r\n{}\r\n--></style>", {}},
        // The style blocks Word writes: one in a conditional comment before the
        // main one, the main one, and a second one inside a conditional
        // comment after it. Neither the closer of a comment nor a style start
        // tag is rule text, and no rule runs from one block into the next.
        ScanCase{"WordBlocks",
                 "<head>\r\n<!--[if !mso]>\r\n<style>\r\nv\\:* {behavior:url(#default#VML);}\r\n"
                 "</style>\r\n<![endif]-->\r\n<style>\r\n<!--\r\np.a\r\n\t{margin:0}\r\n-->\r\n"
                 "</style>\r\n<!--[if gte mso 10]>\r\n<style>\r\n table.b\r\n\t{x:y;}\r\n"
                 "</style>\r\n<![endif]-->\r\n</head>",
                 {"`v\\:* {behavior:url(#default#VML);}` v\\/256/* {behavior:url(#default#VML);",
                  "`p.a\r\n\t{margin:0}` p/2/a", "`table.b\r\n\t{x:y;}` table/2/b"}},
        ScanCase{"OpenRuleDroppedAtCommentEnd",
                 "<head><style><!--\r\np\r\n{x:y}\r\nli\r\n{x:y\r\n--></style>"
                 "<style><!--\r\ndiv\r\n{}\r\n--></style></head>",
                 {"`p\r\n{x:y}` p/0/", "`div\r\n{}` div/0/"}},
        ScanCase{"OpenRuleDroppedAtStyleEnd",
                 "<head><!--[if x]><style>p\r\n{x:y</style><![endif]-->"
                 "<style><!--\r\na\r\n{}\r\n--></style></head>",
                 {"`a\r\n{}` a/0/"}},
        ScanCase{"OpenRuleDroppedAtHeadEnd", "<head><style><!--\r\np\r\n{x:y</head>}", {}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST(ScanStyleRules, TableCapacityLimitsRecords) {
  const std::string text = Tail(WordHead("a}b}c}d}"));  // rules without '{'
  wp::RuleTable small(2);
  EXPECT_EQ(wp::ScanStyleRules(View(text), small), 2u);
  wp::RuleTable none(0);
  EXPECT_EQ(wp::ScanStyleRules(View(text), none), 0u);
  EXPECT_EQ(wp::CountStyleRules(View(text)), 0u);
}

TEST(CountStyleRules, CountsBracesAndSemicolonAtRules) {
  EXPECT_EQ(
      wp::CountStyleRules(View(Tail(WordHead("@import x;\r\n@CHARSET y;\r\np\r\n{}\r\na{}")))), 4u);
  EXPECT_EQ(wp::CountStyleRules(View(Tail("<head><style>p{}</style></head>"))), 0u);
  EXPECT_EQ(wp::CountStyleRules(View(Tail(""))), 0u);
  wp::RuleTable table(10);
  EXPECT_EQ(wp::ScanStyleRules(wp::ByteView{}, table), 0u);
}

// Flags of the selectors of each rule, then the verdict: "12/2" is a rule of
// two selectors, the first matched and the second not, verdict 2.
std::vector<std::string> Usage(const std::string& rules, const std::string& body) {
  const std::string text = Tail("<head><style><!--\r\n" + rules + "\r\n--></style></head>" + body);
  const wp::ByteView v = View(text);
  wp::RuleTable table = wp::ReadStyleSheet(v);
  const std::uint32_t body_start = static_cast<std::uint32_t>(text.find("</head>") + 7);
  wp::CheckClassUsage(v, table, table.count(), body_start);
  std::vector<std::string> out;
  for (const wp::RuleRecord& r : table.records) {
    std::string line;
    for (std::uint32_t s = 0; s < r.selector_count; ++s) line += char('0' + r.flags[s]);
    out.push_back(line + "/" + char('0' + r.verdict));
  }
  return out;
}

struct UsageCase {
  const char* name;
  std::string rules;
  std::string body;
  std::vector<std::string> verdicts;
};

std::ostream& operator<<(std::ostream& out, const UsageCase& c) {
  return out << c.name;
}

class CheckClassUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CheckClassUsage, GivesFlagsAndVerdicts) {
  EXPECT_EQ(Usage(GetParam().rules, GetParam().body), GetParam().verdicts);
}

const std::string kGroup =
    "p.MsoNormal, li.MsoNormal\r\n{}\r\nP.MsoNormal\r\n{}\r\n.MsoNormal\r\n{}";

INSTANTIATE_TEST_SUITE_P(
    All, CheckClassUsage,
    testing::Values(
        UsageCase{"ElementAndClass", kGroup, "<p class=MsoNormal>x</p>", {"12/2", "2/1", "1/3"}},
        UsageCase{"QuotedClass", kGroup, "<p class=\"MsoNormal\">", {"12/2", "2/1", "1/3"}},
        // Every name of a class value counts as a use.
        UsageCase{"SeveralNames", kGroup, "<li class='x MsoNormal'>", {"21/2", "2/1", "1/3"}},
        UsageCase{
            "UnquotedValueIsOneName", kGroup, "<p class=MsoNormal\tx>", {"12/2", "2/1", "1/3"}},
        UsageCase{"CaseSensitive", kGroup, "<p class=msonormal>", {"22/1", "2/1", "2/1"}},
        UsageCase{"NoTag", kGroup, "just text", {"00/0", "0/0", "0/0"}},
        UsageCase{"TagsInCommentsDoNotCount",
                  kGroup,
                  "<!-- <p class=MsoNormal> --><b>",
                  {"22/1", "2/1", "2/1"}},
        UsageCase{"Ids",
                  "#top\r\n{}\r\ndiv#top\r\n{}\r\np#top\r\n{}\r\n#*\r\n{}",
                  "<div id=\"top\">",
                  {"1/3", "1/3", "2/1", "1/3"}},
        UsageCase{"OtherPartsNeedTheElement",
                  "a:link, span.x\r\n{}\r\nh1\r\n{}\r\n*\r\n{}",
                  "<a href=x>",
                  {"12/2", "2/1", "1/3"}},
        UsageCase{"StarClass", "p.*\r\n{}\r\n*.a\r\n{}", "<p><b class=a>", {"1/3", "1/3"}},
        UsageCase{"EmptyQuotedValue", ".id\r\n{}", "<p class=\"\" id=x>", {"2/1"}}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(CheckClassUsage, AtRulesKeepTheirVerdict) {
  EXPECT_EQ(Usage("@font-face\r\n{}\r\np\r\n{}", "<p>"), (std::vector<std::string>{"/0", "1/3"}));
}

TEST(ScanStyleRules, CorpusRulesLieInsideTheirDocument) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto document = test::ReadFile(path);
    ASSERT_TRUE(document);
    const std::string text = Tail(*document);
    const wp::ByteView v = View(text);
    wp::RuleTable table = wp::ReadStyleSheet(v);
    EXPECT_LE(table.count(), wp::CountStyleRules(v) + 10) << path;
    std::uint32_t previous_last = 0;
    for (const wp::RuleRecord& r : table.records) {
      EXPECT_GT(r.first, previous_last) << path;
      EXPECT_LE(r.first, r.last) << path;
      EXPECT_LT(r.last, document->size()) << path;
      const char end = text[r.last];
      EXPECT_TRUE(end == '}' || end == ';') << path << ": " << Describe(text, r);
      // No rule holds markup: the blocks' own tags and closers are never rule text.
      const std::string rule = text.substr(r.first, r.last - r.first + 1);
      EXPECT_EQ(rule.find("-->"), std::string::npos) << path << ": " << rule.substr(0, 80);
      EXPECT_EQ(rule.find("<style"), std::string::npos) << path << ": " << rule.substr(0, 80);
      previous_last = r.last;
    }
    wp::CheckClassUsage(v, table, table.count(), 0);
  }
}

}  // namespace

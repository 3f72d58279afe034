#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "webprep.h"

namespace {

// Office ends its lines with CR LF; the fixtures are written with "\n".
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

test::PassRun DeleteCss(int options, const std::string& input) {
  return test::RunPass(
      [options](const char* s, const char* t) {
        return fHTMLUnkownClassDeleteCSS(s, t, options, 7);
      },
      input);
}

std::string Page(const std::string& rules, const std::string& body) {
  return Crlf("<html>\n<head>\n<style>\n<!--\n" + rules + "-->\n</style>\n</head>\n<body>" + body +
              "</body>\n</html>\n");
}

const std::string kRules =
    " /* Font Definitions */\n"
    " @font-face\n\t{font-family:Century;}\n"
    " /* Style Definitions */\n"
    " p.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin:0mm;}\n"
    "h1\n\t{font-size:12pt;}\n"
    "a:link, span.MsoHyperlink\n\t{color:blue;}\n"
    "@page Section1\n\t{size:595pt;}\n"
    "div.Section1\n\t{page:Section1;}\n"
    "@list l0\n\t{x:y;}\n"
    "@import url(a.css);\n"
    "@media print\n\t{p\n\t{color:red;}}\n";
const std::string kBody = "<div class=Section1><p class=MsoNormal><a href=x>y</a></p></div>";

struct DeleteCase {
  const char* name;
  int options;
  std::string rules;
  std::string body;
  std::string expected_rules;
};

std::ostream& operator<<(std::ostream& out, const DeleteCase& c) {
  return out << c.name;
}

class UnknownClassDeleteCss : public testing::TestWithParam<DeleteCase> {};

TEST_P(UnknownClassDeleteCss, RemovesChosenRules) {
  const DeleteCase& c = GetParam();
  const test::PassRun run = DeleteCss(c.options, Page(c.rules, c.body));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, Page(c.expected_rules, c.body));
}

INSTANTIATE_TEST_SUITE_P(
    All, UnknownClassDeleteCss,
    testing::Values(
        DeleteCase{"NothingChosen", 0, kRules, kBody, kRules},
        DeleteCase{"OtherAtRules", 1, kRules, kBody,
                   " /* Font Definitions */\n"
                   " @font-face\n\t{font-family:Century;}\n"
                   " /* Style Definitions */\n"
                   " p.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin:0mm;}\n"
                   "h1\n\t{font-size:12pt;}\n"
                   "a:link, span.MsoHyperlink\n\t{color:blue;}\n"
                   "@page Section1\n\t{size:595pt;}\n"
                   "div.Section1\n\t{page:Section1;}\n"
                   "@import url(a.css);\n"
                   "@media print\n\t{p\n\t{color:red;}}\n"},
        DeleteCase{"FontFaceWithItsSpaceAndLineBreak", 2, kRules, kBody,
                   " /* Font Definitions */\n"
                   " /* Style Definitions */\n"
                   " p.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin:0mm;}\n"
                   "h1\n\t{font-size:12pt;}\n"
                   "a:link, span.MsoHyperlink\n\t{color:blue;}\n"
                   "@page Section1\n\t{size:595pt;}\n"
                   "div.Section1\n\t{page:Section1;}\n"
                   "@list l0\n\t{x:y;}\n"
                   "@import url(a.css);\n"
                   "@media print\n\t{p\n\t{color:red;}}\n"},
        DeleteCase{"PageKeepsRulesNamingIt", 4, kRules, kBody,
                   " /* Font Definitions */\n"
                   " @font-face\n\t{font-family:Century;}\n"
                   " /* Style Definitions */\n"
                   " p.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin:0mm;}\n"
                   "h1\n\t{font-size:12pt;}\n"
                   "a:link, span.MsoHyperlink\n\t{color:blue;}\n"
                   "div.Section1\n\t{page:Section1;}\n"
                   "@list l0\n\t{x:y;}\n"
                   "@import url(a.css);\n"
                   "@media print\n\t{p\n\t{color:red;}}\n"},
        DeleteCase{"UnusedSelectors", 8, kRules, kBody,
                   " /* Font Definitions */\n"
                   " @font-face\n\t{font-family:Century;}\n"
                   " /* Style Definitions */\n"
                   " p.MsoNormal\n\t{margin:0mm;}\n"
                   "a:link\n\t{color:blue;}\n"
                   "@page Section1\n\t{size:595pt;}\n"
                   "div.Section1\n\t{page:Section1;}\n"
                   "@list l0\n\t{x:y;}\n"
                   "@import url(a.css);\n"
                   "@media print\n\t{p\n\t{color:red;}}\n"},
        DeleteCase{"PseudoClassNeverGoesAlone", 8, "a:link, span.MsoHyperlink\n\t{color:blue;}\n",
                   "<span class=MsoHyperlink>x</span>",
                   "a:link, span.MsoHyperlink\n\t{color:blue;}\n"},
        DeleteCase{"ClassCaseMatters", 8, ".MsoNormal\n\t{x:y;}\n", "<p class=msonormal>", ""},
        DeleteCase{"IdsOfTheBody", 8, "#top, #gone, div#top\n\t{x:y;}\n", "<div id=top>",
                   "#top, div#top\n\t{x:y;}\n"},
        DeleteCase{"EveryNameOfAClassValue", 8, ".a, .b, .c\n\t{x:y;}\n", "<p class=\"c a\">",
                   ".a, .c\n\t{x:y;}\n"}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

// One separator stays between the selectors that are kept.
struct GroupCase {
  const char* name;
  std::string body;
  std::string expected_group;
};

std::ostream& operator<<(std::ostream& out, const GroupCase& c) {
  return out << c.name;
}

class SelectorSeparators : public testing::TestWithParam<GroupCase> {};

TEST_P(SelectorSeparators, KeepOneSeparator) {
  const std::string rule = "{x:y;}\n";
  const test::PassRun run = DeleteCss(8, Page("p.a, li.b,\n\tdiv.c\n\t" + rule, GetParam().body));
  EXPECT_EQ(run.output, Page(GetParam().expected_group + "\n\t" + rule, GetParam().body));
}

INSTANTIATE_TEST_SUITE_P(
    All, SelectorSeparators,
    testing::Values(GroupCase{"Middle", "<p class=a><div class=c>", "p.a,\n\tdiv.c"},
                    GroupCase{"First", "<li class=b><div class=c>", "li.b,\n\tdiv.c"},
                    GroupCase{"FirstTwo", "<div class=c>", "div.c"},
                    GroupCase{"LastTwo", "<p class=a>", "p.a"},
                    GroupCase{"All", "<p class=a><li class=b><div class=c>",
                              "p.a, li.b,\n\tdiv.c"}),
    [](const testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

TEST(UnknownClassDeleteCss, WithoutHeadEndTheHeadCountsAsBody) {
  const std::string input = Crlf("<head><style><!--\nstyle\n{x:y}\nh2\n{x:y}\n--></style>");
  EXPECT_EQ(DeleteCss(8, input).output, Crlf("<head><style><!--\nstyle\n{x:y}\n--></style>"));
}

TEST(UnknownClassDeleteCss, SecondWordBlockStaysWhole) {
  // The comment closer of the main block and the start tag of the block in a
  // conditional comment are no rule text, so no rule spans the two blocks.
  const std::string head =
      "<head><style><!--\r\np.a\r\n{}\r\n.gone\r\n{}\r\n-->\r\n</style>\r\n"
      "<!--[if gte mso 10]>\r\n<style>\r\ntable.b\r\n{}\r\n.gone\r\n{}\r\n</style>\r\n"
      "<![endif]-->\r\n</head><body><p class=a><table class=b></body>";
  const std::string expected =
      "<head><style><!--\r\np.a\r\n{}\r\n-->\r\n</style>\r\n"
      "<!--[if gte mso 10]>\r\n<style>\r\ntable.b\r\n{}\r\n</style>\r\n"
      "<![endif]-->\r\n</head><body><p class=a><table class=b></body>";
  EXPECT_EQ(DeleteCss(8, head).output, expected);
}

TEST(UnknownClassDeleteCss, MissingSourceWritesNothing) {
  test::TempDir dir;
  EXPECT_EQ(
      fHTMLUnkownClassDeleteCSS(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(), 15, 0),
      0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
}

std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

TEST(UnknownClassDeleteCss, CorpusDocumentsLoseOnlyRules) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = DeleteCss(15, *input);
    ASSERT_EQ(run.result, 1) << path;
    EXPECT_LE(run.output.size(), input->size()) << path;
    // The markup around the style blocks survives whole, and the body is
    // untouched.
    for (const char* markup : {"-->", "<style", "</style>", "<!--"})
      EXPECT_EQ(CountOf(run.output, markup), CountOf(*input, markup)) << path << ' ' << markup;
    const std::size_t head_end = input->find("</head>");
    if (head_end != std::string::npos) {
      const std::string body = input->substr(head_end);
      ASSERT_GE(run.output.size(), body.size()) << path;
      EXPECT_EQ(run.output.substr(run.output.size() - body.size()), body) << path;
    }
    EXPECT_EQ(DeleteCss(15, run.output).output, run.output) << path;
  }
}

}  // namespace

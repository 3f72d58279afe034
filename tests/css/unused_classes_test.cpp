#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

int RunNoUse(const char* s, const char* t) {
  return fDeleteHTMLNoUseClass(s, t, 3, 4);
}

// An Excel page: the rules inside the commented style element of the head,
// then the body.
std::string Page(const std::string& rules, const std::string& body) {
  return "<html>\r\n<head>\r\n<meta name=ProgId content=Excel.Sheet>\r\n<style>\r\n<!--table\r\n"
         "\t{mso-displayed-decimal-separator:\"\\.\";}\r\n" +
         rules + "-->\r\n</style>\r\n</head>\r\n<body>\r\n" + body + "\r\n</body>\r\n</html>\r\n";
}

std::string Rule(const std::string& name) {
  return "." + name + "\r\n\t{mso-style-parent:style0;\r\n\tcolor:red;}\r\n";
}

struct UseCase {
  const char* name;
  std::string rules;
  std::string body;
  std::string kept_rules;  // what stays of `rules`
};

std::ostream& operator<<(std::ostream& out, const UseCase& c) {
  return out << c.name;
}

class DeleteNoUseClass : public testing::TestWithParam<UseCase> {};

TEST_P(DeleteNoUseClass, CutsExactlyTheUnusedLineStartRules) {
  const UseCase& c = GetParam();
  const test::PassRun run = test::RunPass(RunNoUse, Page(c.rules, c.body));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, Page(c.kept_rules, c.body));
}

const std::string kLong(60, 'n');  // longer than the 50 bytes names are compared by

INSTANTIATE_TEST_SUITE_P(
    All, DeleteNoUseClass,
    testing::Values(
        UseCase{"UnusedGoesWithItsLineBreak", Rule("xl24") + Rule("xl25"), "<td class=xl24>a</td>",
                Rule("xl24")},
        UseCase{"NoneUsed", Rule("xl24") + Rule("xl25"), "<td>a</td>", ""},
        UseCase{"DoubleQuoted", Rule("xl24") + Rule("xl25"), "<td class=\"xl25\">a</td>",
                Rule("xl25")},
        UseCase{"SpacesAroundEquals", Rule("xl24"), "<td class = 'xl24'>a</td>", Rule("xl24")},
        // Every name of a quoted value is a use, not only the first.
        UseCase{"SeveralNamesInAQuotedValue", Rule("a") + Rule("b") + Rule("c"),
                "<td class='a\tb'>x</td>", Rule("a") + Rule("b")},
        UseCase{"UnquotedValueIsOneName", Rule("a") + Rule("b"), "<td class=a b>x</td>", Rule("a")},
        UseCase{"EmptyValueUsesNothing", Rule("a"), "<td class=\"\" a>x</td>", ""},
        UseCase{"NamesAreCaseSensitive", Rule("xl24"), "<td class=XL24>a</td>", ""},
        UseCase{"PrefixIsAnotherName", Rule("xl2") + Rule("xl24"), "<td class=xl24>a</td>",
                Rule("xl24")},
        UseCase{"ValuePrefixIsAnotherName", Rule("xl24"), "<td class=xl2>a</td>", ""},
        UseCase{"ComparedByFirstFiftyBytes", Rule(kLong + "a"), "<td class=" + kLong + "b>x</td>",
                Rule(kLong + "a")},
        UseCase{"IndentedRuleStays", " .xl25\r\n\t{color:red;}\r\n", "<td>a</td>",
                " .xl25\r\n\t{color:red;}\r\n"},
        UseCase{"ElementSelectorStays", "td.xl25\r\n\t{color:red;}\r\n", "<td>a</td>",
                "td.xl25\r\n\t{color:red;}\r\n"},
        // The name runs to the first white space, so "a," names no class.
        UseCase{"GroupGoesWhole", ".a, .b\r\n\t{color:red;}\r\n" + Rule("c"),
                "<td class=b>x</td><td class=c>y</td>", Rule("c")},
        UseCase{"WordSubclassStartsAnAttribute", Rule("x"), "<td subclass=x>a</td>", Rule("x")},
        UseCase{"RuleOnOneLine", ".a{color:red}\r\n.b{color:blue}\r\n", "<td class=b>x</td>",
                ".b{color:blue}\r\n"},
        UseCase{"LfLineEnds", ".a\n\t{color:red;}\n.b\n\t{color:blue;}\n", "<td class=b>x</td>",
                ".b\n\t{color:blue;}\n"},
        UseCase{"BlankLineAfterRule", ".a\r\n\t{x:y;}\r\n\r\n.b\r\n\t{x:y;}\r\n", "", "\r\n"}),
    [](const testing::TestParamInfo<UseCase>& info) { return info.param.name; });

struct KeepCase {
  const char* name;
  std::string input;
};

std::ostream& operator<<(std::ostream& out, const KeepCase& c) {
  return out << c.name;
}

class DeleteNoUseClassKeeps : public testing::TestWithParam<KeepCase> {};

TEST_P(DeleteNoUseClassKeeps, WritesTheDocumentBackUnchanged) {
  const test::PassRun run = test::RunPass(RunNoUse, GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.written);
  EXPECT_EQ(run.output, GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(
    All, DeleteNoUseClassKeeps,
    testing::Values(
        KeepCase{"Empty", ""}, KeepCase{"NoHead", "<style>\r\n<!--\r\n.a\r\n\t{x:y;}\r\n-->"},
        KeepCase{"NoComment", "<head><style>\r\n.a\r\n\t{x:y;}\r\n</style></head><body>"},
        KeepCase{"StyleAfterHead", "<head></head><style><!--\r\n.a\r\n\t{x:y;}\r\n--></style>"},
        KeepCase{"NoClassRules", Page("p\r\n\t{x:y;}\r\n", "<p class=a>")},
        // A rule left open when its comment or style element ends is not
        // continued into the next one, which would cut the markup between
        // them. (After a '>' in the sheet, the end of the comment goes unseen.)
        KeepCase{"OpenRuleEndsWithItsStyleElement",
                 "<head><style>\r\n<!--\r\n.a > p\r\n-->\r\n</style>\r\n"
                 "<style>\r\n<!--\r\np\r\n\t{x:y;}\r\n-->\r\n</style></head><body>"},
        KeepCase{"OpenRuleEndsWithItsComment",
                 "<head><style>\r\n<!--\r\n.a\r\n-->\r\n<!--\r\np\r\n\t{x:y;}\r\n-->\r\n"
                 "</style></head><body>"}),
    [](const testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

TEST(DeleteNoUseClassUses, OnlyTagsAfterTheHeadCount) {
  // A class named in the head (in a class attribute there too) is no use.
  const std::string input =
      "<head><link class=a><style>\r\n<!--\r\n.a\r\n\t{x:y;}\r\n.b\r\n\t{x:y;}\r\n-->\r\n"
      "</style></head>\r\n<body><p class=b></body>";
  const test::PassRun run = test::RunPass(RunNoUse, input);
  EXPECT_EQ(run.output,
            "<head><link class=a><style>\r\n<!--\r\n.b\r\n\t{x:y;}\r\n-->\r\n"
            "</style></head>\r\n<body><p class=b></body>");
}

TEST(DeleteNoUseClassUses, FindsEveryByteItReactsToAfterARunOfAnyLength) {
  // Runs of bytes without a rule are skipped in blocks: the tag bytes, the
  // head's and style element's ends, the rules' dots and braces and the class
  // attributes must be found at any offset, up to the last byte.
  for (int pad = 0; pad < 40; ++pad) {
    const std::string p(pad, ' '), x(pad, 'x');
    const auto page = [&](bool unused_rule) {
      return "<html" + p + ">\r\n" + x + "<head>" + p + "<style" + p + ">" + p + "<!--" + p +
             "\r\n" + (unused_rule ? ".a\r\n\t{" + p + "x:y;" + p + "}\r\n" : "") +
             ".b\r\n\t{x:y;" + p + "}\r\n.c\r\n\t{x:y;}\r\n" + p + "-->" + p + "</style>" + p +
             "</head>" + p + "<body" + p + ">" + x + "<td" + p + " class" + p + "=" + p + "b" + p +
             ">" + x + "</td" + p + "><p class=" + p + "\"" + p + "x c" + p + "\"" + p + ">" + x +
             "<p" + p + " CLASS=";
    };
    EXPECT_EQ(test::RunPass(RunNoUse, page(true)).output, page(false)) << pad;
  }
}

TEST(DeleteNoUseClassUses, ManyRulesAndTagsStayFast) {
  // Many more rules than any fixed table would hold, and a tag for every other
  // one: a scan of every rule at every tag would take minutes here.
  constexpr int kCount = 60000;
  std::string rules, body, kept;
  for (int i = 0; i < kCount; ++i) {
    const std::string rule = Rule("xl" + std::to_string(i));
    rules += rule;
    if (i % 2 == 0) {
      kept += rule;
      body += "<td class=xl" + std::to_string(i) + ">x</td>";
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const test::PassRun run = test::RunPass(RunNoUse, Page(rules, body));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.output, Page(kept, body));
}

TEST(DeleteNoUseClassUses, CorpusDocumentsLoseOnlyRulesAndSettle) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = test::RunPass(RunNoUse, *input);
    EXPECT_EQ(run.result, 1) << path;
    EXPECT_LE(run.output.size(), input->size()) << path;
    // Every class left is used, so a second run removes nothing.
    const test::PassRun again = test::RunPass(RunNoUse, run.output);
    EXPECT_EQ(again.output, run.output) << path;
  }
}

TEST(DeleteNoUseClassUses, MissingSourceGivesZero) {
  test::TempDir dir;
  EXPECT_EQ(RunNoUse(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str()), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
}

}  // namespace

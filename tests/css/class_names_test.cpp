#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "css/style_sheet.h"
#include "support.h"
#include "webprep.h"

namespace {

test::PassRun Rename(const std::string& input) {
  return test::RunPass(
      [](const char* s, const char* t) { return fHTMLChangeClassName(s, t, 1, 2); }, input);
}

std::string Page(const std::string& rules, const std::string& body) {
  return "<html>\r\n<head>\r\n<meta class=MsoNormal>\r\n<style>\r\n<!--\r\n" + rules +
         "\r\n-->\r\n</style>\r\n</head>\r\n<body>" + body + "</body>\r\n</html>\r\n";
}

struct RenameCase {
  const char* name;
  std::string rules;
  std::string body;
  std::string expected_rules;
  std::string expected_body;
};

std::ostream& operator<<(std::ostream& out, const RenameCase& c) {
  return out << c.name;
}

class ChangeClassName : public testing::TestWithParam<RenameCase> {};

TEST_P(ChangeClassName, RenamesSheetAndBody) {
  const RenameCase& c = GetParam();
  const test::PassRun run = Rename(Page(c.rules, c.body));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, Page(c.expected_rules, c.expected_body));
  // A second run finds every class in its short form already.
  EXPECT_EQ(Rename(run.output).output, run.output);
}

INSTANTIATE_TEST_SUITE_P(
    All, ChangeClassName,
    testing::Values(
        RenameCase{"WordGroup", " p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{margin:0mm;}",
                   "<p class=MsoNormal>a</p><div class=MsoNormal>b</div><td class=MsoNormal>"
                   "<li\r\nclass=MsoNormal><pre class=MsoNormal>"
                   "<!--[if x]><p class=MsoNormal><![endif]-->",
                   " p.p001, li.l002, div.d003\r\n\t{margin:0mm;}",
                   // The element compares as a prefix of the tag: p applies to pre.
                   "<p class=p001>a</p><div class=d003>b</div><td class=MsoNormal>"
                   "<li\r\nclass=l002><pre class=p001><!--[if x]><p class=p001><![endif]-->"},
        RenameCase{"ExcelClassesOnAnyTag", ".xl24\r\n\t{x:y;}\r\n.xl25\r\n\t{x:y;}",
                   "<td class=xl24><tr class=xl25><td class=xl2>",
                   ".x001\r\n\t{x:y;}\r\n.x002\r\n\t{x:y;}",
                   "<td class=x001><tr class=x002><td class=xl2>"},
        RenameCase{"Letters", ".MsoHeader\r\n{}\r\n.XL24\r\n{}\r\n*.warn\r\n{}",
                   "<p class=MsoHeader><p class=XL24><b class=warn>",
                   ".s001\r\n{}\r\n.002\r\n{}\r\n*.w003\r\n{}",
                   "<p class=s001><p class=002><b class=w003>"},
        RenameCase{"WholeNamesOnly", ".MsoNormal\r\n{}",
                   "<table class=MsoNormalTable><p class='MsoNormal'><p class=\"MsoNormal,x\">"
                   "<p title=MsoNormal>",
                   ".s001\r\n{}",
                   "<table class=MsoNormalTable><p class='s001'><p class=\"s001,x\">"
                   "<p title=MsoNormal>"},
        // Every name of a class value that a renamed selector applies to.
        RenameCase{"SeveralNames", "p.a\r\n{}\r\n.b\r\n{}", "<p class=\"x a  b\"><div class='a b'>",
                   "p.p001\r\n{}\r\n.b002\r\n{}", "<p class=\"x p001  b002\"><div class='a b002'>"},
        // Rules that apply to the same tags share or add names, so every rule
        // still applies after the renaming.
        RenameCase{"SameClassInTwoRules", ".note\r\n{}\r\np.note\r\n{}\r\n.note\r\n{color:red}",
                   "<p class=note><div class='note'>",
                   ".n001\r\n{}\r\np.p002\r\n{}\r\n.n001\r\n{color:red}",
                   "<p class=\"n001 p002\"><div class='n001'>"},
        // The name of .b runs through the declarations; it stays, but still
        // takes its serial number.
        RenameCase{"NameRunningIntoTheBlock", ".a\r\n{}\r\n.b {x:y}\r\n.c\r\n{}",
                   "<p class=a><p class=b>", ".a001\r\n{}\r\n.b {x:y}\r\n.c003\r\n{}",
                   "<p class=a001><p class=b>"},
        // Inside a value a name ends at a ',' too; the longest old name that
        // ends there or at the value's end is renamed.
        RenameCase{"CommasInValues", ".a\r\n{}\r\n.ab\r\n{}",
                   "<p class=ab,a,c><p class=\"a,b, ab\"><p class=a,><p class=\",a\">"
                   "<p class=abc,ab><p class=a,,>",
                   ".a001\r\n{}\r\n.a002\r\n{}",
                   "<p class=a002,a,c><p class=\"a001,b, a002\"><p class=a001,><p class=\",a\">"
                   "<p class=abc,ab><p class=a001,,>"},
        // A '.' right before the ',' of a group or the '}' of a rule has no
        // name: the delimiter stays.
        RenameCase{"DotWithoutName", ".,p.a\r\n{}\r\n}.}\r\n.b\r\n{}", "<p class=a><p class=b>",
                   ".,p.p002\r\n{}\r\n}.}\r\n.b004\r\n{}", "<p class=p002><p class=b004>"},
        // Bytes no class name has: the name stays whole (it still takes a serial).
        RenameCase{"OddBytesInAName", ".a*b\r\n{}\r\n.c\r\n{}", "<p class=c>",
                   ".a*b\r\n{}\r\n.c002\r\n{}", "<p class=c002>"},
        RenameCase{"RulesWithoutClasses", "p\r\n{}\r\n#id\r\n{}\r\n@page x\r\n{}", "<p class=p>",
                   "p\r\n{}\r\n#id\r\n{}\r\n@page x\r\n{}", "<p class=p>"}),
    [](const testing::TestParamInfo<RenameCase>& info) { return info.param.name; });

TEST(ChangeClassName, NothingWrittenWithoutRules) {
  for (const std::string& input : {Page("", "<p class=a>"), std::string("<p class=a>")}) {
    const test::PassRun run = Rename(input);
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.written);
  }
}

// A "name" that holds bytes no class name has (a comment opener right after
// the '.', here) is left as it is, so a second run finds the same sheet.
TEST(ChangeClassName, OnlyNameBytesAreRenamed) {
  for (const std::string input : {"<head><!--<style>./*/}", "<head><!--<style>.,/*/}"}) {
    const test::PassRun run = Rename(input);
    ASSERT_EQ(run.result, 1) << input;
    EXPECT_EQ(Rename(run.output).output, run.output) << input;
    EXPECT_EQ(run.output.substr(0, run.output.find('.') + 4), input.substr(0, input.find('.') + 4))
        << input;
  }
}

// A file that ends inside an unquoted value which takes several names: the
// quotes go around the file's own bytes, and no zero byte is written.
TEST(ChangeClassName, ValueAtTheEndOfTheFile) {
  const std::string head = "<html><head><style><!--\r\n.a\r\n{}\r\np.a\r\n{}\r\n--></style></head>";
  for (const std::string& value : {std::string("a,"), std::string("a,b")}) {
    const test::PassRun run = Rename(head + "<p class=" + value);
    ASSERT_EQ(run.result, 1) << value;
    EXPECT_EQ(run.output,
              "<html><head><style><!--\r\n.a001\r\n{}\r\np.p002\r\n{}\r\n--></style>"
              "</head><p class=\"p002 a001" +
                  value.substr(1) + "\"")
        << value;
  }
}

TEST(ChangeClassName, SerialKeepsThreeDigits) {
  std::string rules;
  for (int i = 1; i <= 1001; ++i) rules += ".c" + std::to_string(i) + "\r\n{}\r\n";
  const test::PassRun run = Rename(Page(rules, "<b class=c1000><b class=c7>"));
  ASSERT_EQ(run.result, 1);
  EXPECT_NE(run.output.find("\r\n.c999\r\n{}\r\n.c100\r\n{}\r\n.c100\r\n{}\r\n\r\n-->"),
            std::string::npos);
  EXPECT_NE(run.output.find("<b class=c100><b class=c007>"), std::string::npos);
}

TEST(ChangeClassName, LongNamesAndGrowth) {
  // Names far longer than any fixed field, and values that each grow by three
  // bytes, many more than a fixed room would take.
  const std::string long_name(5000, 'q');
  std::string body;
  for (int i = 0; i < 60000; ++i) body += "<b class=z>";
  body += "<i class=" + long_name + ">";
  const test::PassRun run = Rename(Page(".z\r\n{}\r\n." + long_name + "\r\n{}", body));
  ASSERT_EQ(run.result, 1);
  std::string expected_body;
  for (int i = 0; i < 60000; ++i) expected_body += "<b class=z001>";
  expected_body += "<i class=q002>";
  EXPECT_EQ(run.output, Page(".z001\r\n{}\r\n.q002\r\n{}", expected_body));
}

TEST(ChangeClassName, CorpusSheetsGetShortNames) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = Rename(*input);
    if (run.result == 0) {
      EXPECT_FALSE(run.written) << path;
      continue;
    }
    for (char c : {'<', '>', '{', '}'})
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), c),
                std::count(input->begin(), input->end(), c))
          << path << ' ' << c;
    const std::string text = run.output + std::string(2, '\0');  // with its zero tail
    const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(text.data()),
                            static_cast<std::uint32_t>(text.size())};
    for (const wp::RuleRecord& rule : wp::ReadStyleSheet(view).records) {
      for (std::uint32_t s = 0; s < rule.selector_count; ++s) {
        const std::string_view name = wp::PartName(view, rule, static_cast<int>(s));
        // Names that run on into the declarations are left as they are.
        if (rule.part_kinds[s] == wp::kClassPart && name.find_first_of(" {") == name.npos) {
          EXPECT_LE(name.size(), 4u) << path << ": " << name;
        }
      }
    }
    EXPECT_EQ(Rename(run.output).output, run.output) << path;
  }
}

}  // namespace

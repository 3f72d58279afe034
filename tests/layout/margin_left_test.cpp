#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

}  // namespace

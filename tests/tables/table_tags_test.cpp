#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "support.h"
#include "tables/tag_stops.h"
#include "webprep.h"

namespace {

struct CutDownCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const CutDownCase& c) {
  return out << c.name;
}

test::PassRun CutDown(const std::string& input) {
  return test::RunPass(
      [](const char* s, const char* t) { return fTABLETagCodeCutDown(s, t, 5, 6); }, input);
}

class TableTagCodeCutDown : public testing::TestWithParam<CutDownCase> {};

TEST_P(TableTagCodeCutDown, ReducesTableMarkup) {
  const test::PassRun run = CutDown(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Valign, TableTagCodeCutDown,
    testing::Values(
        CutDownCase{"SharedValignMovesBeforeTheClose",
                    "<table><tr><td valign=top>a</td><td class=x valign=top>b</td></tr></table>",
                    "<table><tr valign=top ><td >a</td><td class=x >b</td></tr></table>"},
        CutDownCase{"MovesBeforeTheRowStyle",
                    "<table><tr style='height:12pt'><td valign=bottom>a</td></tr></table>",
                    "<table><tr  valign=bottom style='height:12pt'><td >a</td></tr></table>"},
        CutDownCase{"EachCode",
                    "<table><tr><td valign=middle>a</td></tr><tr><td valign=baseline>b</td></tr>"
                    "<tr><td valign=Top>c</td></tr></table>",
                    "<table><tr valign=middle ><td >a</td></tr><tr valign=baseline ><td >b</td>"
                    "</tr><tr valign=top ><td >c</td></tr></table>"},
        CutDownCase{"ReplacesTheRowsOwnValign",
                    "<table><tr valign=bottom class=r><td valign=top>a</td></tr></table>",
                    "<table><tr  valign=top  class=r><td >a</td></tr></table>"},
        CutDownCase{"DifferentValignsStay",
                    "<table><tr><td valign=top>a</td><td valign=bottom>b</td></tr></table>",
                    "<table><tr><td valign=top>a</td><td valign=bottom>b</td></tr></table>"},
        CutDownCase{"SomeWithoutValignStay",
                    "<table><tr><td valign=top>a</td><td>b</td></tr></table>",
                    "<table><tr><td valign=top>a</td><td>b</td></tr></table>"},
        CutDownCase{"AnyRowspanKeepsEveryValign",
                    "<table><tr><td valign=top rowspan=2>a</td></tr>"
                    "<tr><td valign=top>b</td></tr></table>",
                    "<table><tr><td valign=top rowspan=2>a</td></tr>"
                    "<tr><td valign=top>b</td></tr></table>"},
        CutDownCase{"HeaderCellsDoNotCount",
                    "<table><tr><th valign=bottom>h</th><td valign=top>a</td></tr></table>",
                    "<table><tr valign=top ><th valign=bottom>h</th><td >a</td></tr></table>"},
        CutDownCase{"RowWithoutCellsKeepsItsTag", "<table><tr><th valign=top>h</th></tr></table>",
                    "<table><tr><th valign=top>h</th></tr></table>"},
        CutDownCase{"NestedTableIsItsOwn",
                    "<table><tr><td valign=top>"
                    "<table><tr><td valign=bottom>i</td><td>j</td></tr></table>"
                    "</td><td valign=top>b</td></tr></table>",
                    "<table><tr valign=top ><td >"
                    "<table><tr><td valign=bottom>i</td><td>j</td></tr></table>"
                    "</td><td >b</td></tr></table>"}),
    [](const testing::TestParamInfo<CutDownCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Removals, TableTagCodeCutDown,
    testing::Values(
        CutDownCase{"WidthsAfterTheFirstRow",
                    "<table><tr><td width=64 style='width:48pt'>a</td><td width=32>b</td></tr>"
                    "<tr><td width=64 style='color:red;width:48pt'>c</td></tr></table>",
                    "<table><tr><td width=64 style=''>a</td><td width=32>b</td></tr>"
                    "<tr><td  style='color:red;'>c</td></tr></table>"},
        CutDownCase{"FirstRowStyleWidthAloneStays",
                    "<table><tr><td style='width:48pt'>a</td></tr></table>",
                    "<table><tr><td style='width:48pt'>a</td></tr></table>"},
        CutDownCase{"ColspanKeepsWidthAttributes",
                    "<table><tr><td colspan=2 width=128>a</td></tr>"
                    "<tr><td width=64 style='width:48pt'>b</td></tr></table>",
                    "<table><tr><td colspan=2 width=128>a</td></tr>"
                    "<tr><td width=64 style=''>b</td></tr></table>"},
        CutDownCase{"RowHeightsLeaveTheCells",
                    "<table><tr height=17 style='height:12.75pt'>"
                    "<td height=17 class=x style='height:12.75pt;color:red'>a</td></tr></table>",
                    "<table><tr height=17 style=''>"
                    "<td  class=x style=';color:red'>a</td></tr></table>"},
        CutDownCase{"RowStyleHeightAloneStays",
                    "<table><tr style='height:12pt'><td height=16>a</td></tr>"
                    "<tr><td height=16>b</td></tr></table>",
                    "<table><tr style='height:12pt'><td >a</td></tr>"
                    "<tr><td height=16>b</td></tr></table>"},
        CutDownCase{"HeightWithoutDigitRemovesNothing",
                    "<table><tr style='height:auto'><td height=16 style='height:auto'>a</td></tr>"
                    "<tr height=5><td style='height:auto;width:5pt'>b</td></tr></table>",
                    "<table><tr style='height:auto'><td height=16 style='height:auto'>a</td></tr>"
                    "<tr height=5><td style='height:auto;'>b</td></tr></table>"},
        CutDownCase{"ZeroPaddingWithCellpaddingZero",
                    "<table cellpadding=0><tr><td style='padding:0cm 0cm 0cm 0cm'>a</td>"
                    "<td style='padding:0cm 5.4pt'>b</td></tr></table>",
                    "<table cellpadding=0><tr><td style=''>a</td>"
                    "<td style='padding:0cm 5.4pt'>b</td></tr></table>"},
        CutDownCase{"PaddingStaysWithCellpaddingOne",
                    "<table cellpadding=1><tr><td style='padding:0cm'>a</td></tr></table>",
                    "<table cellpadding=1><tr><td style='padding:0cm'>a</td></tr></table>"},
        CutDownCase{"HeaderCellsUntouched",
                    "<table><tr height=5><th height=5 width=3>h</th></tr>"
                    "<tr><th width=3>h</th></tr></table>",
                    "<table><tr height=5><th height=5 width=3>h</th></tr>"
                    "<tr><th width=3>h</th></tr></table>"},
        CutDownCase{"OuterStateResumesAfterNested",
                    "<table cellpadding=0><tr height=9><td height=9>"
                    "<table><tr><td height=9 style='padding:0cm'>i</td></tr></table>"
                    "</td><td height=9 style='padding:0cm'>b</td></tr></table>",
                    "<table cellpadding=0><tr height=9><td >"
                    "<table><tr><td height=9 style='padding:0cm'>i</td></tr></table>"
                    "</td><td  style=''>b</td></tr></table>"},
        CutDownCase{"OutsideTablesNothingChanges",
                    "<tr><td valign=top width=5>a</td></tr><p style='height:1pt'>",
                    "<tr><td valign=top width=5>a</td></tr><p style='height:1pt'>"},
        CutDownCase{"CommentedMarkupIgnored",
                    "<table><tr><!--<td valign=top>--><td valign=top>a</td></tr></table>",
                    "<table><tr valign=top ><!--<td valign=top>--><td >a</td></tr></table>"},
        CutDownCase{"EmptyHeightValueEndsAtTheTag",
                    "<table><tr height=5><td height=>a b</td></tr></table>",
                    "<table><tr height=5><td >a b</td></tr></table>"},
        // Closed inside its own start tag: nothing to record, nothing read
        // out of the table stack.
        CutDownCase{"TableClosedInsideItsStartTag",
                    "<table cellpadding=0 </table> x=1><tr><td height=2>a</td></tr>",
                    "<table cellpadding=0 </table> x=1><tr><td height=2>a</td></tr>"},
        CutDownCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<CutDownCase>& info) { return info.param.name; });

TEST(TableTagCodeCutDown, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fTABLETagCodeCutDown(dir.Path("missing").c_str(), dir.Path("t").c_str(), 0, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), "<table><tr><td valign=top>a</td></tr></table>");
  EXPECT_EQ(fTABLETagCodeCutDown(dir.Path("s").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(TableTagCodeCutDown, DenseRowsAndManyTablesStayLinear) {
  // More rows than one per ten bytes, each taking an inserted attribute, and
  // many tables in sequence and nested deep.
  std::string rows, expected_rows, tables, nested;
  for (int i = 0; i < 100000; ++i) {
    rows += "<tr><td valign=top>";
    expected_rows += "<tr valign=top ><td >";
  }
  for (int i = 0; i < 50000; ++i) tables += "<table><tr><td>x</td></tr></table>";
  for (int i = 0; i < 50000; ++i) nested += "<table><tr><td>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CutDown("<table>" + rows + "</table>").output, "<table>" + expected_rows + "</table>");
  EXPECT_EQ(CutDown(tables).output, tables);
  EXPECT_EQ(CutDown(nested).output, nested);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(TableTagCodeCutDown, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = CutDown(*input);
    EXPECT_EQ(run.result, 1) << path;
    // The text outside tags is never touched.
    auto text = [](const std::string& html) {
      std::string out;
      bool in_tag = false;
      for (char c : html) {
        if (c == '<') in_tag = true;
        if (!in_tag) out += c;
        if (c == '>') in_tag = false;
      }
      return out;
    };
    EXPECT_EQ(text(run.output), text(*input)) << path;
    // Once reduced, nothing further is found.
    EXPECT_EQ(CutDown(run.output).output, run.output) << path;
  }
}

// The search for the '<' that may begin a table, row or cell tag or a
// comment finds what a walk over every byte finds, from any start, with the
// bytes after a '<' on either side of a block edge or cut by the end.
TEST(NextTableMarkup, FindsWhatAByteWalkFinds) {
  const auto walk = [](const std::string& text, std::uint32_t from) {
    const auto end = static_cast<std::uint32_t>(text.size());
    for (std::uint32_t i = from; i < end; ++i) {
      if (text[i] != '<') continue;
      if (end - i < 3) return i;
      const char second = text[i + 1], third = text[i + 2];
      if (second == 't' || second == 'T' || (second == '!' && third == '-') ||
          (second == '/' && (third == 't' || third == 'T')))
        return i;
    }
    return end;
  };
  const std::string bytes = "<<<tT/!-xp ";
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int k = static_cast<int>(random() % 80); k > 0; --k)
      text += bytes[random() % bytes.size()];
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto end = static_cast<std::uint32_t>(text.size());
    for (std::uint32_t from = 0; from <= end; ++from)
      ASSERT_EQ(wp::tables::NextTableMarkup(data, from, end), walk(text, from))
          << testing::PrintToString(text) << " from " << from;
  }
}

}  // namespace

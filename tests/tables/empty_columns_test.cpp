#include <gtest/gtest.h>

#include <chrono>

#include "support.h"
#include "webprep.h"

namespace {

struct ColumnCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ColumnCase& c) {
  return out << c.name;
}

test::PassRun DeleteColumns(const std::string& input) {
  return test::RunPass([](const char* s, const char* t) { return fDeleteHTMLSpaceCol(s, t, 1, 2); },
                       input);
}

class DeleteHTMLSpaceCol : public testing::TestWithParam<ColumnCase> {};

TEST_P(DeleteHTMLSpaceCol, CutsTheEmptyColumnsOnTheRight) {
  const test::PassRun run = DeleteColumns(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

// Builds a table from rows of cells; "." is an empty cell.
std::string Grid(const std::string& head, const std::vector<std::vector<std::string>>& rows) {
  std::string html = "<table>" + head;
  for (const auto& row : rows) {
    html += "\r\n <tr>";
    for (const std::string& cell : row) html += "\r\n  <td" + cell + "</td>";
    html += "\r\n </tr>";
  }
  return html + "\r\n</table>";
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, DeleteHTMLSpaceCol,
    testing::Values(
        ColumnCase{"ThreeColumnTagsTwoUsed",
                   Grid("\r\n <col width=64>\r\n <col width=64>\r\n <col width=64>",
                        {{">a", ">b", ">"}, {">a", ">", ">"}}),
                   Grid("\r\n <col width=64>\r\n <col width=64>", {{">a", ">b"}, {">a", ">"}})},
        ColumnCase{"DeclaredByTheFirstRow", Grid("", {{">a", ">", ">"}, {">", ">b", ">"}}),
                   Grid("", {{">a", ">"}, {">", ">b"}})},
        ColumnCase{"CrossingColspanShortened",
                   Grid("", {{">a", " colspan=3>"}, {">", ">x", ">", ">"}}),
                   Grid("", {{">a", " colspan=1>"}, {">", ">x"}})},
        ColumnCase{"ColspanPaddedWithSpaces", Grid("", {{" colspan=12>"}, {">a", ">b", ">c", ">"}}),
                   Grid("", {{" colspan=3 >"}, {">a", ">b", ">c"}})},
        ColumnCase{"CrossingSpanShortened",
                   Grid("<col span=5><col><col>", {{">a", ">b", ">c", ">", ">"}}),
                   Grid("<col span=3>", {{">a", ">b", ">c"}})},
        ColumnCase{"NbspAndImagesAreContent",
                   Grid("", {{">&nbsp;", ">", ">"}, {">", "><img src=a.png>", ">"}}),
                   Grid("", {{">&nbsp;", ">"}, {">", "><img src=a.png>"}})},
        ColumnCase{
            "CommentsTagsAndNestedTablesAreEmpty",
            Grid("", {{">a", "><!-- x -->", "><p></p>", "><table><tr><td></td></tr></table>"},
                      {">a", ">", ">", ">"}}),
            Grid("", {{">a"}, {">a"}})},
        ColumnCase{"TextInANestedTableIsContent",
                   Grid("", {{">a", "><table><tr><td>x</td></tr></table>", ">"}}),
                   Grid("", {{">a", "><table><tr><td>x</td></tr></table>"}})},
        ColumnCase{"RowspanMovesTheNextRowOnly",
                   Grid("", {{" rowspan=2>a", ">", ">"}, {">b", ">"}, {">c", ">", ">"}}),
                   Grid("", {{" rowspan=2>a", ">"}, {">b"}, {">c", ">"}})},
        ColumnCase{"AllEmptyKeepsTheRows", Grid("<col><col>", {{">", ">"}, {" class=x>", ">"}}),
                   "<table>\r\n <tr>\r\n </tr>\r\n <tr>\r\n </tr>\r\n</table>"},
        ColumnCase{"HeaderCellsCount", "<table><tr><td></td><th>h</th><td></td></tr></table>",
                   "<table><tr><td></td><th>h</th></tr></table>"},
        ColumnCase{"NoTables", "<p>a</p>\r\n<td>b</td>", "<p>a</p>\r\n<td>b</td>"},
        ColumnCase{"TableWithoutRows", "<table><col><col></table>", "<table><col><col></table>"},
        ColumnCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ColumnCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Widths, DeleteHTMLSpaceCol,
    testing::Values(
        ColumnCase{"SpanAndWidthsRecomputed",
                   "<table width=320 style='border-collapse:collapse;width:240pt'>"
                   "<col width=64 span=3 style='width:48pt'><col width=64 style='width:48pt'>"
                   "<tr><td>a</td><td>b</td><td></td><td></td></tr></table>",
                   "<table width=128 style='border-collapse:collapse;width:96pt'>"
                   "<col width=64 span=2 style='width:48pt'>"
                   "<tr><td>a</td><td>b</td></tr></table>"},
        ColumnCase{"NothingCutWidthsStillSummed",
                   "<table width=999 style='width:999.5pt'><col width=30 span=2 style='width:22pt'>"
                   "<tr><td>a</td><td>b</td></tr></table>",
                   "<table width=60  style='width:44.5pt'><col width=30 span=2 style='width:22pt'>"
                   "<tr><td>a</td><td>b</td></tr></table>"},
        ColumnCase{"WiderTotalWrittenWhole",
                   "<table width=9 style='width:7pt'><col width=64 span=3 style='width:48pt'>"
                   "<tr><td>a</td><td>b</td><td>c</td></tr></table>",
                   "<table width=192 style='width:144pt'><col width=64 span=3 style='width:48pt'>"
                   "<tr><td>a</td><td>b</td><td>c</td></tr></table>"},
        ColumnCase{"ColumnsWithoutWidthsLeaveTheTable",
                   "<table width=320 style='width:240pt'><col span=3><col>"
                   "<tr><td>a</td><td></td><td></td><td></td></tr></table>",
                   "<table width=320 style='width:240pt'><col span=1>"
                   "<tr><td>a</td></tr></table>"},
        // Excel breaks long style values over lines.
        ColumnCase{"StyleWidthAtADeclarationStart",
                   "<table style='min-width:5pt;\r\n width:9pt'>"
                   "<col style='mso-width-alt:995;\r\n width:21pt'><col style='min-width:3pt'>"
                   "<tr><td>a</td><td>b</td></tr></table>",
                   "<table style='min-width:5pt;\r\n width:21pt'>"
                   "<col style='mso-width-alt:995;\r\n width:21pt'><col style='min-width:3pt'>"
                   "<tr><td>a</td><td>b</td></tr></table>"},
        ColumnCase{"NumberStaysInsideItsValue",
                   "<table width=auto height=17 style='width:auto;height:20pt'>"
                   "<col width=64 style='width:48pt'><tr><td>a</td></tr></table>",
                   "<table width=auto height=17 style='width:auto;height:20pt'>"
                   "<col width=64 style='width:48pt'><tr><td>a</td></tr></table>"}),
    [](const testing::TestParamInfo<ColumnCase>& info) { return info.param.name; });

// Markup that does not close its rows or cells, or that holds several tables:
// the cuts stay inside the row they belong to and never take content.
INSTANTIATE_TEST_SUITE_P(
    Irregular, DeleteHTMLSpaceCol,
    testing::Values(
        ColumnCase{"RowWithoutItsClosingTag",
                   "<table><tr><td>a</td><td></td><td></td>\r\n<tr><td>b</td><td>c</td><td></td>"
                   "</tr></table>",
                   "<table><tr><td>a</td><td></td>\r\n<tr><td>b</td><td>c</td></tr></table>"},
        ColumnCase{"LastRowWithoutItsClosingTagCounts",
                   "<table><tr><td>a</td><td></td><td></td></tr><tr><td></td><td>b</td><td></td>"
                   "</table>",
                   "<table><tr><td>a</td><td></td></tr><tr><td></td><td>b</td></table>"},
        ColumnCase{"CellWithoutItsClosingTagIsKept",
                   "<table><tr><td>a</td><td></td><td></td></tr>"
                   "<tr><td>b</td><td></td><td>x<td></td></tr></table>",
                   "<table><tr><td>a</td></tr><tr><td>b</td><td>x</tr></table>"},
        ColumnCase{"TheadIsNoCell",
                   "<table><col><col><thead><tr><td>a</td><td></td></tr></thead></table>",
                   "<table><col><thead><tr><td>a</td></tr></thead></table>"},
        ColumnCase{"ColumnTagsOfEachTableCountFromZero",
                   "<table><col><col><col><tr><td>a</td><td></td><td></td></tr>"
                   "<tr><td>b</td><td></td><td></td></tr></table>"
                   "<table><col><col><tr><td>c</td><td></td></tr></table>",
                   "<table><col><tr><td>a</td></tr><tr><td>b</td></tr></table>"
                   "<table><col><tr><td>c</td></tr></table>"},
        ColumnCase{"RowspanStaysInItsTable",
                   "<table><tr><td>a</td><td></td></tr>"
                   "<tr><td rowspan=3>b</td><td></td></tr></table>"
                   "<table><tr><td>c</td><td></td></tr></table>",
                   "<table><tr><td>a</td></tr><tr><td rowspan=3>b</td></tr></table>"
                   "<table><tr><td>c</td></tr></table>"},
        ColumnCase{"StrayCellEndTakesNothing",
                   "<table><tr><td>a</td><td></td>x</td><td></td></tr></table>",
                   "<table><tr><td>a</td>x</td></tr></table>"}),
    [](const testing::TestParamInfo<ColumnCase>& info) { return info.param.name; });

TEST(DeleteHTMLSpaceCol, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fDeleteHTMLSpaceCol(dir.Path("missing").c_str(), dir.Path("t").c_str(), 0, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), "<table><tr><td>a</td><td></td></tr></table>");
  EXPECT_EQ(fDeleteHTMLSpaceCol(dir.Path("s").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(DeleteHTMLSpaceCol, HostileGridsStayLinear) {
  // Many rowspans reaching over every later row, unclosed cell tags, and deep
  // nesting; a pass that walked the reached rows one by one, or searched
  // ahead for each tag's end, would take minutes here.
  std::string rowspans = "<table>", open_cells = "<table><tr>", nested;
  for (int i = 0; i < 50000; ++i) rowspans += "<tr><td rowspan=99999>x</td><td></td>";
  for (int i = 0; i < 100000; ++i) open_cells += "<td ";
  for (int i = 0; i < 50000; ++i) nested += "<table><tr><td>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DeleteColumns(rowspans).result, 1);
  EXPECT_EQ(DeleteColumns(open_cells).output, open_cells);
  EXPECT_EQ(DeleteColumns(nested).output, nested);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(DeleteHTMLSpaceCol, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = DeleteColumns(*input);
    EXPECT_EQ(run.result, 1) << path;
    // Only empty cells go: the visible text of every row stays.
    auto text = [](const std::string& html) {
      std::string out;
      bool in_tag = false;
      for (char c : html) {
        if (c == '<') in_tag = true;
        if (!in_tag && c != ' ' && c != '\r' && c != '\n' && c != '\t') out += c;
        if (c == '>') in_tag = false;
      }
      return out;
    };
    EXPECT_EQ(text(run.output), text(*input)) << path;
    // A second run finds no further empty column.
    EXPECT_EQ(DeleteColumns(run.output).output, run.output) << path;
  }
}

}  // namespace

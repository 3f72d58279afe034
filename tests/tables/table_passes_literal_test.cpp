// The table passes give what their literal forms give (every byte looked at,
// tag records kept, cuts marked and compacted) on random documents built
// from the bytes and tags their rules react to.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/cut_list.h"
#include "literal_table_passes.h"
#include "support.h"
#include "tables/drop_ranges.h"
#include "webprep.h"

namespace {

const std::vector<std::string> kPieces = {"<table",
                                          "<TABLE",
                                          "</table>",
                                          "</table",
                                          "<tr",
                                          "<TR",
                                          "</tr>",
                                          "<td",
                                          "<TD",
                                          "<th",
                                          "</td>",
                                          "</th>",
                                          "<col",
                                          "<colgroup",
                                          "</colgroup>",
                                          "<img",
                                          "<!--",
                                          "-->",
                                          "<!-- x -->",
                                          ">",
                                          "<",
                                          " ",
                                          "\t",
                                          "\r\n",
                                          "\n",
                                          "\r",
                                          "x",
                                          "&nbsp;",
                                          "&#160;",
                                          " colspan=",
                                          " rowspan=",
                                          " span=",
                                          " width=",
                                          " height=",
                                          " valign=",
                                          " style='",
                                          "'",
                                          ";",
                                          " cellpadding=",
                                          "height:",
                                          "width:",
                                          "padding:",
                                          " padding:0",
                                          "0",
                                          "1",
                                          "2",
                                          "12",
                                          "0cm",
                                          "5.4pt",
                                          "top",
                                          "middle",
                                          "bottom",
                                          "baseline",
                                          "Top",
                                          " class=x",
                                          "=",
                                          ":",
                                          "\"",
                                          "/",
                                          "-",
                                          " min-width:",
                                          "auto",
                                          "\tcolspan=",
                                          "\nrowspan=",
                                          " COLSPAN=",
                                          "<td>",
                                          "<tr>",
                                          "</tr>\r\n",
                                          "<td colspan=2>",
                                          "<td rowspan=3>"};

// A cell, with a nested table now and then.
std::string Table(std::mt19937& random, int depth);

template <class T>
const T& Pick(std::mt19937& random, const std::vector<T>& from) {
  return from[random() % from.size()];
}

std::string Cell(std::mt19937& random, int depth) {
  static const std::vector<std::string> kTags = {"td", "td", "td", "th", "TD"};
  static const std::vector<std::string> kAttributes = {" colspan=2",
                                                       " colspan=3",
                                                       " rowspan=2",
                                                       " rowspan=4",
                                                       " width=64",
                                                       " height=17",
                                                       " valign=top",
                                                       " valign=bottom",
                                                       " style='width:48pt'",
                                                       " style='height:12.75pt;padding:0cm 0cm'",
                                                       " style='padding:0cm 5.4pt'",
                                                       " class=x",
                                                       "\tcolspan=2",
                                                       " x:num"};
  static const std::vector<std::string> kContents = {
      "", "", "x", "&nbsp;", " ", "<img src=a>", "<!-- c -->", "<p>y</p>", "12"};
  const std::string& tag = Pick(random, kTags);
  std::string cell = "<" + tag;
  for (int k = static_cast<int>(random() % 4); k > 0; --k) cell += Pick(random, kAttributes);
  cell += ">";
  cell += depth < 2 && random() % 12 == 0 ? Table(random, depth + 1) : Pick(random, kContents);
  if (random() % 3 != 0) cell += "</" + tag + ">";
  return cell;
}

std::string Table(std::mt19937& random, int depth) {
  static const std::vector<std::string> kStarts = {
      "<table>", "<table cellpadding=0>", "<table width=640>",
      "<table width=640 style='width:480pt'>", "<table border=0>"};
  static const std::vector<std::string> kColumns = {"<col width=64>", "<col span=3 width=64>",
                                                    "<col width=80 style='width:60pt'>",
                                                    "<col span=2>"};
  static const std::vector<std::string> kRows = {
      "<tr>", "<tr height=20>", "<tr style='height:15pt'>", "<tr valign=top>", "<TR>"};
  static const std::vector<std::string> kBetween = {"", "\r\n", " "};
  static const std::vector<std::string> kRowEnds = {"</tr>\r\n", "</tr>", ""};
  std::string table = Pick(random, kStarts);
  if (random() % 2 == 0) {
    for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) table += Pick(random, kColumns);
  }
  for (int row = static_cast<int>(random() % 7); row > 0; --row) {
    table += Pick(random, kRows);
    for (int k = static_cast<int>(random() % 8); k > 0; --k)
      table += Cell(random, depth) + Pick(random, kBetween);
    table += Pick(random, kRowEnds);
  }
  if (random() % 3 != 0) table += "</table>";
  return table;
}

// Half the documents are loose pieces, half are pages of tables.
std::string RandomDocument(std::mt19937& random) {
  std::string text;
  if (random() % 2 == 0) {
    for (int k = 1 + static_cast<int>(random() % 120); k > 0; --k) text += Pick(random, kPieces);
    return text;
  }
  static const std::vector<std::string> kPage = {"<body>", "<div align=center>", "text",
                                                 "<!-- x -->", "\r\n"};
  for (int k = 1 + static_cast<int>(random() % 5); k > 0; --k)
    text += random() % 2 == 0 ? Table(random, 0) : Pick(random, kPage);
  return text;
}

struct LiteralCase {
  const char* name;
  int(WEBPREP_CALL* pass)(const char*, const char*, int, int);
  wp::literal::Run (*literal)(const std::string&);
};

std::ostream& operator<<(std::ostream& out, const LiteralCase& c) {
  return out << c.name;
}

class TablePassesLiteral : public testing::TestWithParam<LiteralCase> {};

TEST_P(TablePassesLiteral, MatchOnRandomDocuments) {
  const LiteralCase& c = GetParam();
  std::mt19937 random(20261230);
  int changed = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomDocument(random);
    const wp::literal::Run expected = c.literal(text);
    const test::PassRun run =
        test::RunPass([&](const char* s, const char* t) { return c.pass(s, t, 0, 0); }, text);
    changed += expected.output != text;
    ASSERT_EQ(run.result, expected.result) << testing::PrintToString(text);
    ASSERT_EQ(run.output, expected.output) << testing::PrintToString(text);
  }
  EXPECT_GT(changed, 200);  // the documents do reach the rules
}

INSTANTIATE_TEST_SUITE_P(
    All, TablePassesLiteral,
    testing::Values(LiteralCase{"SpaceRow", fDeleteHTMLSpaceRow, wp::literal::DeleteSpaceRow},
                    LiteralCase{"SpaceCol", fDeleteHTMLSpaceCol, wp::literal::DeleteSpaceCol},
                    LiteralCase{"TagCutDown", fTABLETagCodeCutDown, wp::literal::TableTagCutDown}),
    [](const testing::TestParamInfo<LiteralCase>& info) { return info.param.name; });

// Shapes the skips inside tags and between them must not pass over: a
// table's end inside another tag, at the very start, in a comment, names
// and values cut by the end of the text, and blocks of sixteen bytes and
// more on either side of a stop.
TEST_P(TablePassesLiteral, MatchOnSkipEdges) {
  const std::string blanks(40, ' ');
  const std::string row = "<tr height=20 style='height:15.0pt'>" + blanks +
                          "<td height=20 class=x width=80 style='height:15.0pt;width:60pt'>"
                          "</td>\r\n  <td colspan=2 rowspan=2>x</td>\n</tr>";
  std::vector<std::string> cases = {
      "</table><table><tr><td></td></tr></table>",
      "<table><tr><td>x</td></tr><tr><td></td></tr><p title=</table>" + blanks + ">",
      "<table><tr><td>x</td></tr><tr><td></td></tr></table" + blanks + "x>",
      "<table><tr><td>x</td></tr><tr><td></td></tr><!-- </table> -->" + blanks,
      "<table><tr><td>x</td></tr><tr><td>" + blanks + "</td></tr>" + blanks + "</TABLE>" + blanks,
      "<table width=640 style='width:480pt'><col width=80 span=3 style='width:60pt'>" + row + row +
          "</table>",
      "<table cellpadding=0>" + row + "<tr valign=top " + blanks + "><td valign=top" + blanks +
          "style='padding:0cm" + blanks + "'>x</td></tr></table>",
      "<table><tr><td style='height:" + blanks + "12pt" + blanks + "'>x</td><td colspan",
      "<table><tr><td style='padding:0" + blanks + "1",
      // Values whose end lies far off, or behind a '<' or a comment.
      "<table cellpadding=0><tr><td height=1" + std::string(80, 'x') +
          " width=" + std::string(70, '9') + ">x</td></tr><tr height=2><td height=20 width=" +
          std::string(70, '8') + " style='height:" + std::string(70, '7') + "pt;padding:0 0 0 " +
          std::string(70, '0') + "1'>y</td></tr></table>",
      "<table><tr><td height=20<td width=3<!-- x -->4 style='height:5<tr>6'>z</td></tr></table>",
      "<table><tr height=5><td height=20<!-- x --><p a>y</td></tr></table>",
      "<table><tr height=5><td style='height:20<!-- x --><p a;'>y</td></tr></table>",
      "<table cellpadding=0><tr><td style='padding:0<!-- 1 --><p a;'>y</td></tr></table>",
      // Table start tags, whose cellpadding alone is read.
      "<table class=x cellspacing=0\tcellpadding=0" + blanks +
          "><tr><td style='padding:0cm'>x</td></tr></table><table cellpadding=01\r\n"
          "style='width:5pt'><tr><td style='padding:0'>y</td></tr></table>",
      "<table cellpadding=0\tborder=1><tr><td style='padding:0'>w</td></tr></table>",
      "<table><tr><td style='padding:0' <table cellpadding=0 height=5 style='height:5pt'>"
      "<tr height=3><td height=4>z</td></tr></table></td></tr></table>",
      "<table><tr><td height=2\twidth=3\tvalign=top\tstyle='height:\theight:4pt;padding:0\t"
      "padding:1'\t>x</td></tr><tr><td height=\t5 width= 6>y</td></tr></table>",
      // Row and table names at the very start, cut short, near misses, in
      // upper case, and tags holding a '>' or a comment's end.
      "<tr><td></td></tr></table>",
      "</tr><tr><td></td></tr></table>",
      "</table><tr>" + blanks + "</table>",
      "<table><tr><td>x</td></tr><TR class=a><TD></TD></TR" + blanks + "></TABLE>",
      "<table><tr><td>x</td></tr><tr a>b><td></td></tr>c></table>",
      "<table><tr><td>x</td></tr><tr><td></td></tr --><td></td></table>",
      "<table><tr><td>x</td></tr><trx><tablex></tr ><td></td></ta></tables></table>",
      "<table><tr><td>x</td></tr><t><tr><td></td></t></tr></table" + blanks,
      // Tags read in blocks of 64 bytes: a name, an apostrophe or the '>' on
      // either side of a block's edge, a '<' or a value left open past a
      // block, a tag cut by the end of the text.
      "<table><tr>" + std::string(50, ' ') + "<td" + std::string(60, ' ') +
          "height=20 width=30 style='height:5pt;width:6pt'>x</td></tr><tr height=4>" +
          std::string(61, ' ') + "<td width=30" + std::string(52, ' ') +
          "style='width:6pt' height=2>y</td></tr></table>",
      "<table cellpadding=0><tr><td style='padding:0" + std::string(70, ' ') +
          "'>x</td><td width=5" + std::string(70, ' ') +
          "<p>y</td></tr><tr><td width=" + std::string(80, '9') + ">z</td></tr></table>",
      "<table><tr height=3><td height=4 style='height:" + blanks + blanks + "5pt' width=6",
      // A row's new valign that its own style height covers is not inserted.
      "<table><tr height=5 valign=top\tstyle='height: 5pt'><td valign=top>x</td></tr>"
      "<tr height=5 valign=top\tstyle='height:5pt'><td valign=top>y</td></tr></table>",
      // Row and cell tags that a comment interrupts go on at the next tag.
      "<table><tr a <!-- x --> <p b height=3 valign=top>\r\n<td x<!-- --> <span> height=2 "
      "valign=top>y</td></tr><tr height=1 <!-- --><b width=3>><td height=4>z</td></tr></table>",
      // End tags taken whole: inside a cell tag, a comment, a nested table,
      // in upper case and cut short.
      "<table><col span=3><tr><td>x</td><td </td>y</td><td></td></tr><!-- <tr><td>"
      "</td></tr> --><tr><td><table><tr><td></td></tr></table></TD><TD></TH><td></td></TR>"
      "<tr><td></td></tr></table><table><tr><td></t",
  };
  // Values whose end, or first digit, lies on either side of the sixteenth
  // byte from their start, and values cut by the end of the text.
  for (int k = 13; k <= 18; ++k) {
    const std::string digits(static_cast<std::size_t>(k), '7');
    const std::string letters(static_cast<std::size_t>(k), 'x');
    cases.push_back("<table><tr height=" + digits + "><td height=" + digits + " width=" + digits +
                    ">a</td></tr><tr><td width=" + digits + "\rvalign=top" + letters +
                    "\nstyle='height:" + letters + "5pt;width:" + digits +
                    "pt'>b</td></tr>"
                    "<tr><td style='height:" +
                    letters + ";width:1" + letters +
                    "'>c</td>"
                    "<td style='width:" +
                    letters + ">d</td></tr></table>");
    cases.push_back("<table><tr height=1><td style='height:" + letters.substr(9) + "5" +
                    digits.substr(10));
    cases.push_back("<table><tr height=1><td height=" + digits.substr(8));
    cases.push_back("<table cellpadding=0><tr><td style='padding:" + std::string(k, '0') +
                    ";width:5pt'>e</td><td style='padding:0" + letters +
                    "1;'>f</td><td style='padding:" + letters + letters +
                    "0'>g</td><td style='padding:1" + letters + letters + "'>h</td></tr></table>");
  }
  const LiteralCase& c = GetParam();
  for (const std::string& text : cases) {
    const wp::literal::Run expected = c.literal(text);
    const test::PassRun run =
        test::RunPass([&](const char* s, const char* t) { return c.pass(s, t, 0, 0); }, text);
    EXPECT_EQ(run.result, expected.result) << testing::PrintToString(text);
    EXPECT_EQ(run.output, expected.output) << testing::PrintToString(text);
  }
}

// Cell tags the row scan passes whole between rows: a '>' or "--" inside
// one, names that start like a row's or a table's, one at the very start,
// and cells in and after conditional blocks.
TEST(SpaceRowLiteral, MatchesOnCellTagsBetweenRows) {
  const std::vector<std::string> cases = {
      "<table><tr><td>x</td></tr><tr><td a='>'></td>\r\n <td b=-->x</td></tr></table>",
      "<table><tr><td>x</td></tr><tr><ta></ta><tA b></Ta><tb></tb>\t<TH>&nbsp;</TH></tr></table>",
      "<td></td><tr><td></td></tr></table>",
      "<table><tr><td>x</td></tr><tr><td><!--[if a]><p></p><![endif]--></td></tr>\r\n"
      "<tr><td><![if b]><img src=a><![endif]--></td><td></td></tr></table>",
  };
  for (const std::string& text : cases) {
    const wp::literal::Run expected = wp::literal::DeleteSpaceRow(text);
    const test::PassRun run = test::RunPass(
        [&](const char* s, const char* t) { return fDeleteHTMLSpaceRow(s, t, 0, 0); }, text);
    EXPECT_EQ(run.result, expected.result) << testing::PrintToString(text);
    EXPECT_EQ(run.output, expected.output) << testing::PrintToString(text);
  }
}

// The ends of tables, where the row scan walks back over cells, comments
// and conditional blocks, from pieces that reach each of its states.
TEST(SpaceRowLiteral, MatchesOnRandomTableEnds) {
  static const std::vector<std::string> kEndPieces = {
      "<tr>",       "</tr>",        "<td>",        "</td>",  "<tr>",   "</tr>",     "<td></td>",
      "<td></td>",  "\r\n ",        "<tr>",        "</tr>",  "\r\n",   " ",         "<td>",
      "</td>",      "<td a='>'>",   "<td b=-->",   "<!--",   "-->",    "<![if x]>", "<![endif]>",
      "<!-- c -->", "<![endif]-->", "<!--[if y]>", "&nbsp;", "&#160;", "x",         "<img src=a>",
      "<table>",    "</table>",     "<ta>",        "<p>",    "</p>",   "--",        "<",
      ">",          "<TR class=a>"};
  std::mt19937 random(20261230);
  int changed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = "<table><tr><td>v</td></tr>";
    for (int k = 1 + static_cast<int>(random() % 40); k > 0; --k) text += Pick(random, kEndPieces);
    text += random() % 4 == 0 ? "</table>x" : "</table>\r\n";
    const wp::literal::Run expected = wp::literal::DeleteSpaceRow(text);
    const test::PassRun run = test::RunPass(
        [&](const char* s, const char* t) { return fDeleteHTMLSpaceRow(s, t, 0, 0); }, text);
    changed += expected.output != text;
    ASSERT_EQ(run.result, expected.result) << testing::PrintToString(text);
    ASSERT_EQ(run.output, expected.output) << testing::PrintToString(text);
  }
  EXPECT_GT(changed, 300);  // the ends do lose rows
}

// Long rows, whose cells the cutting scan may take up after the last cell
// with content instead of from the row's start: comments, nested tables,
// tables ended or begun, column tags and broken tags in the row before it.
TEST(SpaceColLiteral, MatchesOnRandomLongRows) {
  static const std::vector<std::string> kRowPieces = {
      "<td>x</td>",
      "<td></td>",
      "<td></td>",
      "<td colspan=2>y</td>",
      "<td colspan=3></td>",
      "<td rowspan=2>z</td>",
      "<td rowspan=3 colspan=2></td>",
      "<TD>&nbsp;</TD>",
      "<td>",
      "</td>",
      "<td><img src=a></td>",
      "\r\n  ",
      " ",
      "x",
      "<!--",
      "-->",
      "<!-- <td>w</td> -->",
      "<td <!-- a -->>v</td>",
      "<td </td>",
      "<td>u</td <!-- b -->>",
      "</table><table>",
      "</table>",
      "<table><tr><td>n</td></tr></table>",
      "<col span=2>",
      "<col>",
      "<tr>",
      "</tr>",
      "<td style='" + std::string(70, 'a') + "'>t</td>",
      "<td class=" + std::string(130, 'b') + ">",
      "<td>" + std::string(140, 'c') + "</td>"};
  static const std::vector<std::string> kRowStarts = {
      "<tr style='" + std::string(130, 'h') + "'>", "<tr>",
      "<tr height=" + std::string(60, '1') + ">", "<!-- <tr> " + std::string(130, ' ') + "-->"};
  std::mt19937 random(20261231);
  int changed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = random() % 2 == 0 ? "<table><col span=9><col span=3>" : "<table>";
    for (int row = 1 + static_cast<int>(random() % 6); row > 0; --row) {
      text += Pick(random, kRowStarts);
      for (int k = static_cast<int>(random() % 12); k > 0; --k) text += Pick(random, kRowPieces);
      if (random() % 3 != 0) text += "</tr>\r\n";
    }
    if (random() % 3 != 0) text += "</table>";
    const wp::literal::Run expected = wp::literal::DeleteSpaceCol(text);
    const test::PassRun run = test::RunPass(
        [&](const char* s, const char* t) { return fDeleteHTMLSpaceCol(s, t, 0, 0); }, text);
    changed += expected.output != text;
    ASSERT_EQ(run.result, expected.result) << testing::PrintToString(text);
    ASSERT_EQ(run.output, expected.output) << testing::PrintToString(text);
  }
  EXPECT_GT(changed, 300);  // the rows do lose columns
}

// DropCutBytes keeps exactly the bytes that marking every cut and compacting
// keeps, for cuts in any order, overlapping, nested, empty or past the end.
TEST(DropCutBytes, KeepsWhatMarkingAndCompactingKeeps) {
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    const std::uint32_t length = random() % 40;
    std::string text;
    for (std::uint32_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    wp::CutList cuts;
    for (int k = static_cast<int>(random() % 6); k > 0; --k) {
      const std::uint32_t first = random() % 48;
      cuts.Add(first, first + random() % 12 - 3);
    }
    std::string marks(length, ' ');
    for (const wp::CutRecord& cut : cuts)
      for (std::uint64_t i = cut.first; i <= cut.last && i < length; ++i) marks[i] = '1';
    std::string expected;
    for (std::uint32_t i = 0; i < length; ++i)
      if (marks[i] == ' ') expected += text[i];
    std::string data = text;
    const std::uint32_t kept =
        wp::DropCutBytes(cuts, reinterpret_cast<std::uint8_t*>(data.data()), length);
    ASSERT_EQ(data.substr(0, kept), expected);
  }
}

}  // namespace

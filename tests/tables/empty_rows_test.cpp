#include "tables/empty_rows.h"

#include <gtest/gtest.h>

#include "support.h"
#include "webprep.h"

namespace {

TEST(MatchBackwardNoCaseAt, MatchesReversedPatternsEndingAtThePosition) {
  const std::string s = "x</TaBle>";
  const wp::ByteView text{reinterpret_cast<const std::uint8_t*>(s.data()),
                          static_cast<std::uint32_t>(s.size())};
  EXPECT_TRUE(wp::MatchBackwardNoCaseAt(text, 7, "elbat/<"));
  EXPECT_FALSE(wp::MatchBackwardNoCaseAt(text, 6, "elbat/<"));
  EXPECT_FALSE(wp::MatchBackwardNoCaseAt(text, 0, "x<"));  // would need a byte before the start
  EXPECT_TRUE(wp::MatchBackwardNoCaseAt(text, 0, "x"));
}

struct RowCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const RowCase& c) {
  return out << c.name;
}

class DeleteHTMLSpaceRow : public testing::TestWithParam<RowCase> {};

TEST_P(DeleteHTMLSpaceRow, RemovesTrailingEmptyRows) {
  const test::PassRun run =
      test::RunPass([](const char* s, const char* t) { return fDeleteHTMLSpaceRow(s, t, 5, 6); },
                    GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, DeleteHTMLSpaceRow,
    testing::Values(
        RowCase{"NbspAndEmptyCells",
                "<table>\r\n <tr><td>x</td></tr>\r\n \t<tr><td>&nbsp;</td></tr>\r\n"
                " <tr><td></td><td> </td></tr>\r\n</table>\r\n",
                "<table>\r\n <tr><td>x</td></tr>\r\n</table>\r\n"},
        RowCase{"EntitiesInAnyCase",
                "<table><tr><td>x</td></tr><tr><td>&NbSp;&#160;</td></tr></table>",
                "<table><tr><td>x</td></tr></table>"},
        RowCase{"OtherReferenceIsText", "<table><tr><td>x</td></tr><tr><td>&amp;</td></tr></table>",
                "<table><tr><td>x</td></tr><tr><td>&amp;</td></tr></table>"},
        RowCase{"TextAfterTheTableDoesNotCount",
                "<table><tr><td>x</td></tr><tr><td></td></tr></table>\r\n<p>after</p>",
                "<table><tr><td>x</td></tr></table>\r\n<p>after</p>"},
        RowCase{"EarlierEmptyRowStays", "<table><tr><td></td></tr><tr><td>x</td></tr></table>",
                "<table><tr><td></td></tr><tr><td>x</td></tr></table>"},
        RowCase{"EmptyTableThenTheOneBefore",
                "<table><tr><td>a</td></tr><tr><td></td></tr></table>"
                "<table><tr><td></td></tr></table>",
                "<table><tr><td>a</td></tr></table><table></table>"},
        RowCase{"AttributeTextIsMarkup",
                "<table><tr><td>a</td></tr><tr><td title=\"visible?\"></td></tr></table>",
                "<table><tr><td>a</td></tr></table>"},
        RowCase{"CommentSkipped",
                "<table><tr><td>a</td></tr><tr><td><!-- note --></td></tr></table>",
                "<table><tr><td>a</td></tr></table>"},
        // A '<' inside a comment ends the tag, so the comment text before it
        // is read as text and stops the search.
        RowCase{"LessThanInsideAComment",
                "<table><tr><td>a</td></tr><tr><td><!-- x <b> --></td></tr></table>",
                "<table><tr><td>a</td></tr><tr><td><!-- x <b> --></td></tr></table>"},
        RowCase{"RowWithoutItsEndTag",
                "<table><tr><td>a</td></tr><tr><td><tr><td></td></tr></table>",
                "<table><tr><td>a</td></tr></table>"},
        // A row that holds a table goes whole, with the rows inside it.
        RowCase{"NestedTableInEmptyRow",
                "<table><tr><td>a</td></tr>\r\n<tr><td><table><tr><td></td></tr>"
                "<tr><td>&nbsp;</td></tr></table></td></tr>\r\n</table>",
                "<table><tr><td>a</td></tr>\r\n</table>"},
        RowCase{"NestedTableWithText",
                "<table><tr><td><table><tr><td>a</td></tr><tr><td></td></tr></table></td></tr>"
                "</table>",
                "<table><tr><td><table><tr><td>a</td></tr></table></td></tr></table>"},
        // The blanks before a row's <tr go with it; what stands before them
        // is read as text again.
        RowCase{"TextBeforeTheBlanks", "<table><tr><td></td></tr>x <tr><td></td></tr></table>",
                "<table><tr><td></td></tr>x</table>"},
        RowCase{"NoTable", "<p>&nbsp;</p><tr></tr>", "<p>&nbsp;</p><tr></tr>"},
        RowCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<RowCase>& info) { return info.param.name; });

TEST(DeleteHTMLSpaceRowFiles, FailuresWriteNothing) {
  test::TempDir dir;
  const std::string target = dir.Path("t.htm");
  EXPECT_EQ(fDeleteHTMLSpaceRow(dir.Path("missing.htm").c_str(), target.c_str(), 0, 0), 0);
  EXPECT_FALSE(test::Exists(target));
}

TEST(DeleteHTMLSpaceRowFiles, CorpusLosesOnlyWholeRows) {
  auto count = [](const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = test::RunPass(
        [](const char* s, const char* t) { return fDeleteHTMLSpaceRow(s, t, 0, 0); }, *input);
    EXPECT_EQ(run.result, 1) << path;
    // As many rows went as row ends, and every table tag stayed.
    EXPECT_EQ(count(*input, "<tr") - count(run.output, "<tr"),
              count(*input, "</tr") - count(run.output, "</tr"))
        << path;
    EXPECT_EQ(count(run.output, "</table"), count(*input, "</table")) << path;
    EXPECT_EQ(count(run.output, "<table"), count(*input, "<table")) << path;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "frame/cut_list.h"
#include "support.h"
#include "tables/tidy_sweep.h"
#include "webprep.h"

namespace {

struct TidyCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const TidyCase& c) {
  return out << c.name;
}

test::PassRun Tidy(const std::string& input) {
  return test::RunPass([](const char* s, const char* t) { return fHTMLTagPutInOrder(s, t, 3, 4); },
                       input);
}

class TagPutInOrder : public testing::TestWithParam<TidyCase> {};

TEST_P(TagPutInOrder, TidiesUntilNothingChanges) {
  const test::PassRun run = Tidy(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, TagPutInOrder,
    testing::Values(
        TidyCase{"DoubledSpaceAndSpaceBeforeClose", "<td class=xl65  width=64 >x</td>",
                 "<td class=xl65 width=64>x</td>"},
        TidyCase{"RunOfSpaces", "<p    class=a     >", "<p class=a>"},
        TidyCase{"QuotedValuesKeepTheirSpaces", "<p title=\"a  b\" alt='c  d'>",
                 "<p title=\"a  b\" alt='c  d'>"},
        TidyCase{"TextKeepsItsSpaces", "<p>a  b </p>", "<p>a  b </p>"},
        // The empty attribute goes in one sweep, the double space it leaves in the next.
        TidyCase{"EmptyStyleAttribute", "<td class=a style='' width=5>", "<td class=a width=5>"},
        TidyCase{"EmptyStyleBeforeClose", "<td style=''>", "<td>"},
        TidyCase{"StyleSemicolons", "<td style=';height:12pt;;width:48pt;'>",
                 "<td style='height:12pt;width:48pt'>"},
        TidyCase{"StyleSemicolonRun", "<p style='a:1;;;;b:2'>", "<p style='a:1;b:2'>"},
        TidyCase{"StyleTrailingBlanks", "<p style='a:1; ' class=x>", "<p style='a:1' class=x>"},
        TidyCase{"StyleOnlySemicolons", "<td style=';;' class=x>", "<td class=x>"},
        TidyCase{"StyleSpacesStay", "<p style='border:solid  1px'>",
                 "<p style='border:solid  1px'>"},
        TidyCase{"AfterStyleSpacesCollapse", "<p style='a:1'  id=x>", "<p style='a:1' id=x>"}),
    [](const testing::TestParamInfo<TidyCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    CellsAndLines, TagPutInOrder,
    testing::Values(
        TidyCase{"CellBreakAfterColon", "<td class=xl65 style='border:\r\n  .5pt solid'>x</td>",
                 "<td class=xl65 style='border:.5pt solid'>x</td>"},
        TidyCase{"CellBreakAfterSpace", "<td class=xl65 \r\n  width=64>",
                 "<td class=xl65 width=64>"},
        TidyCase{"CellBreakAfterLetterStays", "<td class=xl65\r\n width=64>",
                 "<td class=xl65\r\n width=64>"},
        TidyCase{"OtherTagsKeepTheirBreaks", "<p class=a \r\n  id=b>", "<p class=a \r\n id=b>"},
        TidyCase{"ThreeBlankLines", "<p>a</p>\r\n\r\n\r\n\r\n<p>b</p>", "<p>a</p>\r\n<p>b</p>"},
        TidyCase{"BlankLinesWithIndentation", "a\r\n  \r\n\t\r\nb", "a\r\nb"},
        TidyCase{"BlankLinesInTextRun", "x\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\ny", "x\r\ny"},
        TidyCase{"SingleBreaksStay", "a\r\nb\r\nc", "a\r\nb\r\nc"},
        TidyCase{"LoneLineFeedsStay", "a\n\n\nb", "a\n\n\nb"},
        TidyCase{"CommentKeepsBlankLines", "<!--\r\n\r\n\r\nx  y >-->",
                 "<!--\r\n\r\n\r\nx  y >-->"},
        TidyCase{"RuleSemicolons",
                 "<style>\r\n<!--\r\np.a {margin:0cm; ;font-size:12pt;;;;}\r\n-->\r\n</style>",
                 "<style>\r\n<!--\r\np.a {margin:0cm;font-size:12pt;}\r\n-->\r\n</style>"},
        TidyCase{"SemicolonsOutsideRulesStay", "<style>\r\n<!--\r\n;;\r\n-->\r\n</style><p>;;",
                 "<style>\r\n<!--\r\n;;\r\n-->\r\n</style><p>;;"},
        TidyCase{"NothingToTidy", "<p class=a style='b:1'>text</p>\r\n",
                 "<p class=a style='b:1'>text</p>\r\n"},
        TidyCase{"HighBytesPassThrough", "<p  title=\x82\xA0>\x82\xA0  \x93\xFA",
                 "<p title=\x82\xA0>\x82\xA0  \x93\xFA"},
        TidyCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<TidyCase>& info) { return info.param.name; });

TEST(TagPutInOrder, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(fHTMLTagPutInOrder(dir.Path("missing").c_str(), dir.Path("t").c_str(), 0, 0), 0);
  EXPECT_FALSE(test::Exists(dir.Path("t")));
  test::WriteFile(dir.Path("s"), "<p  >");
  EXPECT_EQ(fHTMLTagPutInOrder(dir.Path("s").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(TagPutInOrder, LongRunsStayFast) {
  // A run of blank lines or rule semicolons halves with each sweep; the tail
  // of a style value ("; ; ; '") loses one byte per sweep, so that sweeps over
  // the whole text would take hours here.
  std::string lines, rule, tail;
  for (int i = 0; i < 200000; ++i) lines += "\r\n";
  rule.assign(200000, ';');
  for (int i = 0; i < 50000; ++i) tail += "; ";
  const std::string text(1000000, 'x');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Tidy("a" + lines + "b").output, "a\r\nb");
  EXPECT_EQ(Tidy("<style><!-- p {a:1" + rule + "} --></style>").output,
            "<style><!-- p {a:1;} --></style>");
  EXPECT_EQ(Tidy("<p style='a:1" + tail + "'>" + text).output, "<p style='a:1'>" + text);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Runs `mark` over the text with its zero tail and returns what it keeps.
template <class Mark>
std::string KeepUnmarked(const std::string& input, bool& changed, Mark mark) {
  const std::string text = input + std::string(2, '\0');
  const auto size = static_cast<std::uint32_t>(text.size());
  wp::Buffer marks(size);
  wp::FillMarks(marks, size);
  changed = mark(wp::ByteView{reinterpret_cast<const std::uint8_t*>(text.data()), size}, marks);
  std::string kept;
  for (std::uint32_t i = 0; i + 2 < size; ++i)
    if (marks[i] == wp::kKeep) kept += text[i];
  return kept;
}

// The literal algorithm: sweep the whole text, compact, and sweep again
// until a sweep removes nothing.
std::string SweepWholeTextUntilStable(std::string text) {
  for (bool changed = true; changed;) text = KeepUnmarked(text, changed, wp::TidySweepOnce);
  return text;
}

std::string SweepChanges(const std::string& text) {
  bool ignored = false;
  return KeepUnmarked(text, ignored, [](wp::ByteView v, wp::Buffer& marks) {
    wp::MarkTidyRemovals(v, marks);
    return true;
  });
}

// Later sweeps look only where the text changed; on random markup made of
// the bytes the rules react to, they must remove exactly what sweeping the
// whole text again would.
void ExpectLiteralResults(const std::vector<std::string>& pieces, unsigned seed) {
  std::mt19937 random(seed);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    const int count = 5 + static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) input += pieces[random() % pieces.size()];
    ASSERT_EQ(SweepChanges(input), SweepWholeTextUntilStable(input))
        << testing::PrintToString(input);
  }
}

TEST(TagPutInOrder, LaterSweepsGiveTheLiteralResult) {
  ExpectLiteralResults(
      {"<td",     "<td ",     "<p ", ">",  " ", "  ",     "\t",       "\r\n",     "\r",
       "\n",      ";",        "'",   "\"", ":", "style=", "style=''", "<!--",     "-->",
       "<style>", "</style>", "{",   "}",  "a", "x ",     "-",        " style='", "b:\r\n"},
      12345);
}

TEST(TagPutInOrder, LaterSweepsResumeWithARememberedLineBreakOrSemicolon) {
  // Long blank runs put the start of a later sweep's window after a line
  // break or ';' that a later one may still remove.
  ExpectLiteralResults({"<td",      "<td ",     ">",          "          ", "\t\t\t\t\t\t\t\t\t",
                        "\r\n",     ";",        "; ; ; ; ; ", "'",          ":",
                        "style=''", " style='", "<style>",    "</style>",   "{",
                        "}",        "a",        "<!--",       "-->",        "b:\r\n"},
                       777);
}

// The first sweep passes over bytes its state does not react to, later
// sweeps work the states of a block out again when they first reach it, and
// the pass moves the kept bytes forward in place. Tiny blocks put block edges
// everywhere, in the middle of tags, comments, rules and blank runs.
TEST(TagPutInOrder, BlockEdgesAndInPlaceRemovalGiveTheLiteralResult) {
  const std::vector<std::string> pieces = {
      "<td",       "<td ",     "<p ",       ">",        " ",       "  ",       "\t",
      "\r\n",      "\r",       "\n",        ";",        "'",       "\"",       ":",
      "style=",    "style=''", "<!--",      "-->",      "<style>", "</style>", "{",
      "}",         "a",        "x ",        " style='", "b:\r\n",  "s",        "; ; ",
      "   \r\n  ", "<TD ",     " Style=''", " STYLE='", "</STYLE>"};
  std::mt19937 random(2024);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    const int count = 5 + static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) input += pieces[random() % pieces.size()];
    const std::string literal = SweepWholeTextUntilStable(input);
    bool ignored = false;
    const std::uint32_t shift = random() % 5;
    ASSERT_EQ(KeepUnmarked(input, ignored,
                           [shift](wp::ByteView v, wp::Buffer& marks) {
                             wp::MarkTidyRemovals(v, marks, shift);
                             return true;
                           }),
              literal)
        << "block shift " << shift << " " << testing::PrintToString(input);
    std::string in_place = input + std::string(2, '\0');
    const wp::TidyKept kept = wp::RemoveTidyLitter(reinterpret_cast<std::uint8_t*>(in_place.data()),
                                                   static_cast<std::uint32_t>(in_place.size()));
    ASSERT_EQ(in_place.substr(kept.first, kept.count), literal + std::string(2, '\0'))
        << testing::PrintToString(input);
  }
}

// Office markup holds long runs with nothing to remove, which the first
// sweep passes over up to their last tag; the few pieces that remove
// something or begin a comment or a style block, dropped in now and then,
// must count wherever they fall in such a run.
TEST(TagPutInOrder, RunsWithNothingToRemoveGiveTheLiteralResult) {
  const std::vector<std::string> plain = {"<td>",
                                          "</td>",
                                          "<td class=x style='a:1;b:2'>",
                                          "\r\n  ",
                                          "text",
                                          "<tr height=20>",
                                          "<p style='x:y'>",
                                          "<span lang=EN>",
                                          "</span>",
                                          "<![if !vml]>",
                                          "<TD x=1>",
                                          "\r\n",
                                          " s",
                                          "<td\tstyle='c:d'>",
                                          "<img src=\"a.png\">",
                                          "<b>",
                                          "</p>",
                                          "x:y",
                                          " style='e:f'"};
  const std::vector<std::string> rare = {" >",         "  ",
                                         ";;",         "';",
                                         ";'",         " '",
                                         "''",         "\r\n\r\n",
                                         "\r\n  \r\n", "<td a=b:\r\n  c>",
                                         "<!--",       "-->",
                                         "<style>",    "</style>",
                                         "<td <b>",    "<s>",
                                         "\n\n",       "<!x>",
                                         "<",          ">",
                                         " style=''",  "<td <p x:\r\n  y>"};
  std::mt19937 random(4242);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    const int count = 20 + static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i)
      input += random() % 16 == 0 ? rare[random() % rare.size()] : plain[random() % plain.size()];
    const std::string literal = SweepWholeTextUntilStable(input);
    std::string in_place = input + std::string(2, '\0');
    const wp::TidyKept kept = wp::RemoveTidyLitter(reinterpret_cast<std::uint8_t*>(in_place.data()),
                                                   static_cast<std::uint32_t>(in_place.size()));
    ASSERT_EQ(in_place.substr(kept.first, kept.count), literal + std::string(2, '\0'))
        << testing::PrintToString(input);
  }
}

TEST(TagPutInOrder, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = Tidy(*input);
    EXPECT_EQ(run.result, 1) << path;
    EXPECT_LE(run.output.size(), input->size()) << path;
    // The sweeps end where nothing more changes.
    EXPECT_EQ(Tidy(run.output).output, run.output) << path;
  }
}

}  // namespace

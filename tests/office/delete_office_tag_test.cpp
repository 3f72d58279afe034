#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/cut_list.h"
#include "support.h"
#include "tables/empty_rows.h"
#include "webprep.h"

namespace {

struct Options {
  int markup = 0;
  int extra = 0;
  int namespaces = 0;
  int deletion = 0;
};

test::PassRun Strip(const std::string& input, Options o) {
  return test::RunPass(
      [&](const char* s, const char* t) {
        return fDeleteOfficeTag(s, t, o.markup, o.extra, o.namespaces, o.deletion);
      },
      input);
}

struct TagCase {
  const char* name;
  Options options;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const TagCase& c) {
  return out << c.name;
}

class DeleteOfficeTag : public testing::TestWithParam<TagCase> {};

TEST_P(DeleteOfficeTag, Removes) {
  const test::PassRun run = Strip(GetParam().input, GetParam().options);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

constexpr int kAll = 0x1FF;
const std::string kWordStyle =
    "<style>\r\n<!--\r\np.a\r\n\t{mso-a:b;\r\n\tcolor:red;\r\n\tmso-c:d;}\r\n-->\r\n</style>\r\n";

// Steps that run whatever the options.
INSTANTIATE_TEST_SUITE_P(
    Always, DeleteOfficeTag,
    testing::Values(
        TagCase{"HtmlAttributes", {}, "<html xmlns:o=\"urn:o\" lang=x>\r\n<p>", "<html>\r\n<p>"},
        TagCase{"UpperCaseHtmlStays", {}, "<HTML xmlns:o=\"urn:o\">", "<HTML xmlns:o=\"urn:o\">"},
        TagCase{"SheetComments",
                {},
                "<!--\r\n/* Font */\r\np {a:b} /* x */ q {c:d}\r\n-->",
                "<!--\r\np {a:b} q {c:d}\r\n-->"},
        TagCase{"SheetCommentHoldingAnOpener",
                {},
                "<!--\r\n/* a /* b */\r\np {a:b}\r\n-->",
                "<!--\r\np {a:b}\r\n-->"},
        TagCase{"LoneApostrophe", {}, "<p title='a>x", "<p title=a>x"},
        TagCase{"SeparatorRuns", {}, "<p style='a:b;  c:d; ;e:f; '>", "<p style='a:b;c:d;e:f'>"},
        TagCase{"SeparatorInDoubleQuotesStays", {}, "<p title=\"a;  b\">", "<p title=\"a;  b\">"},
        TagCase{"BlanksBeforeTagEnd", {}, "<p class=a  \r\n>x", "<p class=a>x"},
        TagCase{"EmptyRules",
                {},
                "<!--\r\np {a:b}\r\nq\r\n\t{ ; }\r\n-->",
                "<!--\r\np {a:b}\r\n\r\n-->"},
        // A rule of one byte is not mistaken for the start of the next.
        TagCase{"EmptyRuleAfterShortRule",
                {},
                "<!--\r\np {x}\r\nq {}\r\n-->",
                "<!--\r\np {x}\r\n\r\n-->"},
        // An unfinished rule in one comment does not reach into the next.
        TagCase{"EmptyRuleInLaterComment",
                {},
                "<!--[if x]>y<![endif]--><p>z</p><!--\r\np {}-->",
                "<!--[if x]>y<![endif]--><p>z</p><!--\r\n-->"},
        TagCase{"DoubledSeparatorsInRules",
                {},
                "<!--\r\np {a:b;;c:d;\r\n}\r\n-->",
                "<!--\r\np {a:b;c:d;}\r\n-->"},
        TagCase{"RuleBlanks",
                {},
                "<!--\r\np {\ta:b}\r\n q {c:d}\r\n-->",
                "<!--\r\np {a:b}\r\nq {c:d}\r\n-->"},
        TagCase{"StyleValueEdges",
                {},
                "<p style=' a:b;'><i style=';c:d'>",
                "<p style='a:b'><i style='c:d'>"},
        TagCase{"SpanBrokenOverLines", {}, "<span\r\nclass=a>x</span>", "<span class=a>x</span>"},
        TagCase{"BareSpansNested",
                {},
                "<span><span class=a><span>x</span></span></span>",
                "<span class=a>x</span>"},
        TagCase{"BareSpansSideBySide", {}, "<span>a</span> <span>b</span>", "a b"},
        TagCase{"EmptyStyleSpanNeedsExtraBit",
                {},
                "<span style=''>a</span>",
                "<span style=''>a</span>"},
        TagCase{"EmptyStyleSpan", {0, 0x1}, "<span style=''>a</span>", "a"},
        TagCase{"SpansInScriptsAndCommentsStay",
                {},
                "<script><span>x</span></script><!-- <span>y</span> -->",
                "<script><span>x</span></script><!-- <span>y</span> -->"},
        TagCase{"Empty", {kAll, 3, 31, 15}, "", ""}),
    [](const testing::TestParamInfo<TagCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    MarkupBits, DeleteOfficeTag,
    testing::Values(
        TagCase{"AtRules",
                {0x001},
                "<!--\r\np {a:b}\r\n@page x\r\n\t{c:d;}\r\nq {e:f}\r\n-->",
                "<!--\r\np {a:b}q {e:f}\r\n-->"},
        TagCase{"AtRulesOnlyInComments", {0x001}, "<p>@x {y}</p>", "<p>@x {y}</p>"},
        TagCase{"Lang",
                {0x002},
                "<p lang=EN-US>a</p><span lang=EN-US style='x:y'>b</span><span\r\nlang=EN-GB>c</"
                "span>",
                "<p>a</p><span style='x:y'>b</span>c"},
        TagCase{"XmlLangStays", {0x002}, "<p xml:lang=en>a</p>", "<p xml:lang=en>a</p>"},
        TagCase{"EmptyInline",
                {0x004},
                "<p><b><span> </span></b>x<font size=2><br></font><i>&nbsp;</i></p>",
                "<p> x<br><i>&nbsp;</i></p>"},
        TagCase{"EmptyInlineRepeated", {0x004}, "<b><b><b></b></b></b>x", "x"},
        TagCase{"DownlevelUnwrapped",
                {0x000},
                "<![if !supportLists]>1.<![endif]>a<![if !vml]><img src=a><![endif]>",
                "1.a<img src=a>"},
        TagCase{"VmlFallbackRemoved",
                {0x008},
                "<![if !supportLists]>1.<![endif]>a<![if !vml]><img src=a><![endif]>",
                "1.a"},
        TagCase{"NamedMeta",
                {0x010},
                "<meta name=Generator content=\"x\">\r\n<meta http-equiv=a>",
                "<meta http-equiv=a>"},
        TagCase{"StyleRulesInWordShape",
                {0x020},
                kWordStyle + "B",
                "<style>\r\n<!--\r\n-->\r\n</style>\r\nB"},
        TagCase{"StyleWithoutComment", {0x020}, "<style>\r\nv\\:* {x}\r\n</style>\r\nB", "B"},
        // Only one of the two comment markers in place: the element goes
        // whole, so that no open comment or lone "-->" is left behind.
        TagCase{"StyleWithOpenerOnly", {0x020}, "<style>\r\n<!--\r\np {x:y}\r\n</style>\r\nB", "B"},
        TagCase{"StyleWithCloserOnly", {0x020}, "<style>\r\np {x:y}\r\n-->\r\n</style>\r\nB", "B"},
        TagCase{"StyleWithAttributesStays",
                {0x020},
                "<style type=x>\r\np {x:y}\r\n</style>",
                "<style type=x>\r\np {x:y}\r\n</style>"},
        TagCase{"MsoSpanBecomesBare",
                {0x080},
                "<span style='mso-spacerun:yes'>&nbsp; </span>",
                "&nbsp; "},
        TagCase{"MsoBetweenDeclarations",
                {0x080},
                "<p style='color:red;mso-x:y;font:z'>",
                "<p style='color:red;font:z'>"},
        TagCase{"MsoOnlyDeclarations",
                {0x080},
                "<span style='mso-a:b;mso-c:d'>x</span>",
                "<span style=''>x</span>"},
        TagCase{"MsoOnlyDeclarationsEmptyStyleSpan",
                {0x080, 0x1},
                "<span style='mso-a:b;mso-c:d'>x</span>",
                "x"},
        TagCase{"MsoWholeDoubleQuotedValue", {0x080}, "<p style=\"mso-x:y\">a", "<p>a"},
        TagCase{"MsoLaterInDoubleQuotesStays",
                {0x080},
                "<p style=\"a:b;mso-x:y\">",
                "<p style=\"a:b;mso-x:y\">"},
        TagCase{"MsoInStyleSheet",
                {0x080},
                kWordStyle,
                "<style>\r\n<!--\r\np.a\r\n\t{color:red;}\r\n-->\r\n</style>\r\n"},
        TagCase{"MsoNeedsItsBit", {0x000}, "<p style='mso-x:y'>", "<p style='mso-x:y'>"}),
    [](const testing::TestParamInfo<TagCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Namespaces, DeleteOfficeTag,
    testing::Values(
        TagCase{"ElementsOfEachPrefix",
                {0x100, 0, 31},
                "<o:p>a</o:p><w:Sdt>b</w:Sdt><x:Row>c</x:Row><v:shape id=s>d</v:shape>"
                "<p:slide>e</p:slide><st1:place>f</st1:place>",
                "abcde<st1:place>f</st1:place>"},
        TagCase{"OnlySelectedPrefixes",
                {0x100, 0, 0x01},
                "<o:p>a</o:p><w:Sdt>b</w:Sdt>",
                "a<w:Sdt>b</w:Sdt>"},
        TagCase{"PrefixNeedsTheMarkupBit", {0, 0, 31}, "<o:p>a</o:p>", "<o:p>a</o:p>"},
        TagCase{"PowerPointElementsByName",
                {0x100, 0, 0x10},
                "<p:colorscheme colors=\"#1\"/><p:other>x</p:other>",
                "<p:other>x</p:other>"},
        TagCase{"LineBreakAfterDroppedTag", {0x100, 0, 0x01}, "<o:p>\r\n</o:p>\r\nx", "x"},
        TagCase{"Attributes",
                {0x100, 0, 31},
                "<img width=1 v:shapes=\"_x0000_i1025\" o:title=\"\">"
                "<img src=\"a\"\r\no:title=\"b\"><p o:gfxdata=abc>",
                "<img width=1><img src=\"a\"><p>"},
        TagCase{"XmlnsStays", {0x100, 0, 31}, "<body xmlns:o=\"u\">", "<body xmlns:o=\"u\">"}),
    [](const testing::TestParamInfo<TagCase>& info) { return info.param.name; });

// Conditional comments: each category is removed whole when its deletion bit
// is set and unwrapped (its two markers go) when it is clear.
struct ConditionCase {
  const char* name;
  const char* condition;
  int deletes;  // a deletion word that removes the block
  int keeps;    // one that unwraps it
};

std::ostream& operator<<(std::ostream& out, const ConditionCase& c) {
  return out << c.name;
}

class ConditionalComments : public testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionalComments, DeletionBitsChooseRemovalOrUnwrapping) {
  const std::string block =
      std::string("<!--[") + GetParam().condition + "]>\r\n<p>x</p>\r\n<![endif]-->\r\n";
  const std::string input = "A" + block + "B";
  EXPECT_EQ(Strip(input, {0x040, 0, 0, GetParam().deletes}).output, "AB");
  EXPECT_EQ(Strip(input, {0x040, 0, 0, GetParam().keeps}).output, "A<p>x</p>\r\nB");
  EXPECT_EQ(Strip(input, {0x000, 0, 0, 15}).output, input);
}

INSTANTIATE_TEST_SUITE_P(
    Categories, ConditionalComments,
    testing::Values(ConditionCase{"Mso", "if gte mso 9", 0x1, 0xE},
                    ConditionCase{"Vml", "if gte vml 1", 0x2, 0xD},
                    ConditionCase{"NotMso", "if !mso", 0x4, 0xB},
                    ConditionCase{"NotVmlIsOther", "if !vml", 0x8, 0x7},
                    ConditionCase{"SupportFieldsIsOther", "if supportFields", 0x8, 0x7},
                    ConditionCase{"SeveralNeedAllBits", "if gte vml 1 & !mso", 0x6, 0x2},
                    ConditionCase{"MsoAfterNotVml", "if !vml & mso", 0x1, 0x8}),
    [](const testing::TestParamInfo<ConditionCase>& info) { return info.param.name; });

TEST(DeleteOfficeTagSteps, UnfinishedConstructsLoseOnlyWhatIsComplete) {
  // The opener of an unwrapped comment goes at its '>'; a style element
  // without an end tag and a tag without '>' stay.
  EXPECT_EQ(Strip("<!--[if !mso]>x", {0x040}).output, "x");
  EXPECT_EQ(Strip("<style>\r\n<!--\r\np {a:b}", {0x020}).output, "<style>\r\n<!--\r\np {a:b}");
  EXPECT_EQ(Strip("a<o:p class=x", {0x100, 0, 1}).output, "a<o:p class=x");
}

TEST(DeleteOfficeTagSteps, TrailingRowsFirstWhenAsked) {
  const std::string table =
      "<table><tr><td>x</td></tr>\r\n <tr><td><span>&nbsp;</span></td></tr>\r\n</table>";
  EXPECT_EQ(Strip(table, {0, 0x2}).output, "<table><tr><td>x</td></tr>\r\n</table>");
  EXPECT_EQ(Strip(table, {}).output,
            "<table><tr><td>x</td></tr>\r\n <tr><td>&nbsp;</td></tr>\r\n</table>");
  // The table's end is found in any case, and also as the text's first bytes.
  EXPECT_EQ(Strip("<TABLE><TR><TD>x</TD></TR>\r\n <TR><TD></TD></TR>\r\n</TaBlE>", {0, 0x2}).output,
            "<TABLE><TR><TD>x</TD></TR>\r\n</TaBlE>");
  EXPECT_EQ(Strip("</table><tr><td></td></tr>", {0, 0x2}).output, "</table><tr><td></td></tr>");
  // Wherever the end lies in the rounds of the search from the text's end,
  // behind pairs "/t" that end no table.
  for (std::size_t after = 0; after < 70; ++after) {
    std::string tail;
    for (std::size_t k = 0; k < after; ++k) tail += k % 3 == 0 ? '/' : "tT"[k % 2];
    EXPECT_EQ(Strip("<table><tr><td>x</td></tr><tr><td></td></tr></table>" + tail, {0, 0x2}).output,
              "<table><tr><td>x</td></tr></table>" + tail)
        << after;
  }
}

// The trailing rows are looked for only where the text holds a table's end:
// without one, the search finds nothing to cut.
TEST(DeleteOfficeTagSteps, NoTrailingRowsWithoutATableEnd) {
  const std::vector<std::string> pieces = {
      "<tr>", "</tr>",  "<TR>", "<td>", "</td>", "<table>", "</tabl", "</tab le>", "<",   ">",
      "/",    "&nbsp;", " ",    "\r\n", "x",     "<!--",    "-->",    "<p>",       "</p>"};
  std::mt19937 random(20261230);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int k = 1 + static_cast<int>(random() % 40); k > 0; --k)
      text += pieces[random() % pieces.size()];
    text += std::string(2, '\0');
    wp::CutList cuts;
    const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(text.data()),
                            static_cast<std::uint32_t>(text.size())};
    ASSERT_EQ(wp::FindTrailingEmptyRows(view, cuts), 0u) << testing::PrintToString(text);
  }
}

TEST(DeleteOfficeTagSteps, SourceIsRewrittenInPlaceAndFailuresWriteNothing) {
  test::TempDir dir;
  const std::string path = dir.Path("a.htm");
  test::WriteFile(path, "<span>a</span>");
  EXPECT_EQ(fDeleteOfficeTag(path.c_str(), path.c_str(), 0, 0, 0, 0), 1);
  EXPECT_EQ(test::ReadFile(path), "a");
  const std::string missing = dir.Path("missing.htm");
  const std::string target = dir.Path("t.htm");
  EXPECT_EQ(fDeleteOfficeTag(missing.c_str(), target.c_str(), kAll, 3, 31, 15), 0);
  EXPECT_FALSE(test::Exists(target));
  EXPECT_EQ(fDeleteOfficeTag(path.c_str(), dir.path().c_str(), 0, 0, 0, 0), 0);
}

TEST(DeleteOfficeTagSteps, HighBytesPassThrough) {
  const std::string text = "\x82\xA0\x93\xFA<span>\x82\xA0</span>";
  EXPECT_EQ(Strip(text, {kAll, 3, 31, 15}).output, "\x82\xA0\x93\xFA\x82\xA0");
}

// Outside double-quoted values (where a declaration that is not first stays)
// no tag keeps an mso- declaration.
bool HasMsoDeclarationInTag(const std::string& html) {
  bool in_tag = false;
  bool in_double_quotes = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (!in_tag) {
      const char next = i + 1 < html.size() ? html[i + 1] : 0;
      in_tag = c == '<' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'));
      in_double_quotes = false;
    } else if (c == '>') {
      in_tag = false;
    } else if (c == '"') {
      in_double_quotes = !in_double_quotes;
    } else if (!in_double_quotes && html.compare(i, 4, "mso-") == 0) {
      return true;
    }
  }
  return false;
}

TEST(DeleteOfficeTagSteps, CorpusDocumentsLoseTheirOfficeMarkup) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun all = Strip(*input, {kAll, 3, 31, 15});
    EXPECT_EQ(all.result, 1) << path;
    EXPECT_LE(all.output.size(), input->size()) << path;
    // Word 97 writes upper-case tags, which the pass leaves alone.
    if (input->find("<html") == std::string::npos) continue;
    EXPECT_EQ(all.output.find("<o:p>"), std::string::npos) << path;
    EXPECT_EQ(all.output.find("<!--["), std::string::npos) << path;
    EXPECT_EQ(all.output.find("<![endif]"), std::string::npos) << path;
    EXPECT_EQ(all.output.find("<![if"), std::string::npos) << path;
    EXPECT_FALSE(HasMsoDeclarationInTag(all.output)) << path;

    // With no options only litter goes, so every tag start stays.
    const test::PassRun none = Strip(*input, {});
    EXPECT_EQ(none.result, 1) << path;
    auto count = [](const std::string& s, const std::string& what) {
      std::size_t n = 0;
      for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(none.output, "<p"), count(*input, "<p")) << path;
    EXPECT_EQ(count(none.output, "<td"), count(*input, "<td")) << path;
    // A second run finds nothing more to do. (Trailing rows are left out:
    // they are looked for before the comments that stopped the first search
    // are gone.)
    EXPECT_EQ(Strip(all.output, {kAll, 1, 31, 15}).output, all.output) << path;
  }
}

}  // namespace

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(DeleteOfficeTagSteps, HostileInputStaysLinear) {
  // Each of these would take minutes if a look-back or a condition read
  // rescanned what came before, or if overlapping cuts were marked one by one.
  constexpr int kTimes = 100000;
  const std::vector<std::string> inputs = {
      Repeat("<!--[if gte mso 9", kTimes),  // conditions that never end
      "<p title=" + Repeat("x", kTimes) + Repeat("'mso-a:b", kTimes) + ">",  // long walks back
      "<p style='" + Repeat("\t", kTimes) + "mso-a:b'>",                     // a long run of TABs
      Repeat("<![if !vml]>", kTimes),                        // downlevel blocks never closed
      "<!--" + Repeat("@x ", kTimes) + "-->",                // at-rules never closed
      "<!--\r\n" + Repeat("@x{}", kTimes) + "-->",           // at-rules all cut from one line break
      Repeat("<span>", kTimes) + Repeat("</span>", kTimes),  // deep bare spans
      "<table>" + Repeat("<tr><td>", kTimes) + Repeat("</td></tr>", kTimes) + "</table>",
  };
  for (const std::string& input : inputs) {
    const test::PassRun run = Strip(input, {kAll, 3, 31, 15});
    EXPECT_EQ(run.result, 1);
    EXPECT_LE(run.output.size(), input.size());
  }
}

}  // namespace

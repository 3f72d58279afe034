#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

struct SpanCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const SpanCase& c) {
  return out << c.name;
}

test::PassRun MoveSpans(const std::string& input) {
  return test::RunPass(
      [](const char* s, const char* t) { return fHTMLSpanTagStyleMoveAndCut(s, t, 3, 4); }, input);
}

class SpanTagStyleMoveAndCut : public testing::TestWithParam<SpanCase> {};

TEST_P(SpanTagStyleMoveAndCut, MovesOrLeavesTheSpan) {
  const test::PassRun run = MoveSpans(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

// The style of a text span that is the whole content of its element.
INSTANTIATE_TEST_SUITE_P(
    OntoEnclosingTag, SpanTagStyleMoveAndCut,
    testing::Values(
        SpanCase{"NewStyleAttribute",
                 "<p class=MsoNormal><span style='font-size:10.0pt'>Hello</span></p>",
                 "<p class=MsoNormal style='font-size:10.0pt'>Hello</p>"},
        SpanCase{
            "AppendedToStyleValue",
            "<p class=MsoNormal style='margin:0'><span style='font-size:10.0pt'>Hello</span></p>",
            "<p class=MsoNormal style='margin:0;font-size:10.0pt'>Hello</p>"},
        SpanCase{"PairedPropertyReplaced",
                 "<p class=MsoNormal style='font-size:12.0pt;margin:0'>"
                 "<span style='font-size:10.0pt'>Hello</span></p>",
                 "<p class=MsoNormal style=';margin:0;font-size:10.0pt'>Hello</p>"},
        // Names are compared byte for byte, up to the ':'.
        SpanCase{"PairingIsExact",
                 "<h1 style='COLOR:red;color:blue;font:x'><span style='color:green;font-size:1pt'>"
                 "T</span></h1>",
                 "<h1 style='COLOR:red;;font:x;color:green;font-size:1pt'>T</h1>"},
        SpanCase{"WhiteSpaceAndLinesAround",
                 "<p class=x>\r\n  <span style='color:red'>a\r\nb</span>\r\n</p>",
                 "<p class=x style='color:red'>\r\n  a\r\nb\r\n</p>"},
        SpanCase{"LangBeforeStyleGoesWithTheSpan",
                 "<p class=x><span lang=EN-US style='color:red'>Hi</span></p>",
                 "<p class=x style='color:red'>Hi</p>"},
        SpanCase{"TrailingSemicolonAddsNothing",
                 "<td class=x style='a:1'><span style='color:red;'>Hi</span></td>",
                 "<td class=x style='a:1;color:red'>Hi</td>"},
        SpanCase{
            "EachElementItsSpan",
            "<p class=x><span style='a:1'>A</span></p><p class=y><span style='b:2'>B</span></p>",
            "<p class=x style='a:1'>A</p><p class=y style='b:2'>B</p>"}),
    [](const testing::TestParamInfo<SpanCase>& info) { return info.param.name; });

// The style of a span around one image.
INSTANTIATE_TEST_SUITE_P(
    OntoImage, SpanTagStyleMoveAndCut,
    testing::Values(
        SpanCase{"NewImageStyleWithoutSize",
                 "<p class=x><span style='width:50pt;height:20pt;color:red'><img src=a.gif></span>"
                 "</p>",
                 "<p class=x><img src=a.gif style='color:red'></p>"},
        SpanCase{"AppendedToImageStyle",
                 "<p><span style='width:50pt;height:20pt;color:red'>\r\n<img style='border:0' "
                 "src=a.gif>\r\n</span>",
                 "<p>\r\n<img style='border:0;color:red' src=a.gif>\r\n"},
        SpanCase{"SeveralPropertiesJoined",
                 "<span style='color:red;height:2pt;font:x'><img src=a></span>",
                 "<img src=a style='color:red;font:x'>"},
        // An image tag that runs into the span's end tag ends at its '>': the
        // style would go where the end tag is cut, and the cut wins.
        SpanCase{"ImageTagEndsWithTheSpan", "<span style='c:r'><img src=a </span>x",
                 "<img src=a x"}),
    [](const testing::TestParamInfo<SpanCase>& info) { return info.param.name; });

// Spans that stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Refused, SpanTagStyleMoveAndCut,
    testing::Values(
        SpanCase{"TextBeforeTheSpan", "<p class=x>a <span style='c:r'>H</span></p>",
                 "<p class=x>a <span style='c:r'>H</span></p>"},
        SpanCase{"TextAfterTheSpan", "<p class=x><span style='c:r'>H</span> a</p>",
                 "<p class=x><span style='c:r'>H</span> a</p>"},
        SpanCase{"StartTagAfterTheSpan", "<p class=x><span style='c:r'>H</span><br></p>",
                 "<p class=x><span style='c:r'>H</span><br></p>"},
        // An end tag that repeats an attribute-less enclosing tag is passed
        // over, so such an element never closes.
        SpanCase{"EnclosingTagWithoutAttributes", "<p><span style='c:r'>H</span></p> </p>",
                 "<p><span style='c:r'>H</span></p> </p>"},
        SpanCase{"EndTagOfAnotherElement", "<p class=x><span style='c:r'>H</span></P>",
                 "<p class=x><span style='c:r'>H</span></P>"},
        SpanCase{"EndTagBeforeTheSpan", "<p class=x><b></b><span style='c:r'>H</span></p>",
                 "<p class=x><b></b><span style='c:r'>H</span></p>"},
        SpanCase{"AttributeAfterStyle", "<p class=x><span style='c:r' lang=EN-US>H</span></p>",
                 "<p class=x><span style='c:r' lang=EN-US>H</span></p>"},
        SpanCase{"TwoTagsInside", "<span style='c:r'><img src=a><img src=b></span>",
                 "<span style='c:r'><img src=a><img src=b></span>"},
        SpanCase{"OneTagNotAnImage", "<span style='c:r'><br></span>",
                 "<span style='c:r'><br></span>"},
        SpanCase{"TextAndImage", "<span style='c:r'>x<img src=a></span>",
                 "<span style='c:r'>x<img src=a></span>"},
        SpanCase{"NestedSpans",
                 "<p class=x><span style='a:1'><span style='b:2'>H</span></span></p>",
                 "<p class=x><span style='a:1'><span style='b:2'>H</span></span></p>"},
        SpanCase{"SpanInComment", "<p class=x><!--<span style='c:r'>H</span>--></p>",
                 "<p class=x><!--<span style='c:r'>H</span>--></p>"},
        SpanCase{"DoubleQuotedStyle", "<p class=x><span style=\"c:r\">H</span></p>",
                 "<p class=x><span style=\"c:r\">H</span></p>"},
        SpanCase{"EmptyStyle", "<p class=x><span style=''>H</span></p>",
                 "<p class=x><span style=''>H</span></p>"},
        SpanCase{"NoEndTag", "<p class=x><span style='c:r'>H</p>",
                 "<p class=x><span style='c:r'>H</p>"},
        // A style value that never closes in the span's start tag.
        SpanCase{"UnclosedSpanStyle", "<p class=x><span style='c:r>H</span></p>",
                 "<p class=x><span style='c:r>H</span></p>"},
        SpanCase{"UnclosedEnclosingStyle", "<p class=x style='m:0><span style='c:r'>H</span></p>",
                 "<p class=x style='m:0><span style='c:r'>H</span></p>"},
        SpanCase{"EnclosingTagNeverEnds", "<p class=x <span style='c:r'>H</span></p>",
                 "<p class=x <span style='c:r'>H</span></p>"},
        SpanCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<SpanCase>& info) { return info.param.name; });

TEST(SpanTagStyleMoveAndCut, LongTagsAfterTheInsertedStyle) {
  // The document is rewritten in its own buffer: the properties inserted in
  // the enclosing tag run ahead of the bytes still to be read until the span
  // is cut, however long the rest of that tag is.
  std::string input;
  std::string expected;
  for (const std::size_t length : {10u, 10000u, 5000u, 3u}) {
    const std::string title(length, 'x');
    input += "<p style='a:1' title='" + title + "'><span style='b:2'>T</span></p>\n";
    expected += "<p style='a:1;b:2' title='" + title + "'>T</p>\n";
  }
  const test::PassRun run = MoveSpans(input);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected);
}

TEST(SpanTagStyleMoveAndCut, AtMostTwentyNinePropertiesArrive) {
  std::string style;
  std::string moved;
  for (int i = 1; i <= 31; ++i) {
    std::string property = "p";
    property += std::to_string(i) + ":" + std::to_string(i);
    if (i > 1) style += ';';
    style += property;
    if (i > 29) continue;
    if (i > 1) moved += ';';
    moved += property;
  }
  const test::PassRun run = MoveSpans("<span style='" + style + "'><img src=a></span>");
  EXPECT_EQ(run.output, "<img src=a style='" + moved + "'>");
}

TEST(SpanTagStyleMoveAndCut, SecondStyleAttributeOfASpanIsNotRead) {
  // The first attribute is the one moved, whole.
  const test::PassRun run =
      MoveSpans("<p class=x><span style='color:red' style='color:blue'>H</span></p>");
  EXPECT_EQ(run.output, "<p class=x style='color:red'>H</p>");
  // A comment inside the span does not count as its style either.
  const test::PassRun comment =
      MoveSpans("<p class=x><span style='color:red'><!-- style='x' -->H</span></p>");
  EXPECT_EQ(comment.output, "<p class=x style='color:red'><!-- style='x' -->H</p>");
}

TEST(SpanTagStyleMoveAndCut, HostileRunsStayLinear) {
  // Many refused spans in one element, and a run of span end tags without '>'.
  std::string spans = "<p class=x>";
  for (int i = 0; i < 200000; ++i) spans += "t<span style='a:b'>x</span>";
  std::string ends = "<p class=x><span style='a:b'>";
  for (int i = 0; i < 200000; ++i) ends += "</span ";
  for (const std::string& input : {spans, ends}) {
    const auto start = std::chrono::steady_clock::now();
    const test::PassRun run = MoveSpans(input);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(run.output == input);
  }
}

TEST(SpanTagStyleMoveAndCut, FailuresWriteNothing) {
  test::TempDir dir;
  EXPECT_EQ(
      fHTMLSpanTagStyleMoveAndCut(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(), 0, 0),
      0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), "x");
  EXPECT_EQ(fHTMLSpanTagStyleMoveAndCut(dir.Path("s.htm").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(SpanTagStyleMoveAndCut, CorpusDocumentsNeverGrow) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = MoveSpans(*input);
    EXPECT_EQ(run.result, 1) << path;
    // Every insertion is shorter than the span tags removed with it.
    EXPECT_LE(run.output.size(), input->size()) << path;
  }
}

}  // namespace

#include "layout/paragraph_divisions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/hostile.h"
#include "frame/work_file.h"
#include "support.h"
#include "webprep.h"

namespace {

struct DivCase {
  const char* name;
  std::string input;
  std::string expected;
  float left = 0;
  float top = 0;
};

std::ostream& operator<<(std::ostream& out, const DivCase& c) {
  return out << c.name;
}

test::PassRun AddDiv(const std::string& input) {
  return test::RunPass(
      [](const char* s, const char* t) { return fHTMLMoveStylePropatyAddDiv(s, t, 1, 2); }, input);
}

test::PassRun ChangeDiv(const std::string& input, float left, float top) {
  return test::RunPass(
      [=](const char* s, const char* t) { return fHTMLPStyleChangeDiv(s, t, left, top, 7); },
      input);
}

const char kStyled[] = "<p class=MsoNormal style='margin-left:18.0pt'>";

class MoveStylePropatyAddDiv : public testing::TestWithParam<DivCase> {};

TEST_P(MoveStylePropatyAddDiv, WrapsRunsOfEqualStyles) {
  const test::PassRun run = AddDiv(GetParam().input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, MoveStylePropatyAddDiv,
    testing::Values(
        DivCase{"TwoParagraphs", std::string(kStyled) + "a</p>\r\n" + kStyled + "b</p>\r\n",
                "<div style='margin-left:18.0pt'>\r\n<p class=MsoNormal>a</p>\r\n"
                "<p class=MsoNormal>b</p>\r\n</div>\r\n"},
        DivCase{"RunsOfThreeAndTwo",
                "<p style='a:1'>1</p><p style='a:1'>2</p><p style='a:1'>3</p>"
                "<p style='b:2'>4</p><p style='b:2'>5</p>",
                "<div style='a:1'>\r\n<p>1</p><p>2</p><p>3</p>\r\n</div>"
                "<div style='b:2'>\r\n<p>4</p><p>5</p>\r\n</div>"},
        DivCase{"TagEndsTheRun", "<p style='a:1'>1</p><br><p style='a:1'>2</p>",
                "<p style='a:1'>1</p><br><p style='a:1'>2</p>"},
        DivCase{"CommentAndTextDoNot", "<p style='a:1'>1</p><!-- x --> text <p style='a:1'>2</p>",
                "<div style='a:1'>\r\n<p>1</p><!-- x --> text <p>2</p>\r\n</div>"},
        DivCase{"UnstyledParagraphInside",
                "<p style='a:1'>1</p>\r\n<p class=x>2</p>\r\n<p style='a:1'>3</p>",
                "<div style='a:1'>\r\n<p>1</p>\r\n<p class=x>2</p>\r\n<p>3</p>\r\n</div>"},
        DivCase{"SingleParagraphUnchanged", "<p style='a:1'>1</p>", "<p style='a:1'>1</p>"},
        DivCase{"CaseAndBlanksDiffer",
                "<p style='a:1'>1</p><p style='A:1'>2</p><p style='a: 1'>3</p>",
                "<p style='a:1'>1</p><p style='A:1'>2</p><p style='a: 1'>3</p>"},
        DivCase{"StyleAfterLineBreakIsNoStyle", "<p\r\nstyle='a:1'>1</p><p\r\nstyle='a:1'>2</p>",
                "<p\r\nstyle='a:1'>1</p><p\r\nstyle='a:1'>2</p>"},
        // The inner run is wrapped first; the outer paragraphs are then
        // compared on the rebuilt text.
        DivCase{"NestedDepthsDeepestFirst",
                "<p style='a:1'>x<p style='b:2'>1</p><p style='b:2'>2</p></p>\r\n"
                "<p style='a:1'>y</p>",
                "<div style='a:1'>\r\n<p>x<div style='b:2'>\r\n<p>1</p><p>2</p>\r\n</div></p>\r\n"
                "<p>y</p>\r\n</div>"},
        // "<p" is a plain prefix: a pre element opens a depth that never
        // closes, so the paragraphs after it are one depth down.
        DivCase{"PreOpensADepth",
                "<p style='a:1'>1</p><pre>x</pre><p style='a:1'>2</p><p style='a:1'>3</p>",
                "<p style='a:1'>1</p><pre>x</pre><div style='a:1'>\r\n<p>2</p><p>3</p>\r\n</div>"},
        DivCase{"ParagraphsInCommentsDoNotCount",
                "<!--<p style='a:1'>--><p style='a:1'>1</p><p style='a:1'>2</p>",
                "<!--<p style='a:1'>--><div style='a:1'>\r\n<p>1</p><p>2</p>\r\n</div>"},
        // " style=''" is 9 bytes, so a run of two grows by 6.
        // Markup inside a start tag: each depth works on the text the deeper
        // ones left.
        DivCase{"TagInsideStartTag", "<p style='a:1'>1</p>\r\n<p style='a:1' <br>2</p>",
                "<div style='a:1'>\r\n<p>1</p>\r\n<p <br>2</p>\r\n</div>"},
        DivCase{"ShortStylesGrow", "<p style=''>1</p><p style=''>2</p><p>",
                "<div style=''>\r\n<p>1</p><p>2</p>\r\n</div><p>"}),
    [](const testing::TestParamInfo<DivCase>& info) { return info.param.name; });

class PStyleChangeDiv : public testing::TestWithParam<DivCase> {};

TEST_P(PStyleChangeDiv, WrapsContentAndMovesImages) {
  const DivCase& c = GetParam();
  const test::PassRun run = ChangeDiv(c.input, c.left, c.top);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected);
}

const char kImageParagraph[] = "<p class=x style='m:1'><span>t</span><img src=a></p>";

INSTANTIATE_TEST_SUITE_P(
    All, PStyleChangeDiv,
    testing::Values(
        DivCase{"LeftOnly", kImageParagraph,
                "<p class=x><div style='m:1'><span>t</span>"
                "<img src=a style='margin-left:10.000000px'></div></p>",
                10.0f, 0.0f},
        DivCase{"NoOffsets", kImageParagraph,
                "<p class=x><div style='m:1'><span>t</span><img src=a></div></p>", 0.0f, 0.0f},
        DivCase{"BothOffsets",
                "<p style='m:1'><img src=a style='b:0'><SPAN>t</SPAN><IMG src=b></p>",
                "<p><div style='m:1'>"
                "<img src=a style='b:0' style='margin-left:-5.500000px;margin-top:2.000000px'>"
                "<SPAN>t</SPAN>"
                "<IMG src=b style='margin-left:-5.500000px;margin-top:2.000000px'></div></p>",
                -5.5f, 2.0f},
        DivCase{"TopOnly", kImageParagraph,
                "<p class=x><div style='m:1'><span>t</span>"
                "<img src=a style='margin-top:0.250000px'></div></p>",
                0.0f, 0.25f},
        DivCase{"NotANumberIsZero", kImageParagraph,
                "<p class=x><div style='m:1'><span>t</span>"
                "<img src=a style='margin-top:1.000000px'></div></p>",
                std::numeric_limits<float>::quiet_NaN(), 1.0f},
        DivCase{"LongOffsetWrittenWhole", kImageParagraph,
                "<p class=x><div style='m:1'><span>t</span><img src=a style='margin-left:"
                "-340282346638528859811704183484516925440.000000px'></div></p>",
                -std::numeric_limits<float>::max(), 0.0f},
        // An image tag still open at the inner "</p>": the inner paragraph
        // gives it nothing, the outer one finds its '>' in the inner "</div>".
        DivCase{"ImageTagOpenAtParagraphEnd",
                "<p style='o:1'><span>a</span><p style='i:2'><span>b</span><img src=x</p></p>",
                "<p><div style='o:1'><span>a</span><p><div style='i:2'><span>b</span><img src=x"
                "</div style='margin-left:1.000000px'></p></div></p>",
                1.0f, 0.0f},
        // An "<img" in a comment takes its style into the comment's "-->", so
        // the comment goes on and the outer paragraph no longer closes.
        DivCase{"ImageInCommentBreaksItsEnd",
                "<p style='o:1'><span>a</span><p style='i:2'><span>b</span><img src=y>"
                "<!-- <img --></p></p>",
                "<p style='o:1'><span>a</span><p><div style='i:2'><span>b</span>"
                "<img src=y style='margin-left:1.000000px'>"
                "<!-- <img -- style='margin-left:1.000000px'></div></p></p>",
                1.0f, 0.0f},
        // The inner paragraph's image style goes into the "</p>" that ends
        // the innermost one, so the outer paragraph no longer closes.
        DivCase{"ImageStyleBreaksACloser",
                "<p style='o:1'><span>a</span><p style='i:2'><span>b</span><p><img </p>x></p></p>",
                "<p style='o:1'><span>a</span><p><div style='i:2'><span>b</span><p><img "
                "</p style='margin-left:1.000000px'>x></div></p></p>",
                1.0f, 0.0f},
        DivCase{"ImageWithoutSpan", "<p style='m:1'><img src=a></p>",
                "<p style='m:1'><img src=a></p>", 1.0f, 1.0f},
        DivCase{"SpanWithoutImage", "<p style='m:1'><span>x</span></p>",
                "<p style='m:1'><span>x</span></p>", 1.0f, 1.0f},
        DivCase{"WithoutStyle", "<p class=x><span>t</span><img src=a></p>",
                "<p class=x><span>t</span><img src=a></p>", 1.0f, 1.0f},
        // The inner paragraph is changed first; the outer one then holds its
        // image too, which gets a second style.
        DivCase{"NestedParagraphs",
                "<p style='o:1'><span>a</span><p style='i:2'><span>b</span><img src=a></p></p>",
                "<p><div style='o:1'><span>a</span><p><div style='i:2'><span>b</span>"
                "<img src=a style='margin-left:1.000000px' style='margin-left:1.000000px'>"
                "</div></p></div></p>",
                1.0f, 0.0f}),
    [](const testing::TestParamInfo<DivCase>& info) { return info.param.name; });

TEST(ParagraphDivisions, NoParagraphWritesNothing) {
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  const std::string target = dir.Path("t.htm");
  test::WriteFile(source, "<div style='a:1'>x</div>");
  EXPECT_EQ(fHTMLMoveStylePropatyAddDiv(source.c_str(), target.c_str(), 0, 0), 0);
  EXPECT_EQ(fHTMLPStyleChangeDiv(source.c_str(), target.c_str(), 1, 1, 0), 0);
  EXPECT_FALSE(test::Exists(target));
  EXPECT_EQ(fHTMLMoveStylePropatyAddDiv(dir.Path("missing.htm").c_str(), target.c_str(), 0, 0), 0);
  EXPECT_EQ(fHTMLPStyleChangeDiv(dir.Path("missing.htm").c_str(), target.c_str(), 1, 1, 0), 0);
  test::WriteFile(source, "<p>x</p>");
  EXPECT_EQ(fHTMLMoveStylePropatyAddDiv(source.c_str(), dir.path().c_str(), 0, 0), 0);
  EXPECT_EQ(fHTMLPStyleChangeDiv(source.c_str(), dir.path().c_str(), 1, 1, 0), 0);
  // A paragraph with nothing to change is still written.
  EXPECT_EQ(fHTMLPStyleChangeDiv(source.c_str(), target.c_str(), 1, 1, 0), 1);
  EXPECT_EQ(test::ReadFile(target), "<p>x</p>");
}

TEST(ParagraphDivisions, DepthsThatCannotChangeCostNothing) {
  // Each pre opens a depth that never closes: 100000 depths, each holding one
  // styled paragraph, none of which can change.
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "<pre>x</pre><p style='a:1'><span>y</span></p>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(AddDiv(input).output == input);
  EXPECT_TRUE(ChangeDiv(input, 1, 1).output == input);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Rebuilds `input` with the given depth order; nullopt when that order does
// not apply.
std::optional<std::string> Rebuilt(const std::string& input, wp::ParagraphChange change,
                                   wp::DepthOrder order, float left, float top) {
  // The work text as loading leaves it: the bytes and a zero tail of two.
  wp::WorkFile work;
  work.text.bytes = wp::Buffer(input.size() + 2);
  EXPECT_TRUE(work.text.bytes);
  std::copy(input.begin(), input.end(), work.text.bytes.data());
  work.text.n = static_cast<std::uint32_t>(input.size() + 2);
  wp::ByteView result;
  const wp::RebuildResult outcome = wp::RebuildParagraphs(work, change, left, top, order, result);
  EXPECT_NE(outcome, wp::RebuildResult::kFailed);
  if (outcome != wp::RebuildResult::kDone) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(result.data), result.size - 2);
}

// Random nested paragraphs with styles, images, spans, comments and other
// tags, some left open, and now and then a stray piece of markup.
class RandomDocuments {
 public:
  RandomDocuments() = default;
  // With `markup_in_start_tags`, some start tags hold a '<' as well.
  RandomDocuments(unsigned seed, bool markup_in_start_tags)
      : random_(seed), markup_in_start_tags_(markup_in_start_tags) {}

  std::string Next() {
    std::string document;
    const int items = 1 + Pick(5);
    for (int i = 0; i < items; ++i) document += Pick(4) == 0 ? Item(0) : Paragraph(0);
    if (Pick(4) == 0) {
      static const char* const kNoise[] = {"<",     ">",    "'",  "<!--", "-->", " style='<b>'",
                                           "<img ", "</p>", "<p", "<pre>"};
      document.insert(Pick(static_cast<int>(document.size()) + 1), kNoise[Pick(10)]);
    }
    return document;
  }

 private:
  int Pick(int count) { return static_cast<int>(random_() % static_cast<unsigned>(count)); }

  std::string Paragraph(int depth) {
    static const char* const kStarts[] = {"<p>",
                                          "<p style='a:1'>",
                                          "<p style='a:1'>",
                                          "<p class=x style='a:1'>",
                                          "<p style='b:2'>",
                                          "<P style='a:1' class=y>"};
    // Tags, a paragraph, a closer and a comment in a start tag, and a '<'
    // just before the style text.
    static const char* const kMarkupStarts[] = {"<p style='a:1' <br>",
                                                "<p style='a:1'<img src=q>",
                                                "<p class=<span style='a:1'>",
                                                "<p <b style='a:1'>",
                                                "<p <i style='a:1'mg>",
                                                "<p<br style='b:2'>",
                                                "<p style='a:1' <p style='b:2'>",
                                                "<p style='a:1' <P style='a:1'>",
                                                "<p style='a:1' <!-- x --> y>",
                                                "<p style='a:1' </p>",
                                                "<p </ style='a:1'p>",
                                                "<p < style='a:1'p>",
                                                "<p <!- style='a:1'->"};
    std::string paragraph =
        markup_in_start_tags_ && Pick(3) == 0 ? kMarkupStarts[Pick(13)] : kStarts[Pick(6)];
    const int items = Pick(5);
    for (int i = 0; i < items; ++i)
      paragraph += depth < 5 && Pick(3) == 0 ? Paragraph(depth + 1) : Item(depth);
    if (Pick(10) != 0) paragraph += "</p>";
    return paragraph;
  }

  std::string Item(int) {
    static const char* const kItems[] = {"t",
                                         "<img src=x>",
                                         "<span>s</span>",
                                         "<br>",
                                         "\r\n",
                                         "<!-- c -->",
                                         "<IMG\r\nsrc=y>",
                                         "<div>",
                                         "<span><img src=z></span>"};
    return kItems[Pick(9)];
  }

  std::mt19937 random_{8};
  bool markup_in_start_tags_ = false;
};

TEST(ParagraphDivisions, OneRebuildForAllDepthsEqualsOnePerDepth) {
  // Wherever the single rebuild applies it must give the text of the rebuild
  // per depth; it must apply to most documents, and most of those change.
  RandomDocuments documents;
  int tried = 0;
  int applied = 0;
  int changed = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string input = documents.Next();
    for (const auto change :
         {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
      for (const float left : {0.0f, 2.5f}) {
        ++tried;
        const auto reference = Rebuilt(input, change, wp::DepthOrder::kByDepth, left, -1);
        ASSERT_TRUE(reference) << input;
        const auto once = Rebuilt(input, change, wp::DepthOrder::kAllAtOnce, left, -1);
        if (!once) continue;
        ++applied;
        if (*once != input) ++changed;
        ASSERT_EQ(*once, *reference) << input;
      }
    }
  }
  EXPECT_GT(applied, tried * 2 / 3);
  EXPECT_GT(changed, applied / 3);
}

TEST(ParagraphDivisions, EveryOrderGivesTheTextOfOneRebuildPerDepth) {
  // Start tags that hold a '<' as well: every order must give the rebuild per
  // depth's text (the single rebuild where it applies), and the single rebuild
  // must still apply to most documents.
  for (const auto& [seed, markup_in_start_tags] :
       {std::pair{21u, false}, std::pair{21u, true}, std::pair{22u, true}, std::pair{23u, true}}) {
    RandomDocuments documents(seed, markup_in_start_tags);
    int applied = 0;
    for (int i = 0; i < 4000; ++i) {
      const std::string input = documents.Next();
      for (const auto change :
           {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
        const auto reference = Rebuilt(input, change, wp::DepthOrder::kByDepth, 1.5f, 0);
        ASSERT_TRUE(reference) << input;
        for (const auto order : {wp::DepthOrder::kAuto, wp::DepthOrder::kByTopParagraph}) {
          const auto rebuilt = Rebuilt(input, change, order, 1.5f, 0);
          ASSERT_TRUE(rebuilt) << input;
          ASSERT_EQ(*rebuilt, *reference) << input;
        }
        const auto once = Rebuilt(input, change, wp::DepthOrder::kAllAtOnce, 1.5f, 0);
        if (!once) continue;
        ++applied;
        ASSERT_EQ(*once, *reference) << input;
      }
    }
    EXPECT_GT(applied, 4000 * 2 / 3) << seed << markup_in_start_tags;
  }
}

TEST(ParagraphDivisions, PiecesKeepTheirDepthsAndEnds) {
  // Tangled paragraphs taken apart: a style text dropped in one piece opens a
  // paragraph across the join and moves the end of the text around it; the
  // pieces inside a paragraph start one depth down.
  for (const char* input :
       {"<p style='b:2'><p style='b:2'><p style='a:1' </p></p><p class=x style='a:1'>"
        "<p < style='a:1'p></p><P style='a:1' class=y></p></p></p><P style='a:1' class=y></p>",
        "<p style='a:1'><p style='a:1'></p><p style='a:1'></p><p class=x style='a:1'><p "
        "s</p></p>"}) {
    for (const auto change :
         {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
      const auto reference = Rebuilt(input, change, wp::DepthOrder::kByDepth, 1, 0);
      for (const auto order : {wp::DepthOrder::kAuto, wp::DepthOrder::kByTopParagraph})
        EXPECT_EQ(Rebuilt(input, change, order, 1, 0), reference) << input;
    }
  }
}

// Random chains of paragraphs whose start tags hold the next "<p", with and
// without closers, styles that match or differ, images, spans, comments and
// stray markup.
std::string RandomChain(std::mt19937& random) {
  const auto pick = [&](int count) {
    return static_cast<int>(random() % static_cast<unsigned>(count));
  };
  static const char* const kPieces[] = {
      "<p style='s:1' ", "<p style='s:1'>", "<p style='t:2' ", "<P style='s:1'", "<p ", "<p>", "x",
      "</p>", "</p>", "<span>y</span>", "<img src=a>", "<img src=b ", ">", " style='s:1'", "'",
      "<br>", "<!-- c -->", "<!--", "-->", "\r\n", " style='margin-left:1pt'",
      "<p style='margin-left:1pt' ", "style=", " s", "<",
      // Whole pieces of chains.
      "<p style='s:1'><span>x</span><img src=a>", "<p style='s:1' <span>x</span><img src=a ",
      "<p style='s:1'>x</p><p style='s:1' ", "<p style='s:1' <p style='s:1'>x</p>",
      // Markup in style texts, image tags left open.
      "<p style='<i' ", "<p style='a<b:1'>x</p>", "<img src=c", "<p style='<!--' ",
      "<p style='a:1' <span>s</span>",
      // Markup just before a style text, which its drop may join into a name.
      "<p <b style='s:1'>", "<p <i style='s:1'mg>", "<p <sp style='s:1'an ",
      "<p style='<b'><span>x</span><img src=a>", "<p <p style='s:1'>"};
  std::string document;
  const int count = 1 + pick(24);
  for (int i = 0; i < count; ++i) {
    // Mostly the pieces a chain is made of.
    const int piece = pick(2) == 0 ? 25 + pick(14) : pick(4) != 0 ? pick(13) : pick(25);
    document += kPieces[piece];
  }
  return document;
}

TEST(ParagraphDivisions, ChainsGiveTheTextOfOneRebuildPerDepth) {
  std::mt19937 random(31);
  int applied = 0;
  int changed = 0;
  const int kDocuments = 20000;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string input = RandomChain(random);
    for (const auto change :
         {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
      for (const float left : {0.0f, 1.5f}) {
        const auto reference = Rebuilt(input, change, wp::DepthOrder::kByDepth, left, 0);
        ASSERT_TRUE(reference) << input;
        const auto once = Rebuilt(input, change, wp::DepthOrder::kAllAtOnce, left, 0);
        if (once) {
          ASSERT_EQ(*once, *reference) << input;
        }
        const auto chains = Rebuilt(input, change, wp::DepthOrder::kChains, left, 0);
        if (!chains) continue;
        ++applied;
        if (*chains != input) ++changed;
        ASSERT_EQ(*chains, *reference) << input;
      }
    }
  }
  EXPECT_GT(applied, kDocuments * 4 * 2 / 3);
  EXPECT_GT(changed, applied / 20);
}

// Deep nesting after `first`: runs of two at every depth, or image paragraphs.
std::string NestedAfter(const std::string& first, bool images, int depth) {
  std::string text = first + "\r\n";
  for (int i = 0; i < depth; ++i)
    text +=
        images ? "<p style='a:1'><span>x</span><img src=a>" : "<p style='s:1'>x</p><p style='s:1'>";
  text += "y";
  for (int i = 0; i < depth; ++i) text += "</p>";
  return text;
}

TEST(ParagraphDivisions, TangledStartTagBeforeDeepNesting) {
  // A start tag holding markup before a deep nest, or around it (the first
  // paragraph left open): the result is the rebuild per depth's, and takes
  // about one scan per order, not one per depth.
  for (const char* tangle :
       {"<p style='s:1' <br>x</p>", "<p style='s:1' <p style='s:1'>x</p></p>",
        "<p style='s:1' <!-- c -->x</p>", "<p style='s:1' </p>x</p><p>",
        "<p style='s:1' <p style='s:1'>x</p>", "<p><p style='s:1' <P style='s:1'>x</p>"}) {
    for (const bool images : {false, true}) {
      const std::string small = NestedAfter(tangle, images, 40);
      for (const auto change :
           {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
        const auto reference = Rebuilt(small, change, wp::DepthOrder::kByDepth, 1, 0);
        ASSERT_TRUE(reference);
        EXPECT_EQ(Rebuilt(small, change, wp::DepthOrder::kAuto, 1, 0), reference) << tangle;
      }
      const std::string deep = NestedAfter(tangle, images, images ? 1000 : 20000);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(AddDiv(deep).result, 1);
      EXPECT_EQ(ChangeDiv(deep, 1, 0).result, 1);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << tangle;
    }
  }
}

TEST(ParagraphDivisions, HostileAndBrokenDocumentsGiveTheTextOfOneRebuildPerDepth) {
  std::vector<std::pair<std::string, std::string>> documents = bench::BrokenDocuments();
  for (const bench::Hostile& hostile : bench::HostileGenerators())
    documents.emplace_back(hostile.name, hostile.make(6000));
  for (const auto& [name, input] : documents) {
    for (const auto change :
         {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
      const auto reference = Rebuilt(input, change, wp::DepthOrder::kByDepth, 2, 1);
      ASSERT_TRUE(reference) << name;
      for (const auto order : {wp::DepthOrder::kAuto, wp::DepthOrder::kByTopParagraph})
        EXPECT_TRUE(Rebuilt(input, change, order, 2, 1) == reference) << name;
    }
  }
}

TEST(ParagraphDivisions, DeepNestingStaysLinear) {
  // Every depth changes: 20000 nested runs of two, and 2000 nested image
  // paragraphs (whose innermost image gets 2000 offset styles).
  std::string runs;
  std::string images;
  for (int i = 0; i < 20000; ++i) runs += "<p style='s:1'>x</p><p style='s:1'>";
  for (int i = 0; i < 20000; ++i) runs += "</p>";
  for (int i = 0; i < 2000; ++i) images += "<p style='a:1'><span>x</span><img src=a>";
  for (int i = 0; i < 2000; ++i) images += "</p>";
  const auto start = std::chrono::steady_clock::now();
  const test::PassRun run = AddDiv(runs);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output.size(), runs.size() + 20000 * 3);
  const test::PassRun image = ChangeDiv(images, 1, 0);
  EXPECT_EQ(image.result, 1);
  // 11 bytes per paragraph, and 31 per offset style: image k is in k + 1 paragraphs.
  EXPECT_EQ(image.output.size(), images.size() + 2000 * 11 + 31ull * 2000 * 2001 / 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ParagraphDivisions, TangledChainsStayLinear) {
  // Start tags that each hold the next paragraph's "<p", 1 MB of them: one
  // rebuild per depth took minutes here.
  std::string chains;
  for (const bench::Hostile& hostile : bench::HostileGenerators())
    if (std::string(hostile.name) == "tangled-paragraphs") chains = hostile.make(1000000);
  ASSERT_FALSE(chains.empty());
  for (const auto change :
       {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Rebuilt(chains, change, wp::DepthOrder::kChains, 0, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(ParagraphDivisions, MarkupThatDefeatsEveryRebuildHasABoundedCost) {
  // Style texts that run on into the next paragraph's start tag, nested:
  // only the rebuild per depth is exact here, and it rescans the text once
  // per depth. 50 KB of them are still rebuilt; 1 MB (minutes of rescanning)
  // is given up after a bounded amount, and the target is left alone.
  const std::string unit = "<p style='a <p style='a'>x</p>";
  const auto nest = [&](std::size_t bytes) {
    const std::size_t n = bytes / unit.size();
    std::string text = "<html><body>";
    for (std::size_t i = 0; i < n; ++i) text += unit;
    for (std::size_t i = 0; i < n; ++i) text += "</p>";
    return text + "</body></html>";
  };
  EXPECT_EQ(AddDiv(nest(50 << 10)).result, 1);
  const test::PassRun given_up = AddDiv(nest(1 << 20));
  EXPECT_EQ(given_up.result, 0);
  EXPECT_FALSE(given_up.written);
}

TEST(ParagraphDivisions, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const bool has_paragraph =
        input->find("<p") != std::string::npos || input->find("<P") != std::string::npos;
    const test::PassRun runs = AddDiv(*input);
    EXPECT_EQ(runs.result, has_paragraph ? 1 : 0) << path;
    const test::PassRun images = ChangeDiv(*input, 3.5f, -1.0f);
    EXPECT_EQ(images.result, has_paragraph ? 1 : 0) << path;
    EXPECT_EQ(images.written, has_paragraph) << path;
    // Without offsets, every change is one "<div" + style + ">" and one
    // "</div>" per paragraph, in place of the moved style.
    const test::PassRun plain = ChangeDiv(*input, 0, 0);
    if (has_paragraph) {
      EXPECT_EQ((plain.output.size() - input->size()) % 11, 0u) << path;
    }
    // Real documents take the single rebuild, with the text of one rebuild per depth.
    for (const auto change :
         {wp::ParagraphChange::kRunsToDivisions, wp::ParagraphChange::kImageParagraphs}) {
      const auto once = Rebuilt(*input, change, wp::DepthOrder::kAllAtOnce, 3.5f, -1.0f);
      ASSERT_TRUE(once) << path;
      EXPECT_TRUE(*once == *Rebuilt(*input, change, wp::DepthOrder::kByDepth, 3.5f, -1.0f)) << path;
    }
  }
}

}  // namespace

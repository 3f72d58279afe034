// The one-scan forms of the repeated steps give what repeating the step
// until it finds nothing gives.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "frame/cut_list.h"
#include "office/empty_inline.h"
#include "office/office_markup.h"

namespace {

using Step = std::function<std::uint32_t(wp::ByteView, wp::CutList&)>;
using AllAtOnce = std::function<bool(wp::ByteView, wp::CutList&)>;

wp::ByteView View(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()),
          static_cast<std::uint32_t>(text.size())};
}

// `text` holds its zero tail.
std::string Apply(const std::string& text, const wp::CutList& cuts) {
  std::string marks(text.size(), ' ');
  for (const wp::CutRecord& cut : cuts)
    for (std::uint32_t i = cut.first; i <= cut.last && i + 2 < text.size(); ++i) marks[i] = '1';
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (marks[i] == ' ') out += text[i];
  return out;
}

std::string Repeated(const Step& step, std::string text) {
  wp::CutList cuts;
  while (step(View(text), cuts) > 0) {
    std::string next = Apply(text, cuts);
    if (next == text) break;
    text = std::move(next);
  }
  return text;
}

struct Fragments {
  const char* name;
  std::vector<std::string> pieces;
  Step step;
  AllAtOnce all;
};

std::ostream& operator<<(std::ostream& out, const Fragments& f) {
  return out << f.name;
}

class OneScanForms : public testing::TestWithParam<Fragments> {};

TEST_P(OneScanForms, MatchRepeatedStepsOnRandomFragments) {
  const Fragments& f = GetParam();
  std::mt19937 random(20240601);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 14);
    for (int k = 0; k < count; ++k) text += f.pieces[random() % f.pieces.size()];
    text += std::string(2, '\0');
    wp::CutList cuts;
    if (!f.all(View(text), cuts)) continue;
    ++taken;
    ASSERT_EQ(Apply(text, cuts), Repeated(f.step, text)) << testing::PrintToString(text);
  }
  // Most fragments are ordinary enough for the one-scan form.
  EXPECT_GT(taken, 10000);
}

// Documents of many sixteen-byte blocks, where the scans test a block at a
// time and keep its hits between stops.
TEST_P(OneScanForms, MatchRepeatedStepsOnLongDocuments) {
  const Fragments& f = GetParam();
  std::mt19937 random(20261230);
  int taken = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 20 + static_cast<int>(random() % 100);
    for (int k = 0; k < count; ++k) {
      // Mostly well-formed pieces, so that the one-scan form often applies.
      const std::string& piece = f.pieces[random() % f.pieces.size()];
      text += piece == "<" || piece == "<!--" || piece == "<script>" ? "x" : piece;
    }
    text += std::string(2, '\0');
    wp::CutList cuts;
    if (!f.all(View(text), cuts)) continue;
    ++taken;
    ASSERT_EQ(Apply(text, cuts), Repeated(f.step, text)) << testing::PrintToString(text);
  }
  EXPECT_GT(taken, 1000);
}

const std::vector<std::string> kSpanPieces = {"<span>",
                                              "<span>",
                                              "<span class=a>",
                                              "<span style=''>",
                                              "</span>",
                                              "</span>",
                                              "x",
                                              " ",
                                              "<b>",
                                              "<",
                                              ">",
                                              "<!--",
                                              "-->",
                                              "<script>",
                                              "</script>",
                                              "<spa",
                                              "n>",
                                              "/span>",
                                              "<span",
                                              "\r\n",
                                              "&nbsp;"};

const std::vector<std::string> kInlinePieces = {
    "<b>",         "</b>",          "<b>",      "</b>",        "<i>",  "</i>",
    "<b class=x>", "<font size=1>", "</font>",  "<img src=a>", "<br>", "x",
    " ",           "\r\n",          "<",        ">",           "</",   "b>",
    "<span>",      "</span>",       "<strong>", "</strong>",   "<img", "<s>",
    "</s>"};

INSTANTIATE_TEST_SUITE_P(
    All, OneScanForms,
    testing::Values(
        Fragments{"BareSpans", kSpanPieces,
                  [](wp::ByteView t, wp::CutList& c) { return wp::FindBareSpans(0, t, c); },
                  [](wp::ByteView t, wp::CutList& c) { return wp::FindAllBareSpans(0, t, c); }},
        Fragments{"BareAndEmptyStyleSpans", kSpanPieces,
                  [](wp::ByteView t, wp::CutList& c) { return wp::FindBareSpans(1, t, c); },
                  [](wp::ByteView t, wp::CutList& c) { return wp::FindAllBareSpans(1, t, c); }},
        Fragments{"EmptyInlineElements", kInlinePieces, wp::FindEmptyInlineElements,
                  wp::FindAllEmptyInlineElements}),
    [](const testing::TestParamInfo<Fragments>& info) { return info.param.name; });

// Bare spans and then empty inline elements, each step repeated until it
// finds nothing, against the scan that finds both at once.
TEST(OneScanForms, BareSpansWithEmptyInlineElementsMatchTheStepsInTurn) {
  std::vector<std::string> pieces = kSpanPieces;
  pieces.insert(pieces.end(), kInlinePieces.begin(), kInlinePieces.end());
  for (const char* more :
       {"<span>", "</span>", "<span lang=x>", "<!-- <span> -->", "<!-- </span> -->", "<spanx>",
        "<script></span></script>", "<b>", "</b>"})
    pieces.push_back(more);
  for (std::uint32_t extra : {0u, 1u}) {
    const Step bare = [extra](wp::ByteView t, wp::CutList& c) {
      return wp::FindBareSpans(extra, t, c);
    };
    std::mt19937 random(20261231 + extra);
    int taken = 0;
    int changed = 0;
    for (int round = 0; round < 30000; ++round) {
      std::string text;
      const int count = 1 + static_cast<int>(random() % (round % 10 == 0 ? 150 : 16));
      for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
      text += std::string(2, '\0');
      wp::CutList cuts;
      if (!wp::FindAllBareSpansAndEmptyInlineElements(extra, View(text), cuts)) continue;
      ++taken;
      const std::string expected = Repeated(wp::FindEmptyInlineElements, Repeated(bare, text));
      changed += expected != text;
      ASSERT_EQ(Apply(text, cuts), expected) << extra << testing::PrintToString(text);
    }
    EXPECT_GT(taken, 10000);
    EXPECT_GT(changed, 5000);
  }
}

// Spans the two steps see differently (a span start tag that is no inline
// element, spans in comments and scripts, which only the empty elements
// see, bare spans crossing other elements), and pages the one scan must
// take on.
TEST(OneScanForms, BareSpansWithEmptyInlineElementsWhereTheStepsSeeSpansApart) {
  struct Case {
    const char* text;
    bool taken;  // the one scan must not leave it to the steps
  };
  const std::vector<Case> cases = {
      {"<span><spanx></span></span>x", false},
      {"<span><spanx></span></span><b></b>", false},
      {"<span><!-- <span> --></span>x", true},
      {"<span><!-- </span> --></span>x", false},
      {"<span><script></span></script></span>x", false},
      {"<span><script><span></script></span></span>x", false},
      {"<span>x<span class=a></span></span>", true},
      {"<b><span></b></span>x", false},
      {"<span><b></span></b>x", false},
      {"<span style=''><span></span>x</span>", true},
      {"<span class=a><span></span></span>", true},
      {"<span><img src=a></span><span></span>", true},
      {"<p><span>x</span><span><b> </b></span>\r\n<span>y<i></i></span></p>", true},
  };
  for (std::uint32_t extra : {0u, 1u}) {
    const Step bare = [extra](wp::ByteView t, wp::CutList& c) {
      return wp::FindBareSpans(extra, t, c);
    };
    for (const Case& c : cases) {
      const std::string text = c.text + std::string(2, '\0');
      wp::CutList cuts;
      const bool taken = wp::FindAllBareSpansAndEmptyInlineElements(extra, View(text), cuts);
      EXPECT_TRUE(taken || !c.taken) << extra << ' ' << c.text;
      if (!taken) continue;
      EXPECT_EQ(Apply(text, cuts), Repeated(wp::FindEmptyInlineElements, Repeated(bare, text)))
          << extra << ' ' << c.text;
    }
  }
}

TEST(OneScanForms, RefuseWhenARemovalWouldFormANewTag) {
  // Removing the bare span joins "<spa" and "n>" into a new bare span.
  const std::string spans = std::string("<spa<span>x</span>n>y</span>") + std::string(2, '\0');
  wp::CutList cuts;
  EXPECT_FALSE(wp::FindAllBareSpans(0, View(spans), cuts));
  const std::string inline_tags = std::string("<<b></b>b></b>") + std::string(2, '\0');
  EXPECT_FALSE(wp::FindAllEmptyInlineElements(View(inline_tags), cuts));
  // The same in the scan that finds both, the tag left open before either
  // cut, or only before the end tag.
  for (const std::string& text :
       {spans, inline_tags, std::string("<i <span></span>x") + std::string(2, '\0'),
        std::string("<span><i </span>x") + std::string(2, '\0')})
    EXPECT_FALSE(wp::FindAllBareSpansAndEmptyInlineElements(0, View(text), cuts)) << text;
}

TEST(OneScanForms, DeepNestingStaysFast) {
  // One scan per level would take minutes here.
  constexpr int kDepth = 200000;
  std::string spans;
  for (int i = 0; i < kDepth; ++i) spans += "<span>";
  spans += "x";
  for (int i = 0; i < kDepth; ++i) spans += "</span>";
  spans += std::string(2, '\0');
  wp::CutList cuts;
  ASSERT_TRUE(wp::FindAllBareSpans(0, View(spans), cuts));
  EXPECT_EQ(Apply(spans, cuts), std::string("x") + std::string(2, '\0'));

  std::string bold;
  for (int i = 0; i < kDepth; ++i) bold += "<b>";
  for (int i = 0; i < kDepth; ++i) bold += "</b>";
  bold += std::string(2, '\0');
  ASSERT_TRUE(wp::FindAllEmptyInlineElements(View(bold), cuts));
  EXPECT_EQ(cuts.count(), 2u * kDepth);
}

}  // namespace

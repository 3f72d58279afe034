// The survey and the tag scan made in one walk against the survey made first
// and the tag scan after it, over generated documents with and without head,
// body tags, header and footer divisions, comments and broken tags.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "pages/page_split.h"

namespace {

using namespace wp::pages;

std::string Generate(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "<div>",
      "</div>",
      "<p>",
      "</p>",
      "<span>",
      "</span>",
      "<table><col>",
      "</table>",
      "x",
      "<br style='page-break-before:always'>",
      "<p style='page-break-before:auto'>",
      "<b style='page-break-before:always'>x</b>",
      "<body>",
      "<BODY lang=EN>",
      "</body>",
      "</html>",
      "<div style='mso-element:header'>",
      "<div style='mso-element:footer'>",
      "<div style='mso-element:header;page-break-before:always'>",
      "<v:shapetype id=t1>",
      "</v:shapetype>",
      "<v:shape type='#t1'>",
      "</v:shape>",
      "<v:shape type='#t1' style='page-break-before:always'/>",
      "<!--[if gte vml 1]><v:shape type='#t1'><p></p></v:shape><![endif]-->",
      "<![if !vml]>",
      "<!-- <p> -->",
      "<!--",
      "-->",
      "<a <b>",
      "<",
      ">",
      "<zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz>",
  };
  std::string doc = random() % 4 ? "<html><head>" : "";
  const int steps = 5 + static_cast<int>(random() % 60);
  for (int k = 0; k < steps; ++k) doc += pieces[random() % pieces.size()];
  return doc;
}

auto Fields(const PageTag& t) {
  return std::make_tuple(t.start_first, t.start_last, t.end_first, t.end_last, t.inner_last, t.page,
                         TagKind{t.kind}, TagKind{t.shape}, bool{t.closed}, bool{t.empty},
                         bool{t.table_start}, bool{t.col}, bool{t.has_element});
}
auto Fields(const ShapeRecord& s) {
  return std::make_tuple(s.id_first, s.tag, s.id_length);
}

template <class T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (Fields(a[k]) != Fields(b[k])) return false;
  return true;
}

TEST(PageScan, OneWalkMatchesTheSurveyAndTheTagScan) {
  std::mt19937 random(77);
  for (int round = 0; round < 3000; ++round) {
    const std::string doc = Generate(random);
    const wp::ByteView text{reinterpret_cast<const std::uint8_t*>(doc.data()),
                            static_cast<std::uint32_t>(doc.size())};
    const Survey expected = SurveyDocument(text);
    Survey survey;
    PageTags scan;
    const bool recorded = ScanDocument(text, survey, scan);
    ASSERT_EQ(survey.declarations, expected.declarations) << doc;
    if (expected.declarations == 0) continue;
    ASSERT_EQ(survey.head_limit, expected.head_limit) << doc;
    ASSERT_EQ(survey.tail_start, expected.tail_start) << doc;
    ASSERT_EQ(survey.tags, expected.tags) << doc;
    PageTags plain;
    ASSERT_EQ(recorded, RecordPageTags(text, expected, plain)) << doc;
    if (!recorded) continue;
    ASSERT_EQ(scan.breaks, plain.breaks) << doc;
    ASSERT_TRUE(Same(scan.tags, plain.tags)) << doc;
    ASSERT_TRUE(Same(scan.shapes, plain.shapes)) << doc;
    ASSERT_TRUE(Same(scan.shape_types, plain.shape_types)) << doc;
    ASSERT_EQ(scan.nested_shape_types, plain.nested_shape_types) << doc;
    ASSERT_EQ(scan.closing, plain.closing) << doc;
    ASSERT_EQ(scan.tables, plain.tables) << doc;
  }
}

}  // namespace

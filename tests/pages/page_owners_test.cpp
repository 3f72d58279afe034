// The owners of the tag bytes, swept from ranges, against painting them one
// byte at a time in record order (a later record overwrites an earlier one),
// over generated documents of nested elements, tables with columns, vector
// shapes in and out of comments, and page breaks.
#include <gtest/gtest.h>

#include <random>
#include <string>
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
      "<table>",
      "</table>",
      "<col width=1>",
      "<td>",
      "</td>",
      "<i>t</i>",
      "x",
      "<br style='page-break-before:always'>",
      "<b style='page-break-before:always'>x</b>",
      "<v:shapetype id=t1>",
      "</v:shapetype>",
      "<v:shapetype id=t2/>",
      "<v:shape id=s type='#t1'>",
      "</v:shape>",
      "<v:shape type='#t2'/>",
      "<!--[if gte vml 1]><v:shapetype id=t1><v:shapetype id=t2></v:shapetype></v:shapetype>"
      "<![endif]-->",
      "<!--[if gte vml 1]><v:shape type='#t1'><p></p></v:shape><![endif]-->",
      "<!-- <p> -->"};
  std::string body = "<html><body>";
  const int steps = 10 + static_cast<int>(random() % 150);
  for (int k = 0; k < steps; ++k) body += pieces[random() % pieces.size()];
  return body + "</body></html>";
}

// The runs of the byte-by-byte painting: adjacent bytes of one owner joined.
std::vector<OwnedRun> PaintedRuns(const std::vector<PageTag>& tags, std::uint32_t size) {
  std::vector<std::int32_t> owners(size, 0);
  auto paint = [&](std::uint32_t first, std::uint32_t last, std::int32_t owner) {
    for (std::uint32_t x = first; x <= last && x < size; ++x) owners[x] = owner;
  };
  for (std::size_t t = 0; t < tags.size(); ++t) {
    const PageTag& tag = tags[t];
    const std::int32_t owner = tag.every_page      ? kEveryFile
                               : tag.several_pages ? -static_cast<std::int32_t>(t + 1)
                                                   : static_cast<std::int32_t>(tag.page) + 1;
    if (tag.kind == TagKind::kShapeType) {
      if (!tag.covered) paint(tag.start_first, tag.ElementEnd(), owner);
      continue;
    }
    paint(tag.start_first, tag.start_last, owner);
    if (tag.closed) paint(tag.end_first, tag.end_last, owner);
  }
  std::vector<OwnedRun> runs;
  for (std::uint32_t x = 0; x < size; ++x) {
    if (owners[x] == 0) continue;
    if (!runs.empty() && runs.back().last + 1 == x && runs.back().owner == owners[x]) {
      runs.back().last = x;
    } else {
      runs.push_back({x, x, owners[x]});
    }
  }
  return runs;
}

TEST(PageOwners, MatchPaintingByteByByte) {
  std::mt19937 random(2024);
  for (int round = 0; round < 500; ++round) {
    const std::string doc = Generate(random);
    const wp::ByteView text{reinterpret_cast<const std::uint8_t*>(doc.data()),
                            static_cast<std::uint32_t>(doc.size())};
    const Survey survey = SurveyDocument(text);
    PageTags scan;
    ASSERT_TRUE(RecordPageTags(text, survey, scan));
    PageLayout layout;
    const BreakMode mode = static_cast<BreakMode>(round % 3);
    ASSERT_TRUE(LayOutPages(text, scan, mode, layout));
    const std::vector<OwnedRun> expected = PaintedRuns(scan.tags, text.size);
    ASSERT_EQ(layout.runs.size(), expected.size()) << doc;
    for (std::size_t r = 0; r < expected.size(); ++r) {
      ASSERT_EQ(layout.runs[r].first, expected[r].first) << doc << " run " << r;
      ASSERT_EQ(layout.runs[r].last, expected[r].last) << doc << " run " << r;
      ASSERT_EQ(layout.runs[r].owner, expected[r].owner) << doc << " run " << r;
    }
  }
}

}  // namespace

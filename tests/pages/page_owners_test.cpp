// The owners of the tag bytes, swept from ranges, against painting them one
// byte at a time in record order (a later record overwrites an earlier one)
// but for the bytes of a page inside its own range, which may be left out,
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

// The owner of every byte, painted one record after another.
std::vector<std::int32_t> PaintedOwners(const std::vector<PageTag>& tags, std::uint32_t size) {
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
  return owners;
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
    const std::vector<std::int32_t> expected = PaintedOwners(scan.tags, text.size);
    std::vector<std::int32_t> owners(text.size, 0);
    for (std::size_t r = 0; r < layout.runs.size(); ++r) {
      const OwnedRun& run = layout.runs[r];
      ASSERT_NE(run.owner, 0);
      if (r > 0) {
        const OwnedRun& before = layout.runs[r - 1];
        ASSERT_TRUE(before.last < run.first);
        ASSERT_TRUE(before.last + 1 < run.first || before.owner != run.owner) << doc;
      }
      for (std::uint32_t x = run.first; x <= run.last; ++x) owners[x] = run.owner;
    }
    // Bytes a page owns inside its own range are never written from their
    // owner: they may be left without one.
    for (std::uint32_t x = 0; x < text.size; ++x) {
      if (owners[x] == expected[x]) continue;
      ASSERT_EQ(owners[x], 0) << doc << " byte " << x;
      ASSERT_GT(expected[x], 0) << doc << " byte " << x;
      ASSERT_NE(expected[x], kEveryFile) << doc << " byte " << x;
      const PageSpan& page = layout.pages[expected[x] - 1];
      ASSERT_TRUE(page.has_range && x >= page.first && x <= page.last) << doc << " byte " << x;
    }
  }
}

}  // namespace

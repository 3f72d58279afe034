// The page layout against the plain definitions it computes faster: the
// separator walk (back from each page's last record while the records
// contain it) and the page sets (own page and the pages of the later records
// that start inside), over generated documents of nested elements and breaks.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "pages/page_split.h"

namespace {

using namespace wp::pages;

std::string Generate(std::mt19937& random) {
  static const std::vector<std::string> open = {"<div>", "<p>", "<span>", "<table>", "<td>"};
  std::string body = "<html><body>";
  std::vector<std::string> stack;
  const int steps = 20 + static_cast<int>(random() % 120);
  for (int k = 0; k < steps; ++k) {
    switch (random() % 6) {
      case 0:
      case 1: {
        const std::string& tag = open[random() % open.size()];
        body += tag;
        stack.push_back("</" + tag.substr(1));
        break;
      }
      case 2:
        if (!stack.empty()) {
          body += stack.back();
          stack.pop_back();
        }
        break;
      case 3: body += "<br style='page-break-before:always'>"; break;
      case 4: body += "<b style='page-break-before:always'>x</b>"; break;
      default: body += "<i>t</i>"; break;
    }
  }
  while (!stack.empty()) {
    body += stack.back();
    stack.pop_back();
  }
  return body + "</body></html>";
}

bool Contains(const PageTag& tag, std::uint32_t position) {
  return tag.closed && tag.start_first < position && tag.end_first > position;
}

TEST(PageLayout, MatchesThePlainDefinitions) {
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    const std::string doc = Generate(random);
    const wp::ByteView text{reinterpret_cast<const std::uint8_t*>(doc.data()),
                            static_cast<std::uint32_t>(doc.size())};
    const Survey survey = SurveyDocument(text);
    PageTags scan;
    ASSERT_TRUE(RecordPageTags(text, survey, scan));
    const std::vector<PageTag> before = scan.tags;
    PageLayout layout;
    const BreakMode mode = round % 2 ? BreakMode::kKeep : BreakMode::kNextPage;
    ASSERT_TRUE(LayOutPages(text, scan, mode, layout));
    const std::vector<PageTag>& tags = scan.tags;
    const std::size_t count = tags.size();

    std::vector<bool> separator(count, false);
    for (std::size_t e = 0; e < count; ++e) {
      const std::uint32_t next = e + 1 < count ? before[e + 1].page : scan.breaks;
      if (before[e].page == next) continue;
      separator[e] = true;
      for (std::size_t c = e; c-- > 1 && Contains(before[c], before[e].start_first);) {
        separator[c] = true;
      }
    }
    for (std::size_t t = 0; t < count; ++t) {
      ASSERT_EQ(tags[t].separator, separator[t]) << doc << " record " << t;
      if (tags[t].every_page) continue;
      std::set<std::uint32_t> pages = {tags[t].page};
      for (std::size_t r = t + 1; r < count; ++r) {
        if (tags[r].start_first > tags[t].start_first && tags[r].start_first < tags[t].ElementEnd())
          pages.insert(tags[r].page);
      }
      ASSERT_EQ(tags[t].several_pages, pages.size() > 1) << doc << " record " << t;
    }
  }
}

}  // namespace

// The negative-margin and grid-mode passes replace runs of covered bytes
// found from their cut ranges. Here each is checked against the plain form:
// the scan taken byte by byte, every range marked into a mark buffer, and
// the text rebuilt mark by mark, on random documents built from the bytes
// the rules react to.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/matchers.h"
#include "support.h"
#include "webprep.h"

namespace {

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

// `text` holds its zero tail.
wp::ByteView View(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()),
          static_cast<std::uint32_t>(text.size())};
}

// Negative margins: every byte of a tag is tested, a value runs to the next
// quote, ';' or '>' (or the end of the document), and each run of marked
// bytes becomes one '0'.
std::string PlainZeroMargins(const std::string& file, int which) {
  const std::string text = file + std::string(2, '\0');
  const wp::ByteView view = View(text);
  std::vector<Range> ranges;
  bool in_tag = false;
  for (std::uint32_t p = 0; p < view.size; ++p) {
    const std::uint8_t b = view.at(p);
    if (b == '<') {
      in_tag = true;
    } else if (b == '>') {
      in_tag = false;
      continue;
    }
    if (!in_tag) continue;
    std::uint32_t after = 0;
    if ((which & 1) && wp::MatchExactAt(view, p, "margin-top")) {
      after = p + 10;
    } else if ((which & 2) && wp::MatchExactAt(view, p, "margin-left")) {
      after = p + 11;
    } else {
      continue;
    }
    while (view.at(after) == '\n' || view.at(after) == '\r' || view.at(after) == ':') ++after;
    if (view.at(after) != '-') continue;
    std::uint32_t end = after;
    while (end < view.size - 2 &&
           std::string("\"';>").find(static_cast<char>(view.at(end))) == std::string::npos)
      ++end;
    ranges.push_back({after, end - 1});
  }
  std::string marks(file.size(), ' ');
  for (const Range& r : ranges)
    for (std::uint32_t i = r.first; i <= r.last; ++i) marks[i] = '1';
  std::string out;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (marks[i] == ' ') {
      out += file[i];
    } else if (i == 0 || marks[i - 1] == ' ') {
      out += '0';
    }
  }
  return out;
}

// Grid modes: the name inside a tag, the byte after it, an optional line
// break and colon, and the value words; each run of marked bytes is dropped
// or becomes one fixed declaration.
std::string PlainGrid(const std::string& file, const char* replacement) {
  const std::string text = file + std::string(2, '\0');
  const wp::ByteView view = View(text);
  std::string marks(file.size(), ' ');
  bool in_tag = false;
  for (std::uint32_t p = 0; p < view.size && !file.empty(); ++p) {
    const std::uint8_t b = view.at(p);
    if (b == '<') {
      in_tag = true;
    } else if (b == '>') {
      in_tag = false;
      continue;
    }
    if (!in_tag || !wp::MatchExactAt(view, p, "layout-grid-mode")) continue;
    const std::uint64_t last_byte = file.size() - 1;
    std::uint64_t e = std::uint64_t{p} + 16;
    if (e > last_byte) {
      e = last_byte;
    } else {
      auto crlf = [&](std::uint64_t i) { return view.at(i) == '\r' && view.at(i + 1) == '\n'; };
      if (crlf(e + 1)) e += 2;
      if (view.at(e + 1) == ':') e += 1;
      if (crlf(e + 1)) e += 2;
      for (const char* word : {"line", "char", "both", "none"})
        if (wp::MatchExactAt(view, static_cast<std::uint32_t>(e + 1), word)) e += 4;
    }
    for (std::uint64_t i = p; i <= e; ++i) marks[i] = '1';
  }
  std::string out;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (marks[i] == ' ') {
      out += file[i];
    } else if (replacement != nullptr && (i == 0 || marks[i - 1] == ' ')) {
      out += replacement;
    }
  }
  return out;
}

std::vector<std::string> RandomDocuments(const std::vector<std::string>& pieces, int count) {
  std::mt19937 random(5);
  std::vector<std::string> documents;
  for (int k = 0; k < count; ++k) {
    std::string document;
    const int length = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) document += pieces[random() % pieces.size()];
    documents.push_back(document);
  }
  return documents;
}

TEST(ReplacedRuns, NegativeMarginsMatchThePlainForm) {
  const std::vector<std::string> pieces = {
      "<", ">",    "margin-top", "margin-left", "mso-para-margin-left",
      ":", "\r\n", "-",          "-5.4pt",      "12",
      ";", "'",    "\"",         " ",           "m",
      "x"};
  for (int which : {1, 2, 3}) {
    for (const std::string& document : RandomDocuments(pieces, 150)) {
      const test::PassRun run = test::RunPass(
          [which](const char* s, const char* t) { return fWordHtmlChangeMargin(s, t, which, 0); },
          document);
      ASSERT_EQ(run.result, 1);
      ASSERT_EQ(run.output, PlainZeroMargins(document, which)) << document;
    }
  }
}

TEST(ReplacedRuns, GridModesMatchThePlainForm) {
  const std::vector<std::string> pieces = {
      "<", ">", "layout-grid-mode", ":", "\r\n", "line", "char", "both", "none", ";", " ", "l",
      "x", "'"};
  const struct {
    int mode;
    const char* replacement;
  } modes[] = {{0, nullptr}, {2, "layout-grid-mode:line"}, {5, "layout-grid-mode:none"}};
  for (const auto& mode : modes) {
    for (const std::string& document : RandomDocuments(pieces, 150)) {
      const test::PassRun run = test::RunPass(
          [&](const char* s, const char* t) { return fWordHtmlChange(s, t, mode.mode, 0); },
          document);
      ASSERT_EQ(run.result, 1);
      ASSERT_EQ(run.output, PlainGrid(document, mode.replacement)) << document;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "webprep.h"

namespace {

test::PassRun ChangeLefts(const std::string& input) {
  return test::RunPass([](const char* s, const char* t) { return fHTMLCheckAndChange(s, t, 1, 2); },
                       input);
}

struct LeftCase {
  const char* name;
  std::string input;
  std::string expected;  // empty: unchanged
};

std::ostream& operator<<(std::ostream& out, const LeftCase& c) {
  return out << c.name;
}

class CheckAndChange : public testing::TestWithParam<LeftCase> {};

TEST_P(CheckAndChange, ChangesTheSecondLeft) {
  const LeftCase& c = GetParam();
  const test::PassRun run = ChangeLefts(c.input);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected.empty() ? c.input : c.expected);
}

std::string Lefts(int count) {
  std::string style;
  for (int i = 1; i <= count; ++i) style += "left:" + std::to_string(i) + "pt;";
  return style;
}

INSTANTIATE_TEST_SUITE_P(
    All, CheckAndChange,
    testing::Values(
        LeftCase{"Two", "<div style='position:absolute;left:10pt;top:5pt;left:20pt'>x</div>",
                 "<div style='position:absolute;left:10pt;top:5pt;margin-left:20pt'>x</div>"},
        LeftCase{"Three", "<p style='left:1pt;left:2pt;left:3pt'>",
                 "<p style='left:1pt;margin-left:2pt;left:3pt'>"},
        LeftCase{
            "EachTag", "<p style='left:1;left:2'><b style='left:3'><i style='left:4; left:5'>",
            "<p style='left:1;margin-left:2'><b style='left:3'><i style='left:4; margin-left:5'>"},
        LeftCase{"One", "<p style='position:absolute;left:10pt'>", ""},
        LeftCase{"OtherNames", "<p style='left:1pt;margin-left:2pt;text-align:left'>", ""},
        LeftCase{"UpperCase", "<p style='LEFT:1pt;LEFT:2pt'>",
                 "<p style='LEFT:1pt;margin-left:2pt'>"},
        LeftCase{"LineBreakBefore", "<p style='left:1pt;\r\nleft:2pt'>",
                 "<p style='left:1pt;\r\nmargin-left:2pt'>"},
        // After a double quote the first name is not found, so the third is
        // the second one counted.
        LeftCase{"DoubleQuoted", "<p style=\"left:1pt;left:2pt;left:3pt\">",
                 "<p style=\"left:1pt;left:2pt;margin-left:3pt\">"},
        LeftCase{"DoubleQuotedTwo", "<p style=\"left:1pt;left:2pt\">", ""},
        LeftCase{"BlankBeforeColon", "<p style='left:1pt;left :2pt'>", ""},
        LeftCase{"BeforeTheStyle", "<p title='a left:1;left:2' style='top:0'>", ""},
        LeftCase{"MoreThanTen", "<p style='" + Lefts(12) + "'>",
                 "<p style='left:1pt;margin-left:2pt;" + Lefts(12).substr(18) + "'>"},
        LeftCase{"Head", "<head><meta style='left:1;left:2'></head><p style='left:1;left:2'>",
                 "<head><meta style='left:1;left:2'></head><p style='left:1;margin-left:2'>"},
        LeftCase{"Comment", "<!-- <p style='left:1;left:2'> --><p style='left:1;left:2'>",
                 "<!-- <p style='left:1;left:2'> --><p style='left:1;margin-left:2'>"},
        LeftCase{"TagNeverEnds", "<p style='left:1;left:2'", ""}, LeftCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<LeftCase>& info) { return info.param.name; });

TEST(CheckAndChange, ManyChangesGrowTheOutput) {
  // 7 bytes more per change, well past any fixed reserve.
  std::string input;
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    input += "<p style='left:1;left:2'>";
    expected += "<p style='left:1;margin-left:2'>";
  }
  const test::PassRun run = ChangeLefts(input);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected);
}

TEST(CheckAndChange, FailsWithoutASourceOrTarget) {
  test::TempDir dir;
  EXPECT_EQ(fHTMLCheckAndChange(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(), 0, 0),
            0);
  EXPECT_FALSE(test::Exists(dir.Path("t.htm")));
  test::WriteFile(dir.Path("s.htm"), "<p style='left:1;left:2'>");
  EXPECT_EQ(fHTMLCheckAndChange(dir.Path("s.htm").c_str(), dir.path().c_str(), 0, 0), 0);
}

TEST(CheckAndChange, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = ChangeLefts(*input);
    EXPECT_EQ(run.result, 1) << path;
    ASSERT_GE(run.output.size(), input->size()) << path;
    EXPECT_EQ((run.output.size() - input->size()) % 7, 0u) << path;
  }
}

// The scan as first written: every byte stepped. The oracle for the pass,
// which passes over the tags its state does not react to.
namespace literal {

char Fold(char b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : b;
}
char At(const std::string& s, std::size_t i) {
  return i < s.size() ? s[i] : '\0';
}
bool NoCase(const std::string& s, std::size_t p, const std::string& pattern) {
  for (std::size_t k = 0; k < pattern.size(); ++k)
    if (Fold(At(s, p + k)) != pattern[k]) return false;
  return true;
}
bool Blank(char b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}
bool TagName(const std::string& s, std::size_t p, const std::string& name) {
  const char after = At(s, p + name.size());
  return NoCase(s, p, name) && (Blank(after) || after == '>');
}

std::string ChangeLefts(const std::string& s) {
  std::string out;
  std::size_t copied = 0;
  bool tag = false, comment = false, head = false, style = false, wait = false;
  int names = 0;
  std::size_t first = 0, last = 0;
  auto examine = [&](std::size_t p) {
    if (head) {
      if (TagName(s, p, "</head")) head = false;
      return;
    }
    if (TagName(s, p, "<head")) {
      head = true;
      return;
    }
    if (!style) {
      style = p > 0 && Blank(s[p - 1]) && NoCase(s, p, "style=");
      return;
    }
    if (!wait) {
      const char b = p > 0 ? s[p - 1] : '\0';
      if (NoCase(s, p, "left:") && (Blank(b) || b == '\'' || b == ';')) {
        if (names < 10 && ++names == 2) first = last = p;
        wait = true;
      }
      return;
    }
    if (s[p] == ':') {
      wait = false;
    } else if (names == 2) {
      last = p;
    }
  };
  for (std::size_t p = 0; p < s.size(); ++p) {
    if (s[p] == '<' && !comment) {
      names = 0;
      wait = style = false;
      tag = true;
      if (NoCase(s, p, "<!--")) comment = true;
      examine(p);
    } else if (s[p] == '>' && tag) {
      if (!comment) {
        if (names >= 2) {
          out += s.substr(copied, first - copied) + "margin-left";
          copied = last + 1;
        }
        tag = false;
      } else if (p >= 2 && NoCase(s, p - 2, "-->")) {
        comment = tag = false;
      } else {
        examine(p);
      }
    } else if (tag) {
      examine(p);
    }
  }
  return out + s.substr(copied);
}

}  // namespace literal

TEST(CheckAndChange, MatchesTheByteByByteScan) {
  const std::vector<std::string> pieces = {
      "<",  ">",        "<!--", "-->",   "--",     "-",           "<head>", "</head>", "<HEAD ",
      "'",  ";",        ":",    " ",     "\r\n",   "=",           "x",      "1pt",     " style=",
      "st", " STYLE='", "left", "left:", " left:", ";LEFT:",      "'left:", "<p ",     "</p>",
      "<h", "</h",      "<!",   "->",    "<span ", "margin-left:"};
  std::mt19937 random(9);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int count = 3 + static_cast<int>(random() % 80);
    for (int k = 0; k < count; ++k) input += pieces[random() % pieces.size()];
    // The pass reads the document with two zero bytes after it.
    std::string expected = literal::ChangeLefts(input + std::string(2, '\0'));
    expected.resize(expected.size() - 2);
    const test::PassRun run = ChangeLefts(input);
    ASSERT_EQ(run.result, 1) << input;
    ASSERT_EQ(run.output, expected) << input;
  }
}

}  // namespace

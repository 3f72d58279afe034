#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support.h"
#include "webprep.h"

namespace {

std::string Convert(const std::string& input, int options) {
  const test::PassRun run = test::RunPass(
      [&](const char* s, const char* t) { return fHTMLChangeCodeLargeString(s, t, options, 77); },
      input);
  EXPECT_EQ(run.result, 1);
  return run.output;
}

struct ReferenceCase {
  const char* name;
  int options;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ReferenceCase& c) {
  return out << c.name;
}

class ChangeCodeLargeString : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ChangeCodeLargeString, ReplacesReferencesInText) {
  EXPECT_EQ(Convert(GetParam().input, GetParam().options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, ChangeCodeLargeString,
    testing::Values(ReferenceCase{"Nbsp", 0x01, "a&nbsp;b",
                                  "a\x81\x40"
                                  "b"},
                    ReferenceCase{"Quot", 0x02, "&quot;", "\x81\x68"},
                    ReferenceCase{"Amp", 0x04, "&amp;", "\x81\x95"},
                    ReferenceCase{"Apos", 0x08, "&apos;", "\x81\x66"},
                    ReferenceCase{"Lt", 0x10, "&lt;", "\x81\x83"},
                    ReferenceCase{"Gt", 0x20, "&gt;", "\x81\x84"},
                    ReferenceCase{"Copy", 0x40, "&copy;2024", "(C)2024"},
                    ReferenceCase{"Reg", 0x80, "x&reg;", "x(R)"},
                    ReferenceCase{"OnlySelectedBits", 0x10, "&gt;&lt;&amp;", "&gt;\x81\x83&amp;"},
                    ReferenceCase{"Consecutive", 0x30, "&lt;&gt;", "\x81\x83\x81\x84"},
                    ReferenceCase{"AnyCase", 0xFF, "&NBSP;&Lt;&COPY;", "\x81\x40\x81\x83(C)"},
                    ReferenceCase{
                        "InTagsAndCommentsStays", 0xFF,
                        "<p title='&lt;'>&lt;<!-- &lt; --><!--[if x]>&lt;<![endif]-->&lt;",
                        "<p title='&lt;'>\x81\x83<!-- &lt; --><!--[if x]>&lt;<![endif]-->\x81\x83"},
                    ReferenceCase{"NeedsTheSemicolon", 0xFF, "&lt &amp x", "&lt &amp x"},
                    ReferenceCase{"NumericStays", 0xFF, "&#160;&#x3C;", "&#160;&#x3C;"},
                    ReferenceCase{"HigherBitsChangeNothing", 0x7E00, "&nbsp;&nbsp;&nbsp;",
                                  "&nbsp;&nbsp;&nbsp;"},
                    ReferenceCase{"NoOptionsCopies", 0, "&nbsp;&lt;\x82\xA0", "&nbsp;&lt;\x82\xA0"},
                    ReferenceCase{"NbspRunsKeepTheirEnds", 0x100, "a&nbsp;&NBSP;&nbsp;&nbsp;b",
                                  "a&nbsp;  &nbsp;b"},
                    ReferenceCase{"NbspRunOfTwoStays", 0x100, "&nbsp;&nbsp;<b>&nbsp;</b>",
                                  "&nbsp;&nbsp;<b>&nbsp;</b>"},
                    ReferenceCase{"NbspRunEndsAtATag", 0x100, "&nbsp;&nbsp;<i>&nbsp;&nbsp;&nbsp;",
                                  "&nbsp;&nbsp;<i>&nbsp; &nbsp;"},
                    ReferenceCase{"NbspRunsWithConversion", 0x101, "&nbsp;&nbsp;&nbsp;x&nbsp;",
                                  "\x81\x40 \x81\x40x\x81\x40"},
                    ReferenceCase{"Empty", 0xFF, "", ""}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

TEST(ChangeCodeLargeStringFiles, MissingSourceWritesNothing) {
  test::TempDir dir;
  const std::string target = dir.Path("t.htm");
  EXPECT_EQ(fHTMLChangeCodeLargeString(dir.Path("missing.htm").c_str(), target.c_str(), 0xFF, 0),
            0);
  EXPECT_FALSE(test::Exists(target));
}

TEST(ChangeCodeLargeStringFiles, CorpusChangesOnlyReferences) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    EXPECT_EQ(Convert(*input, 0), *input) << path;
    const std::string all = Convert(*input, 0x1FF);
    EXPECT_LE(all.size(), input->size()) << path;
    // Tags are untouched: the same number of each delimiter.
    for (char c : {'<', '>', '"', '\''})
      EXPECT_EQ(std::count(all.begin(), all.end(), c), std::count(input->begin(), input->end(), c))
          << path << " " << c;
  }
}

// The conversion as a table of marks over the whole text: each reference
// marks its replacement bytes and drops the rest, then one copy applies the
// marks. Kept as the plain form of what the pass does.
std::string ConvertByMarks(const std::string& input, unsigned options) {
  struct Row {
    unsigned bit;
    const char* reference;
    const char* replacement;
  };
  static const Row kRows[] = {{0x01, "&nbsp;", "\x81\x40"}, {0x02, "&quot;", "\x81\x68"},
                              {0x04, "&amp;", "\x81\x95"},  {0x08, "&apos;", "\x81\x66"},
                              {0x10, "&lt;", "\x81\x83"},   {0x20, "&gt;", "\x81\x84"},
                              {0x40, "&copy;", "(C)"},      {0x80, "&reg;", "(R)"}};
  const std::string text = input + std::string(2, '\0');
  const auto match = [&](std::size_t at, const char* pattern) {
    for (std::size_t k = 0; pattern[k] != 0; ++k) {
      if (at + k >= text.size()) return false;
      char b = text[at + k];
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      if (b != pattern[k]) return false;
    }
    return true;
  };
  std::vector<std::string> marks(text.size());  // what each byte becomes
  for (std::size_t i = 0; i < text.size(); ++i) marks[i] = std::string(1, text[i]);
  bool in_tag = false, in_comment = false;
  std::size_t skip = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' && !in_comment) {
      in_tag = true;
      if (text.compare(i, 4, "<!--") == 0) in_comment = true;
      continue;
    }
    if (c == '>' && in_tag) {
      if (!in_comment) {
        in_tag = false;
      } else if (i >= 2 && text.compare(i - 2, 3, "-->") == 0) {
        in_tag = in_comment = false;
      }
      continue;
    }
    if (in_tag || in_comment) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    std::size_t run_skip = 0;
    if ((options & 0x100) && match(i, "&nbsp;")) {
      std::size_t count = 1;
      while (match(i + count * 6, "&nbsp;")) ++count;
      if (count >= 3) {
        for (std::size_t k = 1; k + 1 < count; ++k) {
          marks[i + k * 6] = " ";
          for (std::size_t j = 1; j < 6; ++j) marks[i + k * 6 + j] = "";
        }
        run_skip = (count - 1) * 6 - 1;
      }
    }
    for (const Row& row : kRows) {
      if (!(options & row.bit) || !match(i, row.reference)) continue;
      const std::size_t length = std::strlen(row.reference);
      marks[i] = row.replacement;
      for (std::size_t k = 1; k < length; ++k) marks[i + k] = "";
      skip = length - 1;
      break;
    }
    if (run_skip > 0) skip = run_skip;
  }
  std::string out;
  for (const std::string& m : marks) out += m;
  return out.substr(0, out.size() - 2);
}

TEST(ChangeCodeLargeStringFiles, RandomTextsMatchTheMarkedConversion) {
  std::mt19937 random(11);
  const char* pieces[] = {"&nbsp;", "&NBSP;", "&nbsp", "&quot;", "&amp;", "&apos;", "&lt;",
                          "&gt;",   "&copy;", "&reg;", "&",      "<",     ">",      "<!--",
                          "-->",    "<p>",    "x",     " ",      "-"};
  for (int round = 0; round < 300; ++round) {
    std::string input;
    const int count = static_cast<int>(random() % 60);  // past a block of 64 bytes too
    for (int k = 0; k < count; ++k) input += pieces[random() % (sizeof pieces / sizeof *pieces)];
    for (unsigned options : {0x1FFu, 0x100u, 0x101u, 0x0FEu, 1u << (random() % 9)})
      ASSERT_EQ(Convert(input, static_cast<int>(options)), ConvertByMarks(input, options))
          << "options " << options << " input " << input;
  }
}

}  // namespace

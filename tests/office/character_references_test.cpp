#include <gtest/gtest.h>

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

}  // namespace

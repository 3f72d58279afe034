#include <gtest/gtest.h>

#include "support.h"
#include "webprep.h"

namespace {

int Detect(const std::string& bytes) {
  test::TempDir dir;
  const std::string path = dir.Path("a.htm");
  test::WriteFile(path, bytes);
  return fCheckOfficeApp(path.c_str());
}

struct GeneratorCase {
  const char* name;
  std::string input;
  int expected;
};

std::ostream& operator<<(std::ostream& out, const GeneratorCase& c) {
  return out << c.name;
}

class CheckOfficeApp : public testing::TestWithParam<GeneratorCase> {};

TEST_P(CheckOfficeApp, ReadsTheGeneratorMeta) {
  EXPECT_EQ(Detect(GetParam().input), GetParam().expected);
}

const std::string kHead = "<html><head><meta name=ProgId content=Word.Document>\r\n";

INSTANTIATE_TEST_SUITE_P(
    All, CheckOfficeApp,
    testing::Values(
        GeneratorCase{"Word", kHead + "<meta name=Generator content=\"Microsoft Word 9\"></head>",
                      1},
        GeneratorCase{"Excel", "<head><meta name=Generator content=\"Microsoft Excel 9\">", 2},
        GeneratorCase{"PowerPoint", "<meta name=Generator content=\"Microsoft PowerPoint 9\">", 3},
        GeneratorCase{"AnyCase", "<META NAME=\"generator\" CONTENT=\"MICROSOFT WORD\">", 1},
        GeneratorCase{"AnyValueNamingIt", "<meta name=generator content=\"WordPad\">", 1},
        GeneratorCase{"UnquotedToTheTagEnd", "<meta name=Generator content=Microsoft Excel>", 2},
        GeneratorCase{"PastTheClosingQuote", "<meta name=Generator content=\"x\" id=Word>", 0},
        GeneratorCase{"ContentBeforeName", "<meta content=\"Word\" name=Generator>", 0},
        GeneratorCase{"AfterTheHead", "<head></head><meta name=Generator content=Word>", 0},
        GeneratorCase{"HeadEndInAnyCase", "<HEAD></HEAD><meta name=Generator content=Word>", 0},
        GeneratorCase{"InAComment", "<!-- <meta name=Generator content=Word> -->", 0},
        GeneratorCase{"InAConditionalComment",
                      "<!--[if gte mso 9]><meta name=Generator content=Word><![endif]-->", 0},
        GeneratorCase{"AfterAComment", "<!-- x --><meta name=Generator content=Excel>", 2},
        GeneratorCase{"OtherMetaFirst", kHead + "<meta name=Generator content=Excel>", 2},
        GeneratorCase{"NoHeadEnd", "<p>x</p><meta name=Generator content=PowerPoint>", 3},
        GeneratorCase{"NotOffice", "<meta name=Generator content=\"Notepad\">", 0},
        GeneratorCase{"Empty", "", 0}),
    [](const testing::TestParamInfo<GeneratorCase>& info) { return info.param.name; });

TEST(CheckOfficeAppFiles, ReadsReadOnlyFilesAndChangesNothing) {
  test::TempDir dir;
  const std::string path = dir.Path("a.htm");
  const std::string bytes = "<meta name=Generator content=Word>";
  test::WriteFile(path, bytes);
  test::MakeReadOnly(path);
  EXPECT_EQ(fCheckOfficeApp(path.c_str()), 1);
  EXPECT_EQ(test::ReadFile(path), bytes);
  EXPECT_EQ(fCheckOfficeApp(dir.Path("missing.htm").c_str()), 0);
  EXPECT_EQ(fCheckOfficeApp(dir.path().c_str()), 0);
}

TEST(CheckOfficeAppFiles, CorpusDocumentsNameTheirApplication) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    // Every document of the corpus was written by Word or Excel and says so.
    const int expected = input->find("Microsoft Excel") != std::string::npos ? 2 : 1;
    EXPECT_EQ(fCheckOfficeApp(path.c_str()), expected) << path;
  }
}

}  // namespace

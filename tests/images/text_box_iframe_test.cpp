#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support.h"
#include "webprep.h"

namespace {

struct Box {
  std::string alt = "Text Box: Hello";
  std::string frame = "box1.htm";
  int scrolling = 0;
  int border = 0;
};

struct BoxRun {
  int result = -1;
  std::optional<std::string> target;
  std::optional<std::string> sizes;
  std::optional<std::string> address;
};

BoxRun RunBox(const std::string& input, const Box& box = {}) {
  test::TempDir dir;
  test::WriteFile(dir.Path("s.htm"), input);
  BoxRun run;
  run.result = fHTMLChangeTextBoxIframe(
      dir.Path("s.htm").c_str(), dir.Path("t.htm").c_str(), dir.Path("size.txt").c_str(),
      dir.Path("src.txt").c_str(), box.frame.data(), static_cast<int>(box.frame.size()),
      box.alt.data(), static_cast<int>(box.alt.size()), box.scrolling, box.border, 11, 12);
  run.target = test::ReadFile(dir.Path("t.htm"));
  run.sizes = test::ReadFile(dir.Path("size.txt"));
  run.address = test::ReadFile(dir.Path("src.txt"));
  return run;
}

std::string Padded(const std::string& text, std::size_t length) {
  return text + std::string(length - text.size(), ' ');
}

// A text box as Word saves it: the shape in a conditional comment, the
// picture in the fallback markup.
const std::string kShape =
    "<!--[if gte vml 1]><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\"></v:shapetype>"
    "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t202\" style='width:150pt'><v:textbox>"
    "</v:textbox></v:shape><![endif]-->";
const std::string kPicture =
    "<img width=200 height=100 src=\"doc_files/image001.gif\" alt=\"Text Box: Hello\" "
    "v:shapes=\"_x0000_s1026\" class=shape v:dpi=\"96\" style='margin:0'>";
const std::string kFallback = "<![if !vml]><span>" + kPicture + "</span><![endif]>";

TEST(TextBoxIframe, ReplacesThePictureAndWritesTheSideFiles) {
  const BoxRun run = RunBox("<p>" + kShape + kFallback + "</p>", {.scrolling = 2, .border = 1});
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.target, "<p>" + kShape +
                            "<![if !vml]><span><iframe  width=200  height=100  "
                            "v:shapes=\"_x0000_s1026\"  class=shape  v:dpi=\"96\"  "
                            "style='margin:0' scrolling=\"no\" frameborder=\"0\" "
                            "src=\"box1.htm\"></iframe></span><![endif]></p>");
  EXPECT_EQ(run.sizes, Padded(" width=200 height=100", 50));
  EXPECT_EQ(run.address, Padded("doc_files/image001.gif", 255));
}

TEST(TextBoxIframe, WithoutItsShapeOnlySizeAndStyleAreKept) {
  // The shape's id must be the whole v:shapes value, quotes included.
  const std::string other_shape = "<v:shape id=\"_x0000_s10260\" style='width:1pt'>";
  for (const std::string& before : {std::string(), other_shape}) {
    const BoxRun run = RunBox(before + kPicture);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.target, before +
                              "<iframe  width=200  height=100  style='margin:0' "
                              "src=\"box1.htm\"></iframe>");
  }
}

struct OptionCase {
  const char* name;
  int scrolling;
  int border;
  std::string attributes;  // between the kept attributes and src=
};

std::ostream& operator<<(std::ostream& out, const OptionCase& c) {
  return out << c.name;
}

class TextBoxOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(TextBoxOptions, AddScrollingAndBorder) {
  const OptionCase& c = GetParam();
  const BoxRun run =
      RunBox("<img alt=\"Text Box: Hello\">", {.scrolling = c.scrolling, .border = c.border});
  EXPECT_EQ(run.target, "<iframe " + c.attributes + "src=\"box1.htm\"></iframe>");
}

INSTANTIATE_TEST_SUITE_P(
    All, TextBoxOptions,
    testing::Values(
        OptionCase{"None", 0, 0, ""}, OptionCase{"ScrollingYes", 1, 0, "scrolling=\"yes\" "},
        OptionCase{"ScrollingNo", 2, 0, "scrolling=\"no\" "},
        OptionCase{"OtherScrolling", 3, 2, ""}, OptionCase{"NoBorder", 0, 1, "frameborder=\"0\" "},
        OptionCase{"Both", 1, 1, "scrolling=\"yes\" frameborder=\"0\" "},
        // Only the low 16 bits of the options are read.
        OptionCase{"HighBitsIgnored", 0x10002, 0x70001, "scrolling=\"no\" frameborder=\"0\" "}),
    [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(TextBoxIframe, AttributeOnANewLineKeepsCrLf) {
  const BoxRun run = RunBox("<img src=\"a.gif\"\nwidth=20\r\nheight=10 alt=\"Text Box: Hello\">");
  EXPECT_EQ(run.target, "<iframe \r\nwidth=20 \r\nheight=10 src=\"box1.htm\"></iframe>");
  EXPECT_EQ(run.sizes, Padded("\nwidth=20\nheight=10", 50));
}

struct AltCase {
  const char* name;
  std::string input;
  bool replaced;
};

std::ostream& operator<<(std::ostream& out, const AltCase& c) {
  return out << c.name;
}

class TextBoxAlt : public testing::TestWithParam<AltCase> {};

TEST_P(TextBoxAlt, FindsThePictureByItsAltText) {
  const BoxRun run = RunBox(GetParam().input, {.alt = "Box"});
  if (GetParam().replaced) {
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(run.target->find("<iframe "), std::string::npos);
  } else {
    // Nothing at all is written.
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.target || run.sizes || run.address);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, TextBoxAlt,
    testing::Values(AltCase{"DoubleQuoted", "<img alt=\"Box\">", true},
                    AltCase{"Unquoted", "<img alt=Box>", true},
                    AltCase{"FollowedBySpace", "<img alt=\"Box 2\">", true},
                    AltCase{"UpperCaseName", "<IMG\r\nALT=\"Box\">", true},
                    AltCase{"OnlyBeginsWithTheText", "<img alt=\"Boxes\">", false},
                    AltCase{"OtherCase", "<img alt=\"box\">", false},
                    AltCase{"InApostrophes", "<img alt='Box'>", false},
                    AltCase{"AfterATab", "<img\talt=\"Box\">", false},
                    AltCase{"NotAnImage", "<a alt=\"Box\">", false},
                    AltCase{"ImageInAComment", "<!-- <img alt=\"Box\"> -->", false},
                    AltCase{"ImageAfterAComment", "<!-- <img alt=x> --><img alt=\"Box\">", true},
                    AltCase{"TagNeverEnds", "<img alt=\"Box\"", false},
                    AltCase{"Empty", "", false}),
    [](const testing::TestParamInfo<AltCase>& info) { return info.param.name; });

TEST(TextBoxIframe, OnlyTheFirstPictureIsReplaced) {
  const BoxRun run =
      RunBox("<img alt=Box src=\"1.gif\"><img alt=Box src=\"2.gif\">", {.alt = "Box"});
  EXPECT_EQ(run.target, "<iframe src=\"box1.htm\"></iframe><img alt=Box src=\"2.gif\">");
  EXPECT_EQ(run.address, Padded("1.gif", 255));
}

TEST(TextBoxIframe, EmptyAltTextMatchesAnEmptyAltValue) {
  const BoxRun run = RunBox("<img alt=x><img alt=\"\" width=5>", {.alt = ""});
  EXPECT_EQ(run.target, "<img alt=x><iframe  width=5 src=\"box1.htm\"></iframe>");
}

TEST(TextBoxIframe, LongTextsAreCutToTheirFileLengths) {
  const std::string width(60, '7');
  const std::string address(300, 'a');
  const BoxRun run =
      RunBox("<img width=" + width + " src=\"" + address + "\" alt=\"Text Box: Hello\">");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.sizes, (" width=" + width).substr(0, 50));
  EXPECT_EQ(run.address, address.substr(0, 255));
}

TEST(TextBoxIframe, SideFilesAreWrittenFromTheStartAndNotCut) {
  test::TempDir dir;
  test::WriteFile(dir.Path("s.htm"), "<img width=1 src=\"a\" alt=Box>");
  test::WriteFile(dir.Path("size.txt"), std::string(60, 'x'));
  test::WriteFile(dir.Path("src.txt"), std::string(300, 'y'));
  EXPECT_EQ(fHTMLChangeTextBoxIframe(dir.Path("s.htm").c_str(), dir.Path("s.htm").c_str(),
                                     dir.Path("size.txt").c_str(), dir.Path("src.txt").c_str(), "f",
                                     1, "Box", 3, 0, 0, 0, 0),
            1);
  EXPECT_EQ(test::ReadFile(dir.Path("s.htm")), "<iframe  width=1 src=\"f\"></iframe>");
  EXPECT_EQ(test::ReadFile(dir.Path("size.txt")), Padded(" width=1", 50) + std::string(10, 'x'));
  EXPECT_EQ(test::ReadFile(dir.Path("src.txt")), Padded("a", 255) + std::string(45, 'y'));
}

TEST(TextBoxIframe, FailuresStopAtTheFirstFileNotWritten) {
  test::TempDir dir;
  const std::string s = dir.Path("s.htm");
  const std::string t = dir.Path("t.htm");
  const std::string size = dir.Path("size.txt");
  const std::string src = dir.Path("src.txt");
  const std::string folder = dir.path();
  test::WriteFile(s, "<img width=1 src=\"a\" alt=Box>");
  auto run = [&](const std::string& target, const std::string& size_file,
                 const std::string& source_file) {
    return fHTMLChangeTextBoxIframe(s.c_str(), target.c_str(), size_file.c_str(),
                                    source_file.c_str(), "f", 1, "Box", 3, 0, 0, 0, 0);
  };
  // The target cannot be written: neither side file is.
  EXPECT_EQ(run(folder, size, src), 0);
  EXPECT_FALSE(test::Exists(size) || test::Exists(src));
  // The size file cannot be written: the target was, the source file is not.
  EXPECT_EQ(run(t, folder, src), 0);
  EXPECT_TRUE(test::Exists(t));
  EXPECT_FALSE(test::Exists(src));
  // The source file cannot be written: the target and the size file were.
  EXPECT_EQ(run(t, size, folder), 0);
  EXPECT_TRUE(test::Exists(size));
  // A missing source.
  EXPECT_EQ(fHTMLChangeTextBoxIframe(dir.Path("missing").c_str(), t.c_str(), size.c_str(),
                                     src.c_str(), "f", 1, "Box", 3, 0, 0, 0, 0),
            0);
}

TEST(TextBoxIframe, NegativeLengthsAreRefused) {
  test::TempDir dir;
  const std::string s = dir.Path("s.htm");
  test::WriteFile(s, "<img alt=Box>");
  for (auto [frame_length, alt_length] : {std::pair{-1, 3}, {1, -1}, {1, 0xFFFF}}) {
    EXPECT_EQ(fHTMLChangeTextBoxIframe(s.c_str(), dir.Path("t").c_str(), dir.Path("a").c_str(),
                                       dir.Path("b").c_str(), "f", frame_length, "Box", alt_length,
                                       0, 0, 0, 0),
              0);
    EXPECT_FALSE(test::Exists(dir.Path("t")));
  }
  // Only the low 16 bits of a length are read.
  EXPECT_EQ(
      fHTMLChangeTextBoxIframe(s.c_str(), dir.Path("t").c_str(), dir.Path("a").c_str(),
                               dir.Path("b").c_str(), "f", 0x10001, "Box", 0x30003, 0, 0, 0, 0),
      1);
  EXPECT_EQ(test::ReadFile(dir.Path("t")), "<iframe src=\"f\"></iframe>");
}

TEST(TextBoxIframe, CommandLineHandsOverEveryArgument) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  test::WriteFile(dir.Path("s.htm"), "<img width=3 src=\"a.gif\" alt=\"Text Box: 1\">");
  EXPECT_EQ(test::RunCli("change-text-box-iframe --alt 'Text Box: 1' --src box.htm --scrolling yes "
                         "--border off --size-file " +
                         dir.Path("size") + " --source-file " + dir.Path("src") + " " +
                         dir.Path("s.htm")),
            0);
  EXPECT_EQ(test::ReadFile(dir.Path("s.htm")),
            "<iframe  width=3 scrolling=\"yes\" frameborder=\"0\" src=\"box.htm\"></iframe>");
  EXPECT_EQ(test::ReadFile(dir.Path("size")), Padded(" width=3", 50));
  EXPECT_EQ(test::ReadFile(dir.Path("src")), Padded("a.gif", 255));
}

TEST(TextBoxIframe, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    // An alt text that no document holds: nothing is written.
    EXPECT_EQ(RunBox(*input, {.alt = "\x01no such picture\x01"}).result, 0) << path;
    // The alt value of the document's first image with a double-quoted one.
    const auto at = input->find("alt=\"");
    if (at == std::string::npos) continue;
    const auto end = input->find_first_of("\" \t\r\n>", at + 5);
    if (end == std::string::npos) continue;
    const BoxRun run = RunBox(*input, {.alt = input->substr(at + 5, end - at - 5)});
    if (run.result != 1) continue;  // that alt value may belong to no image tag
    EXPECT_NE(run.target->find("\"></iframe>"), std::string::npos) << path;
    EXPECT_EQ(run.sizes->size(), 50u) << path;
    EXPECT_EQ(run.address->size(), 255u) << path;
  }
}

}  // namespace

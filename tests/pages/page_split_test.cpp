#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support.h"
#include "webprep.h"

namespace {

namespace fs = std::filesystem;

// The head and tail every fixture shares; a file holds the head up to the
// body start tag's '>' and the tail from the body end tag on.
const std::string kOpen = "<html><head><title>t</title></head>\r\n<body lang=EN-US>";
const std::string kClose = "</body>\r\n</html>\r\n";
// Word's manual page break and section break.
const std::string kBreak =
    "<span style='font-size:12.0pt'><br clear=all style='page-break-before:always'>\r\n</span>\r\n";
const std::string kSectionBreak =
    "<span><br clear=all style='page-break-before:always;mso-break-type:section-break'>\r\n"
    "</span>\r\n";

std::string Doc(const std::string& body) {
  return kOpen + body + kClose;
}

struct Split {
  int result = -1;
  std::map<std::string, std::string> files;  // name → bytes, the source left out
};

Split RunSplit(const std::string& input, int per_file, int mode, const char* ext = "htm",
               int ext_length = 3) {
  test::TempDir dir;
  const std::string source = dir.Path("source.htm");
  test::WriteFile(source, input);
  Split split;
  split.result = fHTMLPageBreakSeparation(source.c_str(), dir.Path("out").c_str(), ext, ext_length,
                                          per_file, mode);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "source.htm")
      split.files[name] = test::ReadFile(entry.path().string()).value_or("");
  }
  return split;
}

// A file's expected bytes from what stands between the head and the tail.
std::map<std::string, std::string> Files(const std::vector<std::string>& bodies) {
  std::map<std::string, std::string> files;
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    files["out(" + std::to_string(k + 1) + ").htm"] = kOpen + bodies[k] + kClose;
  }
  return files;
}

struct SplitCase {
  const char* name;
  std::string body;
  int per_file;
  int mode;
  std::vector<std::string> expected;  // each file between head and tail
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
  return out << c.name;
}

const std::string kTwoParagraphs = "\r\n<div class=Section1>\r\n<p class=MsoNormal>one</p>\r\n" +
                                   kBreak + "<p class=MsoNormal>two</p>\r\n</div>\r\n";
// Section1 covers pages 1 and 2, Section2 page 3.
const std::string kTwoSections = "\r\n<div class=Section1>\r\n<p>one</p>\r\n" + kBreak +
                                 "<p>two</p>\r\n</div>\r\n" + kSectionBreak +
                                 "<div class=Section2>\r\n<p>three</p>\r\n</div>\r\n";
// One shape type, used by shapes on pages 1 and 3, in Word's conditional comments.
const std::string kShapeType =
    "<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\"><v:stroke joinstyle=\"miter\"/>"
    "</v:shapetype>";
const std::string kShape3 =
    "<p><!--[if gte vml 1]><v:shape id=\"i3\" type=\"#_x0000_t75\"><v:imagedata src=\"c.jpg\"/>"
    "</v:shape><![endif]--></p>";
const std::string kShapes =
    "\r\n<div class=Section1>\r\n<p><!--[if gte vml 1]>" + kShapeType +
    "<v:shape id=\"i1\" type=\"#_x0000_t75\" style='width:10pt'><v:imagedata src=\"a.jpg\"/>"
    "</v:shape><![endif]--></p>\r\n" +
    kBreak + "<p>two</p>\r\n" + kBreak + kShape3 + "\r\n</div>\r\n";
const std::string kShapesFirst =
    kShapes.substr(kShapes.find("<p>"), kShapes.find("</p>") + 4 - kShapes.find("<p>"));

class PageBreakSeparation : public testing::TestWithParam<SplitCase> {};

TEST_P(PageBreakSeparation, WritesEachPageWithItsSurroundings) {
  const SplitCase& c = GetParam();
  const Split split = RunSplit(Doc(c.body), c.per_file, c.mode);
  EXPECT_EQ(split.result, static_cast<int>(c.expected.size()));
  EXPECT_EQ(split.files, Files(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    All, PageBreakSeparation,
    testing::Values(
        // The span and br of the break are in neither file.
        SplitCase{"BreakGoesWithNextPage",
                  kTwoParagraphs,
                  1,
                  0,
                  {"\r\n<div class=Section1><p class=MsoNormal>one</p>\r\n</div>",
                   "\r\n<div class=Section1>\r\n<p class=MsoNormal>two</p>\r\n</div>"}},
        SplitCase{"BreakGoesWithPreviousPage",
                  kTwoParagraphs,
                  1,
                  1,
                  {"\r\n<div class=Section1><p class=MsoNormal>one</p>\r\n</div>",
                   "\r\n<div class=Section1><p class=MsoNormal>two</p>\r\n</div>"}},
        SplitCase{"BreakKept",
                  kTwoParagraphs,
                  1,
                  7,
                  {"\r\n<div class=Section1><p class=MsoNormal>one</p>\r\n" + kBreak + "</div>",
                   "\r\n<div class=Section1><p class=MsoNormal>two</p>\r\n</div>"}},
        // A division on several pages gets line breaks around its tags; a
        // division on pages 1 and 2 is not in file 3.
        SplitCase{"SectionsOnSomePages",
                  kTwoSections,
                  1,
                  0,
                  {"<div class=Section1>\r\n<p>one</p>\r\n</div>\r\n",
                   "\r\n<div class=Section1>\r\n\r\n<p>two</p>\r\n</div>\r\n",
                   "\r\n<div class=Section2>\r\n<p>three</p>\r\n</div>"}},
        // Breaks inside a file stay where they are.
        SplitCase{"TwoPagesPerFile",
                  kTwoSections,
                  2,
                  0,
                  {"<div class=Section1>\r\n<p>one</p>\r\n" + kBreak + "<p>two</p>\r\n</div>\r\n",
                   "\r\n<div class=Section2>\r\n<p>three</p>\r\n</div>"}},
        // A kept break stays with its page even when the whole page is one
        // paragraph around it.
        SplitCase{"KeptBreakInAParagraph",
                  "\r\n<div class=Section1>\r\n<p>one</p>\r\n" + kBreak +
                      "<p>two<br style='page-break-before:always'></p>\r\n<p>three</p>\r\n"
                      "</div>\r\n",
                  1,
                  2,
                  {"\r\n<div class=Section1><p>one</p>\r\n" + kBreak + "</div>",
                   "\r\n<div class=Section1><p>two<br style='page-break-before:always'></p>\r\n"
                   "</div>",
                   "\r\n<div class=Section1><p>three</p>\r\n</div>"}},
        SplitCase{"PagesPerFileBelowOneCountAsOne",
                  kTwoParagraphs,
                  -3,
                  0,
                  {"\r\n<div class=Section1><p class=MsoNormal>one</p>\r\n</div>",
                   "\r\n<div class=Section1>\r\n<p class=MsoNormal>two</p>\r\n</div>"}},
        SplitCase{"HeaderAndFooterInEveryFile",
                  "\r\n<div style='mso-element:header' id=h1>\r\n<p class=MsoHeader>h</p>\r\n"
                  "</div>\r\n" +
                      kTwoParagraphs +
                      "<div style='mso-element:footer' id=f1>\r\n<p>f</p>\r\n</div>\r\n",
                  1,
                  0,
                  {"\r\n<div style='mso-element:header' id=h1>\r\n<p class=MsoHeader>h</p>\r\n"
                   "</div>\r\n<div class=Section1><p class=MsoNormal>one</p>\r\n</div>"
                   "<div style='mso-element:footer' id=f1>\r\n<p>f</p>\r\n</div>\r\n",
                   "\r\n<div style='mso-element:header' id=h1>\r\n<p class=MsoHeader>h</p>\r\n"
                   "</div>\r\n<div class=Section1>\r\n<p class=MsoNormal>two</p>\r\n</div>"
                   "<div style='mso-element:footer' id=f1>\r\n<p>f</p>\r\n</div>\r\n"}},
        // The shape type goes where its shapes are: files 1 and 3.
        SplitCase{"ShapeTypeFollowsItsShapes",
                  kShapes,
                  1,
                  0,
                  {"\r\n<div class=Section1>" + kShapesFirst + "\r\n</div>",
                   "\r\n<div class=Section1>\r\n<p>two</p>\r\n</div>",
                   // Owned bytes: a '<' after a '>' starts a line.
                   "\r\n<div class=Section1>\r\n<v:shapetype id=\"_x0000_t75\" "
                   "coordsize=\"21600,21600\">\r\n<v:stroke joinstyle=\"miter\"/>\r\n"
                   "</v:shapetype>\r\n\r\n" +
                       kShape3 + "\r\n</div>"}},
        // The paragraph around the break is the separator: its text is in no file.
        SplitCase{"BreakInsideAParagraph",
                  "\r\n<div class=Section1>\r\n<p>one</p>\r\n"
                  "<p>before<br style='page-break-before:always'>after</p>\r\n<p>two</p>\r\n"
                  "</div>\r\n",
                  1,
                  0,
                  {"\r\n<div class=Section1><p>one</p>\r\n</div>",
                   "\r\n<div class=Section1>\r\n<p>two</p>\r\n</div>"}},
        SplitCase{"OnlyAutoDeclarations",
                  "\r\n<div class=Section1>\r\n<p style='page-break-before:auto'>one</p>\r\n"
                  "<p>two</p>\r\n</div>\r\n",
                  1,
                  0,
                  {"<div class=Section1>\r\n<p style='page-break-before:auto'>one</p>\r\n"
                   "<p>two</p>\r\n</div>"}},
        // The last file holds an empty page inside the section's tags.
        SplitCase{
            "EndsWithABreak",
            "\r\n<div class=Section1>\r\n<p>one</p>\r\n" + kBreak + "</div>\r\n",
            1,
            0,
            {"\r\n<div class=Section1><p>one</p>\r\n</div>", "\r\n<div class=Section1>\r\n</div>"}},
        SplitCase{"BeginsWithABreak",
                  "\r\n<div class=Section1>\r\n" + kBreak + "<p>two</p>\r\n</div>\r\n",
                  1,
                  0,
                  {"\r\n<div class=Section1>\r\n</div>",
                   "\r\n<div class=Section1>\r\n<p>two</p>\r\n</div>"}},
        // With two pages per file the range starts at the first page that has one.
        SplitCase{"BeginsWithABreakTwoPagesPerFile",
                  "\r\n<div class=Section1>\r\n" + kBreak + "<p>two</p>\r\n</div>\r\n",
                  2,
                  0,
                  {"\r\n<div class=Section1>" + kBreak + "<p>two</p>\r\n</div>"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Col tags go wherever their table goes: into both files of a table on two
// pages, not into the third.
TEST(PageBreakSeparation, ColumnsFollowTheirTable) {
  const Split split = RunSplit(
      Doc("\r\n<div class=Section1>\r\n<table><col width=10><col width=20>\r\n"
          "<tr><td>a</td></tr>\r\n<tr><td><br style='page-break-before:always'>b</td></tr>\r\n"
          "</table>\r\n<p>end</p>\r\n" +
          kBreak + "<p>last</p>\r\n</div>\r\n"),
      1, 0);
  ASSERT_EQ(split.result, 3);
  for (const char* name : {"out(1).htm", "out(2).htm"}) {
    const std::string& file = split.files.at(name);
    EXPECT_NE(file.find("<col width=10>"), std::string::npos) << file;
    EXPECT_NE(file.find("<col width=20>"), std::string::npos) << file;
    EXPECT_NE(file.find("</table>"), std::string::npos) << file;
  }
  // Outside the page's bytes each tag of the table stands on its own line
  // (the row around the break is its separator).
  EXPECT_EQ(split.files.at("out(2).htm"),
            kOpen +
                "\r\n<div class=Section1>\r\n<table>\r\n<col width=10>\r\n<col width=20>\r\n"
                "\r\n</table>\r\n<p>end</p>\r\n</div>" +
                kClose);
  EXPECT_EQ(split.files.at("out(3).htm").find("<col"), std::string::npos);
}

// Owners of elements on several pages and of tags in every file never clash,
// however many records come first.
TEST(PageBreakSeparation, ManyRecordsBeforeAnElementOnTwoPages) {
  std::string records;
  for (int k = 1; k < 29999; ++k) records += "<b></b>";
  const Split split =
      RunSplit(Doc("\r\n<div class=Section1>" + records + "<div>\r\n<p>a</p>\r\n" + kBreak +
                   "<p>b</p>\r\n</div>\r\n" + kBreak + "<p>c</p>\r\n</div>\r\n"),
               1, 0);
  ASSERT_EQ(split.result, 3);
  EXPECT_NE(split.files.at("out(2).htm").find("\r\n<div>\r\n"), std::string::npos);
  EXPECT_EQ(split.files.at("out(3).htm"),
            kOpen + "\r\n<div class=Section1>\r\n<p>c</p>\r\n</div>" + kClose);
}

TEST(PageBreakSeparation, NoFileWithoutADeclaration) {
  const std::vector<std::string> inputs = {
      "",
      Doc("\r\n<p>one</p>\r\n<p>two</p>\r\n"),
      // A double quote before the property does not count.
      Doc("\r\n<p>one</p>\r\n<br style=\"page-break-before:always\">\r\n<p>two</p>\r\n"),
      // Nor does a declaration inside a comment.
      Doc("\r\n<p>one</p>\r\n<!-- <br style='page-break-before:always'> -->\r\n"),
      // Nor a near name.
      Doc("\r\n<p>one</p>\r\n<br style='page-break-after:always;page-break-befor:always'>\r\n"),
  };
  for (const std::string& input : inputs) {
    const Split split = RunSplit(input, 1, 0);
    EXPECT_EQ(split.result, 0) << input;
    EXPECT_TRUE(split.files.empty()) << input;
  }
}

TEST(PageBreakSeparation, TheDeclarationIsFoundInAnyCase) {
  for (const char* name : {"PAGE-BREAK-BEFORE", "Page-Break-Before", "page-Break-before"}) {
    const Split split = RunSplit(
        Doc("\r\n<p>one</p>\r\n<br style='" + std::string(name) + ":always'>\r\n<p>two</p>\r\n"), 1,
        0);
    EXPECT_EQ(split.result, 2) << name;
    EXPECT_EQ(split.files.size(), 2u) << name;
  }
}

TEST(PageBreakSeparation, WithoutABodyEndTagTheFileIsTheWholeDocument) {
  const std::string input = "<html><body>\r\n<p>one</p>\r\n" + kBreak + "<p>two</p>\r\n";
  const Split split = RunSplit(input, 1, 0);
  EXPECT_EQ(split.result, 1);
  EXPECT_EQ(split.files, (std::map<std::string, std::string>{{"out(1).htm", input}}));
}

std::string Pages(int breaks) {
  std::string body = "\r\n<div class=Section1>\r\n<p>0</p>\r\n";
  for (int k = 1; k <= breaks; ++k) body += kBreak + "<p>" + std::to_string(k) + "</p>\r\n";
  return Doc(body + "</div>\r\n");
}

TEST(PageBreakSeparation, NumbersArePaddedToTheDigitsOfTheBreakCount) {
  Split nine = RunSplit(Pages(9), 1, 0);
  EXPECT_EQ(nine.result, 10);
  EXPECT_TRUE(nine.files.count("out(1).htm") && nine.files.count("out(10).htm"));
  EXPECT_NE(nine.files["out(4).htm"].find("<p>3</p>"), std::string::npos);
  const Split ten = RunSplit(Pages(10), 1, 0);
  EXPECT_EQ(ten.result, 11);
  EXPECT_TRUE(ten.files.count("out(01).htm") && ten.files.count("out(11).htm"));
  EXPECT_EQ(ten.files.size(), 11u);
  // Three pages per file: four files, still padded to two digits.
  const Split grouped = RunSplit(Pages(10), 3, 0);
  EXPECT_EQ(grouped.result, 4);
  EXPECT_EQ(grouped.files.size(), 4u);
  EXPECT_TRUE(grouped.files.count("out(04).htm"));
}

TEST(PageBreakSeparation, ArgumentsReadTheirLowBits) {
  const std::string input = Doc(kTwoParagraphs);
  // No extension: no dot. A length of 0 or less is no extension.
  for (int length : {0, -1, 0x10000}) {
    const Split split = RunSplit(input, 1, 0, "htm", length);
    EXPECT_EQ(split.result, 2);
    EXPECT_TRUE(split.files.count("out(1)") && split.files.count("out(2)")) << length;
  }
  const Split part = RunSplit(input, 1, 0, "html", 0x10003);
  EXPECT_TRUE(part.files.count("out(2).htm"));
  // Pages per file and break mode read the low 16 bits.
  EXPECT_EQ(RunSplit(input, 0x10002, 0).result, 1);
  EXPECT_EQ(RunSplit(input, 1, 0x10001).files, RunSplit(input, 1, 1).files);
}

// Documents at a limit of the records split; one past it writes nothing.
TEST(PageBreakSeparation, LimitsFailBeforeAnyFileIsWritten) {
  const std::string name28(28, 'x');
  const std::string id30(30, 'i');
  auto shape_type = [](const std::string& id) {
    return Doc("\r\n<div class=Section1>\r\n<p><!--[if gte vml 1]><v:shapetype id=\"" + id +
               "\"></v:shapetype><![endif]-->one</p>\r\n" + kBreak + "<p>two</p>\r\n</div>\r\n");
  };
  // An element (not the outermost) on `pages` pages.
  auto spanning = [](int pages) {
    std::string body =
        "\r\n<div class=Section1>\r\n<p>0</p>\r\n" + kBreak + "<div>\r\n<p>1</p>\r\n";
    for (int k = 2; k <= pages; ++k) body += kBreak + "<p>x</p>\r\n";
    return Doc(body + "</div>\r\n" + kBreak + "<p>last</p>\r\n</div>\r\n");
  };
  std::string breaks;
  for (int k = 0; k < 32767; ++k) breaks += "<br style='page-break-before:always'>";
  struct Limit {
    const char* name;
    std::string at_limit;
    std::string past_limit;
  };
  const std::vector<Limit> limits = {
      {"TagName", Doc(kTwoParagraphs + "<" + name28 + ">a</" + name28 + ">\r\n"),
       Doc(kTwoParagraphs + "<" + name28 + "y>a</" + name28 + "y>\r\n")},
      {"ShapeIdentifier", shape_type(id30), shape_type(id30 + "j")},
      {"PageSet", spanning(980), spanning(981)},
      {"Breaks", Doc("\r\n<p>a</p>" + breaks + "\r\n"),
       Doc("\r\n<p>a</p>" + breaks + "<br style='page-break-before:always'>\r\n")},
  };
  for (const Limit& limit : limits) {
    const Split at = RunSplit(limit.at_limit, 32767, 0);
    EXPECT_GT(at.result, 0) << limit.name;
    const Split past = RunSplit(limit.past_limit, 32767, 0);
    EXPECT_EQ(past.result, 0) << limit.name;
    EXPECT_TRUE(past.files.empty()) << limit.name;
  }
}

TEST(PageBreakSeparation, FileNamesUpTo255Bytes) {
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  test::WriteFile(source, Doc(kTwoParagraphs));
  // "(1).htm" adds seven bytes.
  const std::string fits = dir.Path(std::string(255 - 7 - dir.path().size() - 1, 'b'));
  EXPECT_EQ(fHTMLPageBreakSeparation(source.c_str(), (fits + "x").c_str(), "htm", 3, 1, 0), 0);
  EXPECT_EQ(fHTMLPageBreakSeparation(source.c_str(), fits.c_str(), "htm", 3, 1, 0), 2);
  EXPECT_TRUE(test::Exists(fits + "(2).htm"));
  const std::string long_extension(256, 'e');
  EXPECT_EQ(fHTMLPageBreakSeparation(source.c_str(), dir.Path("o").c_str(), long_extension.c_str(),
                                     256, 1, 0),
            0);
  EXPECT_EQ(fHTMLPageBreakSeparation(source.c_str(), nullptr, "htm", 3, 1, 0), 0);
}

TEST(PageBreakSeparation, FailuresAndSkippedFiles) {
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  test::WriteFile(source, Pages(2));
  const std::string base = dir.Path("o");
  EXPECT_EQ(fHTMLPageBreakSeparation(dir.Path("missing.htm").c_str(), base.c_str(), "htm", 3, 1, 0),
            0);
  test::MakeReadOnly(source);
  EXPECT_EQ(fHTMLPageBreakSeparation(source.c_str(), base.c_str(), "htm", 3, 1, 0), 0);
  EXPECT_FALSE(test::Exists(base + "(1).htm"));
  fs::permissions(source, fs::perms::owner_write, fs::perm_options::add);
  // A file that cannot be opened is skipped; the result is the last one written.
  fs::create_directory(base + "(1).htm");
  EXPECT_EQ(fHTMLPageBreakSeparation(source.c_str(), base.c_str(), "htm", 3, 1, 0), 3);
  fs::remove(base + "(2).htm");
  fs::remove(base + "(3).htm");
  fs::create_directory(base + "(3).htm");
  EXPECT_EQ(fHTMLPageBreakSeparation(source.c_str(), base.c_str(), "htm", 3, 1, 0), 2);
  EXPECT_TRUE(test::Exists(base + "(2).htm"));
}

// The tags of elements on several pages stand on their own lines in every
// file, however many there are: far more than one write of the writer holds.
TEST(PageBreakSeparation, ManyElementsOnTwoPagesAreWrittenWhole) {
  const int count = 5000;
  std::string opens;
  std::string lines;  // each start tag but the innermost on its own line
  for (int k = 0; k < count; ++k) {
    const std::string tag = "<div class=c" + std::to_string(k) + ">";
    opens += tag;
    if (k + 1 < count) lines += tag + "\r\n";
  }
  std::string closers;
  for (int k = 0; k < count; ++k) closers += "</div>";
  std::string closing_lines;
  for (int k = 0; k + 1 < count; ++k) closing_lines += "</div>\r\n";
  const std::string inner = "<div class=c" + std::to_string(count - 1) + ">";
  const Split split = RunSplit(Doc(opens + "<p>a</p>" + kBreak + "<p>b</p>" + closers), 1, 0);
  ASSERT_EQ(split.result, 2);
  EXPECT_EQ(split.files.at("out(1).htm"),
            kOpen + "\r\n" + lines + inner + "<p>a</p>\r\n" + closing_lines + "</div>" + kClose);
  EXPECT_EQ(split.files.at("out(2).htm"), kOpen + "\r\n" + lines + inner + "\r\n<p>b</p>\r\n" +
                                              closing_lines + "</div>" + kClose);
}

// Hostile shapes that a literal reading would make quadratic.
TEST(PageBreakSeparation, DeepNestingStaysFast) {
  const int depth = 100000;
  std::string divisions;
  for (int k = 0; k < depth; ++k) divisions += "<div>";
  std::string closers;
  for (int k = 0; k < depth; ++k) closers += "</div>";
  std::string types = "<p><!--[if gte vml 1]>";
  for (int k = 0; k < depth; ++k) types += "<v:shapetype id=a>";
  for (int k = 0; k < depth; ++k) types += "</v:shapetype>";
  types += "<v:shape type=\"#a\"></v:shape><![endif]--></p>";
  std::string carriers;  // each break inside the one before
  for (int k = 0; k < 900; ++k) carriers += "<b style='page-break-before:always'>";
  for (int k = 0; k < 900; ++k) carriers += "</b>";
  const std::vector<std::string> inputs = {
      // Elements on several pages, each holding all the later ones.
      Doc("\r\n<div class=Section1><p>0</p>" + kBreak + divisions + "<p>1</p>" + kBreak +
          "<p>2</p>" + kBreak + "<p>3</p>" + closers + "</div>\r\n"),
      Doc("\r\n<div class=Section1>" + types + kBreak + "<p>2</p>" + types + "</div>\r\n"),
      Doc("\r\n" + divisions + carriers + closers),
  };
  for (const std::string& input : inputs) {
    const auto start = std::chrono::steady_clock::now();
    const Split split = RunSplit(input, 1000, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(split.result, 0);
    EXPECT_LT(took.count(), 10.0);
  }
}

TEST(PageBreakSeparation, CommandLine) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  const std::string source = dir.Path("s.htm");
  test::WriteFile(source, Pages(2));
  std::string out;
  EXPECT_EQ(test::RunCli("split " + source + " " + dir.Path("p") +
                             " --ext html --pages-per-file 2 --break-mode keep",
                         &out),
            0);
  EXPECT_EQ(out, "2\n");
  EXPECT_TRUE(test::Exists(dir.Path("p(1).html")) && test::Exists(dir.Path("p(2).html")));
}

// Every file of a real document starts with its head and ends with its tail.
TEST(PageBreakSeparation, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    for (int mode : {0, 1, 2}) {
      const Split split = RunSplit(*input, mode == 2 ? 32767 : 1, mode);
      EXPECT_EQ(split.files.size(), static_cast<std::size_t>(split.result)) << path;
      const std::size_t body_end = input->find("</body");
      for (const auto& [name, bytes] : split.files) {
        EXPECT_LE(bytes.size(), 3 * input->size()) << path << name;
        if (body_end == std::string::npos) {
          EXPECT_EQ(bytes, *input) << path << name;
          continue;
        }
        const std::size_t body = input->find("<body");
        const std::size_t head = body == std::string::npos ? 0 : input->find('>', body) + 1;
        EXPECT_EQ(bytes.compare(0, head, *input, 0, head), 0) << path << name;
        const std::string tail = input->substr(body_end);
        ASSERT_GE(bytes.size(), tail.size());
        EXPECT_EQ(bytes.compare(bytes.size() - tail.size(), tail.size(), tail), 0) << path << name;
      }
    }
  }
}

}  // namespace

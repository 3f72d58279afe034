#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support.h"
#include "webprep.h"

namespace {

const std::string kRules = "p.MsoNormal\r\n\t{margin:0cm;\r\n\tfont-size:10.5pt;}\r\n";
const std::string kOpenStyle = "<style>\r\n<!--\r\n" + kRules + "-->\r\n";
const std::string kStyle = kOpenStyle + "</style>";

// A Word page: its head holds `head` and then `style`.
std::string Page(const std::string& head, const std::string& style = kStyle) {
  return "<html>\r\n<head>\r\n" + head + style +
         "\r\n</head>\r\n<body lang=EN>x</body>\r\n</html>\r\n";
}

const std::string kMetas = "<meta name=ProgId content=Word.Document>\r\n<meta name=Generator>\r\n";
const std::string kTitle = "<title>T</title>\r\n";

std::string Link(const std::string& href) {
  return "\r\n<link rel=\"stylesheet\" type=\"text/css\" href=\"" + href + "\" />\r\n";
}
std::string ImportUrl(const std::string& href) {
  return "\r\n<style type=\"text/css\">\r\n<!--\r\n@import url(\"" + href +
         "\");\r\n-->\r\n</style>\r\n";
}
std::string ImportString(const std::string& href) {
  return "<style type=\"text/css\">\r\n<!--\r\n@import \"" + href + "\";\r\n-->\r\n</style>\r\n";
}

struct Separated {
  int result;
  std::optional<std::string> document;
  std::optional<std::string> sheet;  // nullopt when the file was not written
};

// Runs the pass on `input`; `old_sheet`, when given, is the style-sheet
// file's content beforehand.
Separated Separate(const std::string& input, int mode, const std::string& href = "doc.css",
                   const std::optional<std::string>& old_sheet = std::nullopt) {
  test::TempDir dir;
  const std::string source = dir.Path("doc.htm"), target = dir.Path("out.htm");
  const std::string sheet = dir.Path("doc.css");
  test::WriteFile(source, input);
  if (old_sheet) test::WriteFile(sheet, *old_sheet);
  const int result =
      fHTMLCSSSeparation(source.c_str(), target.c_str(), sheet.c_str(), href.c_str(), mode, 77);
  return {result, test::ReadFile(target), test::ReadFile(sheet)};
}

struct SeparationCase {
  const char* name;
  std::string input;
  int mode;
  std::string document;
  std::string sheet;
};

std::ostream& operator<<(std::ostream& out, const SeparationCase& c) {
  return out << c.name;
}

class CssSeparation : public testing::TestWithParam<SeparationCase> {};

TEST_P(CssSeparation, MovesTheRulesAndRefersToTheirFile) {
  const SeparationCase& c = GetParam();
  const Separated run = Separate(c.input, c.mode, "doc.css", std::string(500, 'z'));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.document, c.document);
  EXPECT_EQ(run.sheet, c.sheet);
}

const std::string kConditional =
    "\r\n<!--[if gte mso 10]>\r\n<style>\r\ntable\r\n\t{x:y;}\r\n</style>\r\n<![endif]-->";

INSTANTIATE_TEST_SUITE_P(
    All, CssSeparation,
    testing::Values(
        SeparationCase{"LinkAfterTheLastMeta", Page(kMetas + kTitle), 1,
                       "<html>\r\n<head>\r\n<meta name=ProgId content=Word.Document>\r\n"
                       "<meta name=Generator>" +
                           Link("doc.css") + "\r\n" + kTitle +
                           "\r\n</head>\r\n<body lang=EN>x</body>\r\n</html>\r\n",
                       kRules},
        SeparationCase{"ImportUrlInPlace", Page(kMetas + kTitle), 2,
                       Page(kMetas + kTitle, ImportUrl("doc.css")), kRules},
        SeparationCase{"ImportStringInPlace", Page(kMetas + kTitle), 3,
                       Page(kMetas + kTitle, ImportString("doc.css")), kRules},
        SeparationCase{"ModeReadFromLow16Bits", Page(kMetas), 0x70003,
                       Page(kMetas, ImportString("doc.css")), kRules},
        // Only the style start tag decides where the rules begin and the end
        // tag where the scan stops: the comment after it changes nothing.
        SeparationCase{"ConditionalCommentAfter", Page(kMetas, kStyle + kConditional), 2,
                       Page(kMetas, ImportUrl("doc.css") + kConditional), kRules},
        SeparationCase{
            "OtherShapesAreSkipped",
            Page("<style>p {x:y}</style>\r\n<style> \r\n<!--\r\nq{}\r\n-->\r\n</style>\r\n"), 3,
            Page("<style>p {x:y}</style>\r\n<style> \r\n<!--\r\nq{}\r\n-->\r\n</style>\r\n",
                 ImportString("doc.css")),
            kRules},
        SeparationCase{"LinkAfterTheHeadTagWithoutMeta", Page(kTitle), 1,
                       "<html>\r\n<head>" + Link("doc.css") + "\r\n" + kTitle +
                           "\r\n</head>\r\n<body lang=EN>x</body>\r\n</html>\r\n",
                       kRules},
        SeparationCase{"LinkInPlaceWithoutHead", "<html>\r\n" + kStyle + "\r\n<body>", 1,
                       "<html>\r\n" + Link("doc.css") + "\r\n<body>", kRules},
        // The rules go to their file even when the style element has to stay.
        SeparationCase{"NoEndTagBeforeTheHeadsLink", "<head><meta a>" + kOpenStyle + "</head>", 1,
                       "<head><meta a>" + Link("doc.css") + kOpenStyle + "</head>", kRules},
        SeparationCase{"NoEndTagBeforeTheHeadsImport", "<head>" + kOpenStyle + "</head>", 2,
                       "<head>" + kOpenStyle + "</head>", kRules},
        SeparationCase{"EmptyCommentCutsTheFile", Page("", "<style>\r\n<!--\r\n-->\r\n</style>"), 3,
                       Page("", ImportString("doc.css")), ""}),
    [](const testing::TestParamInfo<SeparationCase>& info) { return info.param.name; });

TEST(CssSeparationChoices, WithoutOfficesStyleElementNothingMoves) {
  const std::string old_sheet = "h1 {color:red}\r\n";
  const std::vector<std::string> inputs = {
      Page(kMetas, ""), Page(kMetas, "<style>\r\np {x:y}\r\n</style>"),
      Page(kMetas, "<style>\n<!--\np {x:y}\n-->\n</style>"),  // LF line ends
      "<head></head>\r\n" + kStyle, ""};
  for (const std::string& input : inputs) {
    for (int mode = 1; mode <= 3; ++mode) {
      const Separated run = Separate(input, mode, "doc.css", old_sheet);
      EXPECT_EQ(run.result, 1) << input;
      EXPECT_EQ(run.document, input) << mode;
      EXPECT_EQ(run.sheet, old_sheet) << mode;
    }
  }
}

TEST(CssSeparationChoices, OtherModesWriteNothing) {
  for (int mode : {0, 4, -1, 0x10000}) {
    const Separated run = Separate(Page(kMetas), mode);
    EXPECT_EQ(run.result, 0) << mode;
    EXPECT_FALSE(run.document) << mode;
    EXPECT_FALSE(run.sheet) << mode;
  }
}

TEST(CssSeparationChoices, ALongReferenceFits) {
  // Longer than the whole document: the output is sized for it.
  const std::string href(100000, 'h');
  const Separated run = Separate(Page(""), 2, href);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.document, Page("", ImportUrl(href)));
  const std::string bytes = "a\"b\x82\xA0";  // copied as it stands
  EXPECT_EQ(Separate(Page(""), 3, bytes).document, Page("", ImportString(bytes)));
}

TEST(CssSeparationChoices, SecondRunOnItsOwnOutput) {
  // In modes 2 and 3 the short import element is Office's shape again, so its
  // rule moves on; in mode 1 nothing is left to move.
  for (int mode = 2; mode <= 3; ++mode) {
    const Separated first = Separate(Page(kMetas), mode);
    ASSERT_TRUE(first.document);
    const Separated second = Separate(*first.document, mode, "next.css");
    EXPECT_EQ(second.sheet,
              mode == 2 ? "@import url(\"doc.css\");\r\n" : "@import \"doc.css\";\r\n");
    // The new element replaces the old one, keeping the line breaks around it.
    EXPECT_EQ(second.document, mode == 2 ? Page(kMetas, "\r\n" + ImportUrl("next.css") + "\r\n")
                                         : Page(kMetas, ImportString("next.css") + "\r\n"));
  }
  const Separated first = Separate(Page(kMetas), 1);
  ASSERT_TRUE(first.document);
  const Separated second = Separate(*first.document, 1, "doc.css", kRules);
  EXPECT_EQ(second.document, first.document);
  EXPECT_EQ(second.sheet, kRules);
}

TEST(CssSeparationFailures, UnwritableSheetKeepsTheDocument) {
  // The rules must not leave the document when their file cannot be written.
  test::TempDir dir;
  const std::string source = dir.Path("doc.htm");
  test::WriteFile(source, Page(kMetas));
  for (const std::string& sheet : {dir.Path("no/such/folder.css"), dir.path()}) {
    EXPECT_EQ(fHTMLCSSSeparation(source.c_str(), source.c_str(), sheet.c_str(), "x.css", 1, 0), 0);
    EXPECT_EQ(test::ReadFile(source), Page(kMetas));
  }
  EXPECT_EQ(fHTMLCSSSeparation(source.c_str(), source.c_str(), nullptr, "x.css", 1, 0), 0);
  EXPECT_EQ(
      fHTMLCSSSeparation(source.c_str(), source.c_str(), dir.Path("s.css").c_str(), nullptr, 1, 0),
      0);
  EXPECT_EQ(test::ReadFile(source), Page(kMetas));
  EXPECT_FALSE(test::Exists(dir.Path("s.css")));
}

TEST(CssSeparationFailures, MissingSourceOrUnwritableTarget) {
  test::TempDir dir;
  const std::string sheet = dir.Path("s.css");
  EXPECT_EQ(fHTMLCSSSeparation(dir.Path("missing.htm").c_str(), dir.Path("t.htm").c_str(),
                               sheet.c_str(), "s.css", 1, 0),
            0);
  EXPECT_FALSE(test::Exists(sheet));
  // The target cannot be opened: 0, though the rules reached their file.
  test::WriteFile(dir.Path("doc.htm"), Page(kMetas));
  EXPECT_EQ(fHTMLCSSSeparation(dir.Path("doc.htm").c_str(), dir.path().c_str(), sheet.c_str(),
                               "s.css", 1, 0),
            0);
  EXPECT_EQ(test::ReadFile(sheet), kRules);
}

TEST(CssSeparationCorpus, RulesComeFromTheDocumentAndSettle) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const Separated run = Separate(*input, 2, "doc.css", "old");
    EXPECT_EQ(run.result, 1) << path;
    ASSERT_TRUE(run.document && run.sheet) << path;
    if (*run.sheet == "old") {
      EXPECT_EQ(*run.document, *input) << path;
      continue;
    }
    EXPECT_NE(input->find(*run.sheet), std::string::npos) << path;
    EXPECT_LE(run.document->size() + run.sheet->size(), input->size() + ImportUrl("doc.css").size())
        << path;
    if (run.document->find("@import url(\"doc.css\")") == std::string::npos) continue;
    const Separated again = Separate(*run.document, 2, "next.css");
    EXPECT_EQ(again.sheet, "@import url(\"doc.css\");\r\n") << path;
  }
}

TEST(CssSeparationCli, SheetHrefAndModeOptions) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  const std::string source = dir.Path("doc.htm"), sheet = dir.Path("doc.css");
  test::WriteFile(source, Page(kMetas));
  EXPECT_EQ(test::RunCli("css-separation --sheet " + sheet + " --mode import " + source), 0);
  // Without --href the document refers to the --sheet path.
  EXPECT_EQ(test::ReadFile(source), Page(kMetas, ImportString(sheet)));
  EXPECT_EQ(test::ReadFile(sheet), kRules);

  test::WriteFile(source, Page(kMetas));
  // No --sheet: nothing written.
  EXPECT_EQ(test::RunCli("css-separation --mode link " + source), 1);
  EXPECT_EQ(test::ReadFile(source), Page(kMetas));
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"
#include "webprep.h"

namespace {

const std::string kSource = "<html><body lang=EN-US>\r\n<p>text</p>\r\n</body>\r\n</html>\r\n";

std::string HeaderFile(const std::string& divisions) {
  return "<html><head></head>\r\n<body lang=EN-US>\r\n"
         "<div style='mso-element:footnote-separator' id=fs>\r\n<p>sep</p>\r\n</div>\r\n" +
         divisions + "</body>\r\n</html>\r\n";
}

const std::string kHeader =
    "<div style='mso-element:header' id=h1>\r\n<p class=MsoHeader><img width=10 "
    "src=\"image001.gif\">Head</p>\r\n</div>";
const std::string kHeaderPrefixed =
    "<div style='mso-element:header' id=h1>\r\n<p class=MsoHeader><img width=10 "
    "src=\"doc_files/image001.gif\">Head</p>\r\n</div>";
const std::string kFooter = "<div style='mso-element:footer' id=f1>\r\n<p>Foot</p>\r\n</div>";
const std::string kBoth = HeaderFile(kHeader + "\r\n" + kFooter + "\r\n");

test::PassRun Append(const std::string& source, const std::string& header_file, const char* prefix,
                     int options) {
  test::TempDir dir;
  test::WriteFile(dir.Path("s.htm"), source);
  test::WriteFile(dir.Path("header.htm"), header_file);
  test::PassRun run;
  run.result = fHTMLApeendHeaderFooter(dir.Path("s.htm").c_str(), dir.Path("t.htm").c_str(),
                                       dir.Path("header.htm").c_str(), prefix, options, 99);
  if (auto bytes = test::ReadFile(dir.Path("t.htm"))) {
    run.output = *bytes;
    run.written = true;
  }
  return run;
}

struct AppendCase {
  const char* name;
  std::string source;
  std::string header_file;
  const char* prefix;
  int options;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const AppendCase& c) {
  return out << c.name;
}

class HeaderFooter : public testing::TestWithParam<AppendCase> {};

TEST_P(HeaderFooter, InsertsTheDivisions) {
  const AppendCase& c = GetParam();
  const test::PassRun run = Append(c.source, c.header_file, c.prefix, c.options);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected);
}

// Header divisions whose src values show the prefix rule.
std::string WithHeader(const std::string& inner) {
  return HeaderFile("<div style='mso-element:header' id=h1>" + inner + "</div>\r\n");
}
std::string Inserted(const std::string& inner) {
  return "<html><body lang=EN-US>\r\n<div style='mso-element:header' id=h1>" + inner +
         "</div>\r\n<p>text</p>\r\n</body>\r\n</html>\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    All, HeaderFooter,
    testing::Values(
        AppendCase{"NoOptionsCopies", kSource, kBoth, "doc_files/", 0, kSource},
        AppendCase{"Header", kSource, kBoth, "doc_files/", 1,
                   "<html><body lang=EN-US>\r\n" + kHeaderPrefixed +
                       "\r\n<p>text</p>\r\n</body>\r\n</html>\r\n"},
        AppendCase{"Footer", kSource, kBoth, "doc_files/", 2,
                   "<html><body lang=EN-US>\r\n<p>text</p>\r\n\r\n" + kFooter +
                       "\r\n</body>\r\n</html>\r\n"},
        AppendCase{"Both", kSource, kBoth, "", 3 | 0x100,
                   "<html><body lang=EN-US>\r\n" + kHeader + "\r\n<p>text</p>\r\n\r\n" + kFooter +
                       "\r\n</body>\r\n</html>\r\n"},
        // Only the exact bytes Word writes are looked for.
        AppendCase{
            "AttributesInAnotherOrder", kSource,
            HeaderFile("<div id=h1 style='mso-element:header'>\r\n<p>h</p>\r\n</div>\r\n"
                       "<div style='mso-element:footer' id=\"f1\">\r\n<p>f</p>\r\n</div>\r\n"),
            "", 3, kSource},
        AppendCase{"DivisionInAComment", kSource, HeaderFile("<!--\r\n" + kHeader + "\r\n-->\r\n"),
                   "", 3, kSource},
        AppendCase{"DivisionWithoutEnd", kSource,
                   HeaderFile("<div style='mso-element:header' id=h1>\r\n<p>h</p>\r\n"), "", 1,
                   kSource},
        AppendCase{"NoBodyTags", "<p>text</p>", kBoth, "", 3, "<p>text</p>"},
        // The first header is used, with the divisions nested in it.
        AppendCase{
            "NestedAndSecondHeader", kSource,
            WithHeader("<div><div>a</div></div>") + "<div style='mso-element:header' id=h1>b</div>",
            "", 1, Inserted("<div><div>a</div></div>")},
        AppendCase{"SrcInAComment", kSource,
                   WithHeader("<!--[if gte vml 1]><v:imagedata src=\"i.png\" o:title=\"\"/>"
                              "<![endif]-->"),
                   "p/", 1,
                   Inserted("<!--[if gte vml 1]><v:imagedata src=\"p/i.png\" o:title=\"\"/>"
                            "<![endif]-->")},
        // An unquoted value passes the prefix to the next quoted value of
        // the tag; the tag's end cancels it.
        AppendCase{"UnquotedSrc", kSource,
                   WithHeader("<img src=a.gif alt=\"b\"><img src='c.gif'><i title=\"d\"></i>"),
                   "p/", 1,
                   Inserted("<img src=a.gif alt=\"p/b\"><img src='c.gif'><i title=\"d\"></i>")},
        AppendCase{"OnlyWholeSrcAttributes", kSource,
                   WithHeader("<img xsrc=\"a\" src =\"b\"><img\r\nsrc=\"\">"), "p/", 1,
                   Inserted("<img xsrc=\"a\" src =\"b\"><img\r\nsrc=\"p/\">")}),
    [](const testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

TEST(HeaderFooter, FindsTheBodyTagsAtAnyOffset) {
  // The body tags are found from blocks of 64 bytes: each must be found, and
  // the ones inside comments passed over, wherever they fall.
  for (int pad = 0; pad < 140; ++pad) {
    const std::string p(pad, 'x');
    const std::string head = p + "<!-- <body> --" + p + "--><b>" + p + "</b><BODY\r\n" + p + ">";
    const std::string body = p + "<p>t</p><!--" + p + "</body>-->" + p;
    const std::string tail = "</Body>" + p;
    const test::PassRun run = Append(head + body + tail, kBoth, "", 3);
    EXPECT_EQ(run.output, head + "\r\n" + kHeader + body + "\r\n" + kFooter + "\r\n" + tail) << pad;
  }
}

TEST(HeaderFooter, MissingHeaderFileWritesNothing) {
  test::TempDir dir;
  const std::string s = dir.Path("s.htm");
  test::WriteFile(s, kSource);
  const std::string t = dir.Path("t.htm");
  for (int options : {0, 3}) {
    EXPECT_EQ(
        fHTMLApeendHeaderFooter(s.c_str(), t.c_str(), dir.Path("none.htm").c_str(), "", options, 0),
        0);
    EXPECT_FALSE(test::Exists(t));
  }
  EXPECT_EQ(fHTMLApeendHeaderFooter(s.c_str(), t.c_str(), nullptr, nullptr, 3, 0), 0);
  EXPECT_EQ(fHTMLApeendHeaderFooter(dir.Path("none.htm").c_str(), t.c_str(), s.c_str(), "", 3, 0),
            0);
  EXPECT_FALSE(test::Exists(t));
}

TEST(HeaderFooter, RewritesTheSourceInPlace) {
  test::TempDir dir;
  const std::string s = dir.Path("s.htm");
  const std::string h = dir.Path("header.htm");
  test::WriteFile(s, kSource);
  test::WriteFile(h, kBoth);
  EXPECT_EQ(fHTMLApeendHeaderFooter(s.c_str(), s.c_str(), h.c_str(), nullptr, 2, 0), 1);
  EXPECT_EQ(test::ReadFile(s), "<html><body lang=EN-US>\r\n<p>text</p>\r\n\r\n" + kFooter +
                                   "\r\n</body>\r\n</html>\r\n");
  EXPECT_EQ(test::ReadFile(h), kBoth);
}

TEST(HeaderFooter, CommandLine) {
  if (!test::CliAvailable()) GTEST_SKIP() << "no command line in this build";
  test::TempDir dir;
  test::WriteFile(dir.Path("s.htm"), kSource);
  test::WriteFile(dir.Path("header.htm"), kBoth);
  EXPECT_EQ(test::RunCli("append-header-footer --header-file " + dir.Path("header.htm") +
                         " --src-prefix doc_files/ --header " + dir.Path("s.htm") + " " +
                         dir.Path("t.htm")),
            0);
  EXPECT_EQ(test::ReadFile(dir.Path("t.htm")), "<html><body lang=EN-US>\r\n" + kHeaderPrefixed +
                                                   "\r\n<p>text</p>\r\n</body>\r\n</html>\r\n");
}

// Real documents with the header files Word wrote beside them, and every
// corpus document with a small header file: the document comes out whole,
// with the divisions right after the body start tag and before its end tag.
TEST(HeaderFooter, CorpusDocuments) {
  const std::string corpus = WEBPREP_CORPUS;
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"/Duxah__FreePCB-2/index.html", "/Duxah__FreePCB-2/index.files/header.html"},
      {"/Keksov__olsufiev.com/4W/Gurdjieff-AKI-1.htm",
       "/Keksov__olsufiev.com/4W/Gurdjieff-AKI-1_files/header.htm"},
  };
  for (const auto& [document, header] : pairs) {
    const auto source = test::ReadFile(corpus + document);
    const auto header_file = test::ReadFile(corpus + header);
    if (!source || !header_file) continue;
    const test::PassRun run = Append(*source, *header_file, "files/", 3);
    EXPECT_EQ(run.result, 1) << document;
    const std::size_t at = run.output.find("<div style='mso-element:header' id=h1>");
    const std::size_t body = source->find("<body");
    ASSERT_NE(at, std::string::npos) << document;
    EXPECT_EQ(at, source->find('>', body) + 3) << document;
    EXPECT_GT(run.output.size(), source->size()) << document;
  }
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    const test::PassRun run = Append(*input, kBoth, "doc_files/", 3);
    EXPECT_EQ(run.result, 1) << path;
    std::string output = run.output;
    for (const std::string& inserted : {"\r\n" + kHeaderPrefixed, "\r\n" + kFooter + "\r\n"}) {
      const std::size_t at = output.find(inserted);
      if (at != std::string::npos) output.erase(at, inserted.size());
    }
    EXPECT_EQ(output, *input) << path;
  }
}

}  // namespace

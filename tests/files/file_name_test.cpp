#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "files/name_starts.h"
#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "support.h"
#include "webprep.h"

// The reference scan as a walk over blocks of 64 bytes through the whole
// document: every tag, comment and value on the way, with the stops of each
// state taken from the block's masks. The pass must cut what this cuts.
namespace wp {
namespace {

struct Cut {
  std::uint32_t first;
  std::uint32_t end;
};

bool EndsFileName(std::uint8_t b) {
  return b == ' ' || b == '>' || b == '\n' || b == '\r' || b == '\t' || b == '\'' || b == '"' ||
         b == '/';
}

std::vector<Cut> BlockWalkCuts(ByteView text, const std::string& name) {
  std::vector<Cut> cuts;
  const auto name_length = static_cast<std::uint32_t>(name.size());
  const files::NameStarts starts(text, name.data(), name_length);
  bool in_tag = false;
  bool in_comment = false;
  bool in_value = false;
  bool started = false;  // the value's first byte after the '=' was seen
  int quotes = 0;
  std::uint64_t resume = 0;         // where the scan goes on after an attribute name
  std::uint64_t dashes_before = 0;  // the dashes of the block before
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t last_two = std::uint64_t{3} << 62;
  for (std::uint64_t base = 0; base < text.size; base += 64) {
    const ByteMasks64 block(text, base);
    const std::uint64_t opens = block.Equal('<');
    const std::uint64_t closes = block.Equal('>');
    // White space (or another control byte: the step looks again) before
    // "hr" or "sr" (either case); in the block's last two bytes always, as
    // the bytes after them are in the next block.
    const std::uint64_t attributes =
        block.Below(' ' + 1) &
        ((block.EqualAnyFolded('h', 's') >> 1 & block.EqualAnyFolded('r') >> 2) | last_two);
    const std::uint64_t comment_opens = opens & (block.Equal('!') >> 1 | top);
    if (!in_value && !in_comment && (attributes | comment_opens) == 0) {
      // Nothing here but tag bytes: the block ends in a tag when its last
      // '<' comes after its last '>'. No value is open, so the scan did not
      // skip into the block, and no comment ends in the next one with
      // dashes from this one.
      const std::uint64_t tags = opens | closes;
      if (tags != 0) in_tag = (opens >> (63 - std::countl_zero(tags)) & 1) != 0;
      dashes_before = 0;
      continue;
    }
    const std::uint64_t dashes = block.Equal('-');
    const std::uint64_t comment_ends = CommentCloseBits(closes, dashes, dashes_before);
    dashes_before = dashes;
    // In a comment the scan stays in its tag: with no value open, a '<' and
    // a '>' that does not end the comment change nothing.
    if (in_comment && !in_value && (attributes | comment_ends) == 0) continue;
    // The masks of a value, made when the block has one.
    std::uint64_t value_stops = 0;
    std::uint64_t spaces = 0;
    bool value_masks = false;
    std::uint64_t ahead = resume > base ? BitsFrom(resume - base) : ~std::uint64_t{0};
    for (;;) {
      std::uint64_t stops = BitsBelow(text.size - base);  // every byte of the block
      if (!in_tag) {
        stops = opens;
      } else if (!in_value || started) {
        stops = opens | (in_comment ? comment_ends : closes);
        if (in_value && !value_masks) {
          value_stops = block.EqualAny('"', '\'') | starts.Word(base / 64);
          spaces = block.Equal(' ');
          value_masks = true;
        }
        stops |= !in_value ? attributes : value_stops | (quotes == 0 ? spaces : 0);
      }
      // The attribute mask marks the block's last two bytes always, past the
      // text's end too; nothing there can be cut, so the walk stops short of it
      // rather than read past the text.
      stops &= ahead & BitsBelow(text.size - base);
      if (stops == 0) break;
      const int k = std::countr_zero(stops);
      auto i = static_cast<std::uint32_t>(base + k);
      ahead = ~std::uint64_t{1} << k;
      const std::uint8_t b = text.data[i];
      if (b == '<') {
        in_tag = true;
        in_value = false;
        if (MatchExactAt(text, i + 1, "!--")) in_comment = true;
        continue;
      }
      if (in_comment && b == '-' && MatchExactAt(text, i + 1, "->")) in_comment = false;
      if (in_comment && (comment_ends >> k & 1) != 0) in_comment = false;
      if (b == '>' && !in_comment) {
        in_tag = false;
        in_value = false;
        continue;
      }
      if (in_value) {
        if (!started && IsSpaceTabCrLf(b)) continue;
        started = true;
        if (b == '"' || b == '\'') {
          if (++quotes == 2) in_value = false;
          continue;
        }
        if (b == ' ' && quotes == 0) {
          // The space that ends an unquoted value may start the next attribute.
          in_value = false;
        } else {
          if (starts.at(i) && EndsFileName(text.at(std::uint64_t{i} + name_length)))
            cuts.push_back({i, i + name_length});
          continue;
        }
      }
      if (!IsSpaceTabCrLf(b)) continue;
      // "hr" or "sr" first: most names after white space are neither.
      const std::uint8_t next = Fold(text.at(std::uint64_t{i} + 1));
      if ((next != 'h' && next != 's') || Fold(text.at(std::uint64_t{i} + 2)) != 'r') continue;
      std::uint32_t length = 0;
      if (MatchNoCaseAt(text, i + 1, "href=")) length = 5;
      if (MatchNoCaseAt(text, i + 1, "src=")) length = 4;
      if (length == 0) continue;
      in_value = true;
      started = false;
      quotes = 0;
      resume = std::uint64_t{i} + length + 1;  // past the '='
      ahead = BitsFrom(resume - base);
    }
  }
  return cuts;
}

}  // namespace
}  // namespace wp

namespace {

// The document with each run of touching or overlapping cuts replaced once.
std::string ReplaceRuns(const std::string& text, const std::vector<wp::Cut>& cuts,
                        const std::string& replacement) {
  std::string out;
  std::uint32_t kept = 0;
  for (std::size_t k = 0; k < cuts.size();) {
    std::uint32_t end = cuts[k].end;
    std::size_t j = k + 1;
    for (; j < cuts.size() && cuts[j].first <= end; ++j) end = std::max(end, cuts[j].end);
    out += text.substr(kept, cuts[k].first - kept) + replacement;
    kept = end;
    k = j;
  }
  return out + text.substr(kept);
}

}  // namespace

namespace {

struct NameCase {
  const char* name;
  int mode;
  std::string old_name;
  std::string new_name;
  std::string input;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
  return out << c.name;
}

test::PassRun Rename(const std::string& input, const std::string& old_name,
                     const std::string& new_name, int mode) {
  return test::RunPass(
      [&](const char* s, const char* t) {
        return fChangeHTMLFileName(s, t, old_name.data(), static_cast<int>(old_name.size()),
                                   new_name.data(), static_cast<int>(new_name.size()), mode, 99);
      },
      input);
}

class ChangeFileName : public testing::TestWithParam<NameCase> {};

TEST_P(ChangeFileName, ReplacesTheNameInReferencesOnly) {
  const NameCase& c = GetParam();
  const test::PassRun run = Rename(c.input, c.old_name, c.new_name, c.mode);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.output, c.expected);
}

const std::string kOld = "image001.gif";
const std::string kNew = "pic1.gif";

INSTANTIATE_TEST_SUITE_P(
    Attributes, ChangeFileName,
    testing::Values(
        NameCase{"QuotedSrc", 0, kOld, kNew, "<img src=\"doc_files/image001.gif\">image001.gif",
                 "<img src=\"doc_files/pic1.gif\">image001.gif"},
        NameCase{"Apostrophes", 0, kOld, kNew, "<img src='image001.gif'>", "<img src='pic1.gif'>"},
        NameCase{"UnquotedBeforeSpace", 0, "page2.htm", "p.htm",
                 "<a href=page2.htm title=x>page2.htm</a>", "<a href=p.htm title=x>page2.htm</a>"},
        NameCase{"AfterAnUnquotedValue", 0, "b.htm", "c.htm", "<frame name=x src=a.htm src=b.htm>",
                 "<frame name=x src=a.htm src=c.htm>"},
        NameCase{"UnquotedBeforeTagEnd", 0, "page2.htm", "p.htm", "<a href=page2.htm>",
                 "<a href=p.htm>"},
        NameCase{"SpaceAfterTheEquals", 0, "page2.htm", "p.htm", "<a href= \r\n\"page2.htm\">",
                 "<a href= \r\n\"p.htm\">"},
        NameCase{"FragmentAndQuery", 0, "page2.htm", "p.htm",
                 "<a href=\"page2.htm#top\"><a href=\"page2.htm?x=1\">",
                 "<a href=\"page2.htm#top\"><a href=\"page2.htm?x=1\">"},
        NameCase{"FolderName", 0, "doc_files", "d", "<img src=\"doc_files/a.gif\">",
                 "<img src=\"d/a.gif\">"},
        NameCase{"EndOfALongerName", 0, "a.htm", "new.htm", "<a href=\"data.htm\">",
                 "<a href=\"datnew.htm\">"},
        NameCase{"AttributeCase", 0, kOld, kNew,
                 "<IMG\tSRC=\"image001.gif\"><a\nHrEf=\"x/image001.gif\">",
                 "<IMG\tSRC=\"pic1.gif\"><a\nHrEf=\"x/pic1.gif\">"},
        NameCase{"NameCase", 0, kOld, kNew, "<img src=\"IMAGE001.GIF\">",
                 "<img src=\"IMAGE001.GIF\">"},
        NameCase{"OtherAttributes", 0, kOld, kNew,
                 "<img alt=\"image001.gif\" o:href=\"image001.gif\" v:src=\"image001.gif\">",
                 "<img alt=\"image001.gif\" o:href=\"image001.gif\" v:src=\"image001.gif\">"},
        NameCase{"AfterTheValueEnds", 0, kOld, kNew,
                 "<img src=\"a.gif\" alt=image001.gif><img src=x title=image001.gif>",
                 "<img src=\"a.gif\" alt=image001.gif><img src=x title=image001.gif>"},
        NameCase{"InsideAComment", 0, kOld, kNew,
                 "<!--[if gte vml 1]><v:imagedata src=\"doc_files/image001.gif\" "
                 "o:title=\"\"/><![endif]-->",
                 "<!--[if gte vml 1]><v:imagedata src=\"doc_files/pic1.gif\" "
                 "o:title=\"\"/><![endif]-->"},
        NameCase{"EveryOccurrence", 0, "a.htm", "b.htm",
                 "<frame src=\"a.htm\"><a href=\"a.htm\">a.htm</a><link href=a.htm>",
                 "<frame src=\"b.htm\"><a href=\"b.htm\">a.htm</a><link href=b.htm>"},
        NameCase{"EmptyNewName", 0, kOld, "", "<img src=\"doc_files/image001.gif\">",
                 "<img src=\"doc_files/\">"},
        NameCase{"LongerNewName", 0, "a", "a-much-longer-name.htm", "<a href=\"x/a\">",
                 "<a href=\"x/a-much-longer-name.htm\">"},
        NameCase{"NameOverlappingItself", 0, "aab", "X", "<a href=\"aaab/aab\">",
                 "<a href=\"aX/X\">"},
        // Occurrences that touch or overlap make one stretch, replaced once.
        NameCase{"TouchingOccurrences", 0, "/x", "Y", "<a href=\"/x/x/\">", "<a href=\"Y/\">"},
        NameCase{"OverlappingOccurrences", 0, "a/a", "Z", "<a href=\"a/a/a/\">", "<a href=\"Z/\">"},
        NameCase{"HighBytes", 0, "\x8E\x9E.htm", "\x93\xFA.htm", "<a href=\"\x8E\x9E.htm\">",
                 "<a href=\"\x93\xFA.htm\">"},
        NameCase{"Empty", 0, kOld, kNew, "", ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Script, ChangeFileName,
    testing::Values(NameCase{"HrefValue", 1, "page3.htm", "p.htm", "x._href=\"page3.htm\";",
                             "x._href=\"p.htm\";"},
                    NameCase{"FolderBeforeTheName", 1, "page3.htm", "p.htm",
                             "a._HREF= \"f/page3.htm\"", "a._HREF= \"f/p.htm\""},
                    NameCase{"FirstStringOfAList", 1, "page3.htm", "p.htm",
                             " hreflist(\"x/page3.htm\", \"page3.htm\");",
                             " hreflist(\"x/p.htm\", \"page3.htm\");"},
                    NameCase{"NameNotAtTheEnd", 1, "page3.htm", "p.htm", "_href=\"page3.htm#a\"",
                             "_href=\"page3.htm#a\""},
                    NameCase{"ListEndsAtTheParenthesis", 1, "page3.htm", "p.htm",
                             "\nHrefList() \"page3.htm\"", "\nHrefList() \"page3.htm\""},
                    NameCase{"AttributesUnchanged", 1, "page3.htm", "p.htm",
                             "<a href=\"page3.htm\">", "<a href=\"page3.htm\">"},
                    NameCase{"ModeInTheLow16Bits", 0x10001, "page3.htm", "p.htm",
                             "<a href=\"page3.htm\">_href=\"page3.htm\"",
                             "<a href=\"page3.htm\">_href=\"p.htm\""}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(ChangeFileName, AnyNumberOfLongerNamesFits) {
  // Far more growth than a fixed room of 1000000 bytes would hold.
  const std::string longer(400, 'n');
  std::string input;
  std::string expected;
  for (int k = 0; k < 5000; ++k) {
    input += "<img src=\"a.gif\">";
    expected += "<img src=\"" + longer + "\">";
  }
  const test::PassRun run = Rename(input, "a.gif", longer, 0);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.output == expected);
}

TEST(ChangeFileName, LongNameInALongValueStaysLinear) {
  // Comparing this name afresh at every byte of the value would take minutes.
  const std::string name = std::string(30000, 'a') + "b";
  const std::string value = std::string(300000, 'a') + "b";
  const test::PassRun run = Rename("<a href=\"" + value + "\">", name, "x", 0);
  EXPECT_TRUE(run.output == "<a href=\"" + std::string(270000, 'a') + "x\">");
}

TEST(ChangeFileName, FindsEveryByteItReactsToAfterARunOfAnyLength) {
  // Runs of bytes without a rule are skipped in blocks of 64: the tag and comment
  // bytes, the white space before href= and src= and the names must be found
  // at any offset, up to the last byte.
  for (int pad = 0; pad < 140; ++pad) {
    const std::string p(pad, ' '), x(pad, 'x');
    const auto page = [&](const std::string& name) {
      return x + "a.gif<img" + p + " alt=" + x + "a.gif" + p + " src=" + p + "\"" + x + "/" + name +
             "\"" + p + " HREF='" + name + "'" + p + ">" + x + "<!--" + p + "\tSrc=" + name + " " +
             p + "-->" + p + "<a" + p + "\r\nhref=\"" + name;
    };
    EXPECT_EQ(Rename(page("a.gif") + "\"", "a.gif", "b.png", 0).output, page("b.png") + "\"")
        << pad;
  }
}

TEST(ChangeFileName, AttributeReferencesAsTheBlockWalkFindsThem) {
  // Random documents of the bytes and words the scan reacts to, long enough
  // to cross several blocks, against the walk through every byte.
  std::mt19937 random(11);
  const std::vector<std::string> pieces = {
      "<",    ">",      "<!--", "-->", "--",     "-",  "!", " ",    "\t",   "\r\n", "\"", "'",
      "=",    " href=", " SRC", "=",   " hr",    " s", "x", "/",    "a.b",  "a.b",  "a",  ".b",
      "\x01", " src=",  "<a",   "<!",  "\nHref", "rc", "-", "a.b/", "a.ba", "</"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int k = static_cast<int>(random() % 120); k > 0; --k)
      text += pieces[random() % pieces.size()];
    const std::string name = round % 3 == 0 ? "a" : "a.b";
    const std::string padded = text + std::string(2, '\0');
    const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(padded.data()),
                            static_cast<std::uint32_t>(padded.size())};
    const std::string expected = ReplaceRuns(text, wp::BlockWalkCuts(view, name), "NEW");
    ASSERT_EQ(Rename(text, name, "NEW", 0).output, expected) << "round " << round << ": " << text;
  }
}

TEST(ChangeFileName, NameStartsAreWhereTheNameCompares) {
  // Against the plain comparison at every position, on texts and names made
  // of few letters (so that matches overlap and borders matter), of every
  // length around the sixteen-byte blocks the search skips in.
  std::mt19937 random(7);
  const std::string letters = "aab/";
  for (int round = 0; round < 3000; ++round) {
    std::string name;
    for (int k = 1 + static_cast<int>(random() % 5); k > 0; --k)
      name += letters[random() % letters.size()];
    if (round % 10 == 0) name += '\0';  // a zero byte as the last is not compared
    if (round % 23 == 0)
      name.insert(name.begin() + static_cast<long>(random() % name.size()), '\0');
    std::string text;
    for (int k = static_cast<int>(random() % 80); k > 0; --k)
      text += letters[random() % letters.size()];
    text += std::string(2, '\0');
    const wp::ByteView view{reinterpret_cast<const std::uint8_t*>(text.data()),
                            static_cast<std::uint32_t>(text.size())};
    const auto length = static_cast<std::uint32_t>(name.size());
    const wp::files::NameStarts starts(view, name.data(), length);
    for (std::uint32_t i = 0; i < view.size + 2; ++i)
      ASSERT_EQ(starts.at(i), i < view.size && wp::MatchCountedAt(view, i, name.data(), length))
          << "round " << round << " at " << i;
  }
}

TEST(ChangeFileName, BadLengthsAndFailuresWriteNothing) {
  test::TempDir dir;
  const std::string s = dir.Path("s.htm");
  const std::string t = dir.Path("t.htm");
  test::WriteFile(s, "<a href=a>");
  for (auto [old_length, new_length] : {std::pair{0, 1}, {-1, 1}, {1, -1}, {0x10000, 1}}) {
    EXPECT_EQ(fChangeHTMLFileName(s.c_str(), t.c_str(), "a", old_length, "b", new_length, 0, 0), 0);
    EXPECT_FALSE(test::Exists(t));
  }
  EXPECT_EQ(fChangeHTMLFileName(dir.Path("missing").c_str(), t.c_str(), "a", 1, "b", 1, 0, 0), 0);
  EXPECT_EQ(fChangeHTMLFileName(s.c_str(), dir.path().c_str(), "a", 1, "b", 1, 0, 0), 0);
  EXPECT_FALSE(test::Exists(t));
  // Only the low 16 bits of the lengths are read.
  EXPECT_EQ(fChangeHTMLFileName(s.c_str(), t.c_str(), "a", 0x20001, "bc", 0x10001, 0, 0), 1);
  EXPECT_EQ(test::ReadFile(t), "<a href=b>");
}

TEST(ChangeFileName, CorpusDocuments) {
  for (const std::string& path : test::CorpusDocuments()) {
    const auto input = test::ReadFile(path);
    ASSERT_TRUE(input);
    for (int mode : {0, 1}) {
      // A name replaced by itself leaves every document as it was, however
      // many references hold it.
      const test::PassRun same = Rename(*input, "htm", "htm", mode);
      EXPECT_EQ(same.result, 1) << path;
      EXPECT_TRUE(same.output == *input) << path;
      const test::PassRun longer = Rename(*input, ".htm", ".html", mode);
      EXPECT_EQ(longer.result, 1) << path;
      EXPECT_GE(longer.output.size(), input->size()) << path;
    }
  }
}

}  // namespace

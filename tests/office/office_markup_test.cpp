// FindOfficeMarkup against its literal form: the two scans it was written
// as first (conditions and style-sheet rules, then tags and attributes), each
// stepping over the text byte by byte where the scan now passes over it in
// bulk. Both must drop the same bytes on random documents made of the
// pieces the rules react to, under random options.
#include "office/office_markup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"

namespace {
namespace literal {

using namespace wp;

/*** Conditional comments and style-sheet rules ***/

// The categories of the condition that starts at `from` and runs to the
// first '>'.
std::uint32_t ReadCondition(ByteView text, std::uint32_t from) {
  bool mso = false, not_mso = false, vml = false, not_vml = false;
  for (std::uint32_t j = from; j < text.size && text.at(j) != '>'; ++j) {
    if (!not_mso && MatchExactAt(text, j, "!mso")) not_mso = true;
    if (!mso && !not_mso && MatchExactAt(text, j, "mso")) mso = true;
    if (!not_vml && MatchExactAt(text, j, "!vml")) not_vml = true;
    if (!vml && !not_vml && MatchExactAt(text, j, "vml")) vml = true;
  }
  std::uint32_t categories = 0;
  if (mso) categories |= kConditionMso;
  if (vml) categories |= kConditionVml;
  if (not_mso) categories |= kConditionNotMso;
  return categories != 0 ? categories : kConditionOther;
}

void FindConditionsAndStyleRules(std::uint32_t markup, std::uint32_t deletion, ByteView text,
                                 CutList& cuts) {
  bool in_condition = false;
  bool unwrap = false;
  bool opener_done = false;
  std::uint32_t block_start = 0;
  std::uint32_t last_open = 0;  // the last '<'
  std::uint32_t style_tag = kNoPosition;
  bool style_opener = false;  // "<!--" on the line after "<style>"

  const bool conditionals = (markup & kMarkupConditionals) != 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t c = text.data[i];
    if (conditionals) {
      if (c == '<') last_open = i;
      if (!in_condition) {
        if (MatchExactAt(text, i, "<!--[")) {
          // A block is deleted whole only when every category of its
          // condition asks for it; otherwise only its two markers go.
          unwrap = (ReadCondition(text, i + 5) & ~deletion) != 0;
          block_start = i;
          in_condition = true;
          opener_done = false;
        }
      } else if (unwrap) {
        if (!opener_done) {
          if (c == '>') {
            cuts.Add(block_start, ThroughCrLf(text, i));
            opener_done = true;
          }
        } else if (MatchExactAt(text, i, "]-->")) {
          cuts.Add(last_open, ThroughCrLf(text, i + 3));  // "<![endif]-->"
          in_condition = false;
        }
      } else if (MatchExactAt(text, i, "]-->")) {
        cuts.Add(block_start, ThroughCrLf(text, i + 3));
        in_condition = false;
      }
    }

    if (markup & kMarkupStyleRules) {
      if (MatchExactAt(text, i, "<style>")) {
        style_tag = i;
        style_opener = MatchExactAt(text, i + 9, "<!--");
      } else if (style_tag != kNoPosition && MatchExactAt(text, i, "</style>")) {
        // Word writes "<style>", CR LF, "<!--", CR LF, rules, "-->", CR LF,
        // "</style>". Only that shape keeps its element and empty comment;
        // any other loses the whole element, so that neither a lone "-->"
        // shows as text nor an open comment swallows the rest.
        const bool style_closer = i >= 5 && MatchExactAt(text, i - 5, "-->");
        if (style_opener && style_closer) {
          const std::uint32_t first = style_tag + 15;
          if (first + 6 <= i) cuts.Add(first, i - 6);
        } else {
          cuts.Add(style_tag, ThroughCrLf(text, i + 7));
        }
        style_tag = kNoPosition;
      }
    }
  }
}

/*** Office tags and attributes ***/

enum class TagKind { kNone, kDownlevelCondition, kDropTag, kDropDownlevelBlock, kHtmlTag };
enum class AttributeKind { kNone, kDeclaration, kNamespaced, kLang };

bool IsSelectedPrefix(std::uint8_t letter, std::uint32_t namespaces, bool with_p) {
  switch (letter) {
    case 'o': return (namespaces & kPrefixO) != 0;
    case 'w': return (namespaces & kPrefixW) != 0;
    case 'x': return (namespaces & kPrefixX) != 0;
    case 'v': return (namespaces & kPrefixV) != 0;
    case 'p': return with_p && (namespaces & kPrefixP) != 0;
    default: return false;
  }
}

// The PowerPoint elements that go with prefix p.
bool IsPowerPointElement(ByteView text, std::uint32_t at) {
  for (const char* name : {"colorscheme", "placeholder", "slide", "shaperange", "oleclientdata"})
    if (MatchExactAt(text, at, name)) return true;
  return false;
}

bool IsOfficeEndTag(ByteView text, std::uint32_t at, std::uint32_t namespaces) {
  if ((namespaces & kPrefixP) && MatchExactAt(text, at, "p:slide")) return true;
  const std::uint8_t letter = text.at(at);
  const std::uint8_t next = text.at(std::uint64_t{at} + 1);
  return (next == ':' || next == '>') && IsSelectedPrefix(letter, namespaces, false);
}

// The second scan: one object per call, its state named as the steps name it.
class TagAndAttributeScan {
 public:
  TagAndAttributeScan(std::uint32_t markup, std::uint32_t namespaces, ByteView text, CutList& cuts)
      : markup_(markup), namespaces_(namespaces), text_(text), cuts_(cuts) {}

  void Run() {
    for (std::uint32_t i = 0; i < text_.size; ++i) {
      const std::uint8_t c = text_.data[i];
      if (c == '<') {
        TagOpens(i);
        boundary_ = kNoPosition;
        boundary_scanned_ = i + 1;
      } else {
        if (c == '>') TagCloses(i);
        OtherByte(i, c);
      }
    }
  }

 private:
  // The CR of the last CR LF pair before `i`, or kNoPosition. Found walking
  // back to where the last question stopped, so that each byte is read
  // once over the scan; asked only with growing positions.
  std::uint32_t LastLineBreakBefore(std::uint32_t i) {
    for (std::uint32_t k = i; k > line_scanned_; --k) {
      if (At(k - 1) == '\r' && At(k) == '\n') {
        last_line_break_ = k - 1;
        break;
      }
    }
    if (i > line_scanned_) line_scanned_ = i;
    return last_line_break_;
  }

  // What a walk back from `i` finds: the last space, the CR of the last
  // CR LF pair, or none when a '<' comes first. Each byte is read once over
  // the scan, as above; a '<' resets the walk.
  std::uint32_t BoundaryBefore(std::uint32_t i) {
    for (std::uint32_t k = i; k > boundary_scanned_; --k) {
      const std::uint8_t b = At(k - 1);
      if (b == ' ') {
        boundary_ = k - 1;
        break;
      }
      if (b == '\n' && k >= 2 && At(k - 2) == '\r') {
        boundary_ = k - 2;
        break;
      }
    }
    if (i > boundary_scanned_) boundary_scanned_ = i;
    return boundary_;
  }

  bool On(std::uint32_t bit) const { return (markup_ & bit) != 0; }
  bool Match(std::uint64_t at, const char* pattern) const {
    return at < text_.size && MatchExactAt(text_, static_cast<std::uint32_t>(at), pattern);
  }
  std::uint8_t At(std::uint64_t at) const { return text_.at(at); }
  void Cut(std::uint32_t first, std::uint32_t last) { cuts_.Add(first, last); }

  void TagOpens(std::uint32_t i) {
    in_tag_ = true;
    if (active_) {
      if (kind_ == TagKind::kDownlevelCondition) {
        if (opener_end_ != kNoPosition && Match(i + 1, "![endif]>")) {
          Cut(tag_start_, opener_end_);
          Cut(i, i + 9);
          kind_ = TagKind::kNone;
          active_ = false;
        }
      } else if (kind_ == TagKind::kDropDownlevelBlock) {
        if (Match(i + 1, "![endif]>")) {
          Cut(tag_start_, i + 9);
          kind_ = TagKind::kNone;
          active_ = false;
        }
      }
      return;
    }
    tag_start_ = i;
    kind_ = KindOfTag(i);
    if (Match(i + 1, "!--")) in_comment_ = true;
    if (kind_ != TagKind::kNone) active_ = true;
  }

  // The first rule that applies names what happens to the tag at `i`. The
  // rules are told apart by the byte after the '<'.
  TagKind KindOfTag(std::uint32_t i) {
    const bool namespaces = On(kMarkupNamespaces);
    const std::uint8_t second = At(std::uint64_t{i} + 1);
    switch (second) {
      case '!':
        if (On(kMarkupVmlFallback) && Match(i + 1, "![if !vml]"))
          return TagKind::kDropDownlevelBlock;
        if (Match(i + 1, "![if ")) {
          opener_end_ = kNoPosition;
          return TagKind::kDownlevelCondition;
        }
        return TagKind::kNone;
      case 'p':
        if (namespaces && (namespaces_ & kPrefixP) && At(i + 2) == ':')
          return IsPowerPointElement(text_, i + 3) ? TagKind::kDropTag : TagKind::kNone;
        return TagKind::kNone;  // p is no prefix of an element here
      case '/':
        if (namespaces)
          return IsOfficeEndTag(text_, i + 2, namespaces_) ? TagKind::kDropTag : TagKind::kNone;
        return TagKind::kNone;
      case 'm':
        if (On(kMarkupNamedMeta) && Match(i, "<meta name=")) return TagKind::kDropTag;
        return TagKind::kNone;
      case 'h':
        if (Match(i, "<html ")) {
          tag_start_ = i + 5;  // the element keeps only its name
          return TagKind::kHtmlTag;
        }
        return TagKind::kNone;
      default:
        if (namespaces && At(i + 2) == ':' && IsSelectedPrefix(second, namespaces_, false))
          return TagKind::kDropTag;
        return TagKind::kNone;
    }
  }

  void TagCloses(std::uint32_t i) {
    attribute_ = AttributeKind::kNone;
    in_tag_ = false;
    in_at_rule_ = false;
    if (kind_ == TagKind::kDropTag) {
      Cut(tag_start_, ThroughCrLf(text_, i));
    } else if (kind_ == TagKind::kHtmlTag) {
      if (tag_start_ < i) Cut(tag_start_, i - 1);
    } else {
      return;
    }
    kind_ = TagKind::kNone;
    active_ = false;
  }

  void OtherByte(std::uint32_t i, std::uint8_t c) {
    if (in_comment_) InComment(i, c);
    if (in_tag_) {
      switch (attribute_) {
        case AttributeKind::kNone: AttributeStarts(i, c); break;
        case AttributeKind::kDeclaration: InDeclaration(i, c); break;
        case AttributeKind::kNamespaced: InNamespacedAttribute(i, c); break;
        case AttributeKind::kLang: InLang(i, c); break;
      }
    }
    if (kind_ == TagKind::kDownlevelCondition && opener_end_ == kNoPosition && c == '>')
      opener_end_ = i;
  }

  // At-rules of the comment-wrapped style sheet run from the line break
  // before their '@' to their '}' and the line break after it.
  void InComment(std::uint32_t i, std::uint8_t c) {
    if (On(kMarkupAtRules)) {
      if (in_at_rule_) {
        if (c == '}') {
          Cut(at_rule_start_, ThroughCrLf(text_, i));
          in_at_rule_ = false;
        }
      } else if (c == '@') {
        const std::uint8_t b = text_.before(i);
        if (i == 0 || b == '\r' || b == '\n' || b == ' ' || b == '\t' || b == '}' || b == '-') {
          in_at_rule_ = true;
          const std::uint32_t line_break = LastLineBreakBefore(i);
          at_rule_start_ = line_break != kNoPosition ? line_break : i;
        }
      }
    }
    if (Match(i, "-->")) in_comment_ = false;
  }

  void AttributeStarts(std::uint32_t i, std::uint8_t c) {
    if (On(kMarkupMsoDeclarations) && Match(i, "mso-")) {
      attribute_ = AttributeKind::kDeclaration;
      declaration_start_ = i;
      while (declaration_start_ > 0 && At(declaration_start_ - 1) == '\t') --declaration_start_;
      declaration_attribute_ = BoundaryBefore(i);
    }
    if (On(kMarkupNamespaces)) {
      if (c == ' ' && IsSelectedPrefix(At(i + 1), namespaces_, true) && At(i + 2) == ':') {
        StartNamespaced(i);
      } else if (c == '"' && At(i + 1) == '\r' && At(i + 2) == '\n' &&
                 IsSelectedPrefix(At(i + 3), namespaces_, true) && At(i + 4) == ':') {
        StartNamespaced(i + 1);
      }
    }
    if (On(kMarkupLang)) {
      if (Match(i, " lang=")) {
        attribute_ = AttributeKind::kLang;
        lang_start_ = i + 1;
      } else if (c == '\r' && At(i + 1) == '\n' && Match(i + 2, "lang=")) {
        attribute_ = AttributeKind::kLang;
        lang_start_ = i + 2;
      }
    }
  }

  void StartNamespaced(std::uint32_t start) {
    attribute_ = AttributeKind::kNamespaced;
    attribute_start_ = start;
    quotes_ = 0;
    name_begun_ = false;
  }

  void InDeclaration(std::uint32_t i, std::uint8_t c) {
    if (c == ';' || c == '\'') {
      std::uint32_t first = declaration_start_;
      std::uint32_t last = (At(i + 1) == '\r' && At(i + 2) == '\n') ? i + 2
                           : At(i + 1) == '}'                       ? i
                                                                    : i - 1;
      // The declaration was the whole quoted value: the attribute goes with
      // it, all but its closing apostrophe.
      if (text_.before(first) == '\'' && At(std::uint64_t{last} + 1) == '\'' &&
          declaration_attribute_ != kNoPosition)
        first = declaration_attribute_;
      if (text_.before(first) == ';' && At(std::uint64_t{last} + 1) == ';') ++last;
      Cut(first, last);
      attribute_ = AttributeKind::kNone;
      return;
    }
    if (At(i + 1) != '>') return;
    // The tag ends inside the declaration: a double-quoted value that begins
    // with it goes with its attribute, up to the closing double quote.
    if (text_.before(declaration_start_) == '"' && declaration_attribute_ != kNoPosition) {
      for (std::uint32_t j = declaration_start_; j < text_.size && At(j) != '>'; ++j) {
        if (At(j) != '"') continue;
        std::uint32_t last = j;
        if (text_.before(declaration_attribute_) == ';' && At(std::uint64_t{last} + 1) == ';')
          ++last;
        Cut(declaration_attribute_, last);
        break;
      }
    }
    attribute_ = AttributeKind::kNone;
  }

  void InNamespacedAttribute(std::uint32_t i, std::uint8_t c) {
    if (c == '"') ++quotes_;
    if (quotes_ == 0) {
      if (!name_begun_) {
        if (!IsSpaceTabCrLf(c)) name_begun_ = true;
      } else if (At(i + 1) == ' ' || At(i + 1) == '>') {
        Cut(attribute_start_, i);
        attribute_ = AttributeKind::kNone;
      }
    } else if (quotes_ == 2) {
      Cut(attribute_start_, i);
      attribute_ = AttributeKind::kNone;
    }
    if (At(i + 1) == '>') attribute_ = AttributeKind::kNone;
  }

  void InLang(std::uint32_t i, std::uint8_t c) {
    const std::uint8_t next = At(i + 1);
    if (next == ' ' || next == '>') {
      Cut(lang_start_, next == ' ' ? i + 1 : i);
      attribute_ = AttributeKind::kNone;
    } else if (c == '\r' && next == '\n') {
      Cut(lang_start_, i + 1);
      attribute_ = AttributeKind::kNone;
    }
  }

  const std::uint32_t markup_;
  const std::uint32_t namespaces_;
  const ByteView text_;
  CutList& cuts_;

  TagKind kind_ = TagKind::kNone;
  bool active_ = false;
  std::uint32_t tag_start_ = 0;
  bool in_tag_ = false;
  bool in_comment_ = false;
  std::uint32_t opener_end_ = kNoPosition;
  bool in_at_rule_ = false;
  std::uint32_t at_rule_start_ = 0;
  std::uint32_t last_line_break_ = kNoPosition;  // the CR of the last CR LF
  std::uint32_t line_scanned_ = 0;               // bytes before it looked at
  AttributeKind attribute_ = AttributeKind::kNone;
  std::uint32_t declaration_start_ = 0;
  std::uint32_t declaration_attribute_ = kNoPosition;
  std::uint32_t attribute_start_ = 0;
  std::uint32_t quotes_ = 0;
  bool name_begun_ = false;
  std::uint32_t lang_start_ = 0;
  std::uint32_t boundary_ = kNoPosition;
  std::uint32_t boundary_scanned_ = 0;
};

std::uint32_t FindOfficeMarkup(std::uint32_t markup, std::uint32_t namespaces,
                               std::uint32_t deletion, wp::ByteView text, wp::CutList& cuts) {
  cuts.Clear();
  FindConditionsAndStyleRules(markup, deletion, text, cuts);
  TagAndAttributeScan(markup, namespaces, text, cuts).Run();
  return cuts.count();
}

}  // namespace literal

wp::ByteView View(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()),
          static_cast<std::uint32_t>(text.size())};
}

// Which bytes of `text` the cuts cover, as '1' (covered) and ' '.
std::string Covered(const std::string& text, const wp::CutList& cuts) {
  std::string marks(text.size(), ' ');
  for (const wp::CutRecord& cut : cuts)
    for (std::uint64_t i = cut.first; i <= cut.last && i < text.size(); ++i) marks[i] = '1';
  return marks;
}

// Pieces of Office markup and the bytes around them that the rules read.
const std::vector<std::string> kPieces = {"<",
                                          ">",
                                          "]",
                                          "-",
                                          "--",
                                          "-->",
                                          "!",
                                          "[",
                                          "@",
                                          "}",
                                          "{",
                                          ";",
                                          ";;",
                                          "'",
                                          "\"",
                                          ":",
                                          " ",
                                          "  ",
                                          "\t",
                                          "\r\n",
                                          "\r",
                                          "\n",
                                          "x",
                                          "a",
                                          "m",
                                          "s",
                                          "o",
                                          "l",
                                          "p",
                                          "v",
                                          "w",
                                          "=",
                                          "<!--",
                                          "<!--[",
                                          "<!--[if gte mso 9]>",
                                          "<!--[if !mso]>",
                                          "<!--[if gte vml 1]>",
                                          "<!--[if !vml]>",
                                          "<!--[if supportFields]>",
                                          "<!--[if !vml & mso]>",
                                          "<![endif]-->",
                                          "]-->",
                                          "<![if !vml]>",
                                          "<![if !supportLists]>",
                                          "<![if ",
                                          "<![endif]>",
                                          "![endif]>",
                                          "<style>",
                                          "</style>",
                                          "<style>\r\n<!--\r\n",
                                          "\r\n-->\r\n</style>",
                                          "@page x",
                                          " @font-face",
                                          "mso-",
                                          "mso-a:b",
                                          "mso-a:b;",
                                          "'mso-a:b'",
                                          "\"mso-a:b\"",
                                          "style='",
                                          "style=\"",
                                          " lang=",
                                          "lang=",
                                          "\r\nlang=",
                                          " lang=EN-US",
                                          " o:",
                                          " v:",
                                          " w:",
                                          " x:",
                                          " p:",
                                          " q:",
                                          "\"\r\no:",
                                          " o:title=\"\"",
                                          " v:shapes=\"a b\"",
                                          " o:gfx=abc",
                                          "<o:p>",
                                          "</o:p>",
                                          "<v:shape",
                                          "</v:shape>",
                                          "<w:Sdt>",
                                          "</x:",
                                          "<x:",
                                          "<p:slide",
                                          "</p:slide>",
                                          "<p:colorscheme",
                                          "<p:o>",
                                          "<meta name=",
                                          "<meta http-equiv=",
                                          "<html ",
                                          "<html>",
                                          "<span",
                                          "<p class=a",
                                          "<td ",
                                          "</td>",
                                          "<b>",
                                          "</b>",
                                          "</span>",
                                          "<h1>",
                                          "<head>",
                                          "<strong>",
                                          "<mete",
                                          "</s",
                                          " x:num>",
                                          " x:num",
                                          "\r\r\n",
                                          "\x82\xA0",
                                          std::string(1, '\0')};

TEST(OfficeMarkup, DropsWhatItsLiteralFormDropsOnRandomDocuments) {
  std::mt19937 random(20261230);
  for (int round = 0; round < 60000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % (round % 10 == 0 ? 200 : 30));
    for (int k = 0; k < count; ++k) text += kPieces[random() % kPieces.size()];
    text += std::string(2, '\0');
    // Mostly every markup bit, so that the rules meet one another.
    const std::uint32_t markup = random() % 4 == 0 ? random() % 0x200 : 0x1FF;
    const std::uint32_t namespaces = random() % 3 == 0 ? random() % 32 : 31;
    const std::uint32_t deletion = random() % 16;
    wp::CutList found, expected;
    const std::uint32_t n =
        wp::FindOfficeMarkup(markup, 0, namespaces, deletion, View(text), found);
    const std::uint32_t m =
        literal::FindOfficeMarkup(markup, namespaces, deletion, View(text), expected);
    ASSERT_EQ(n, m) << testing::PrintToString(text) << " " << markup << " " << namespaces << " "
                    << deletion;
    ASSERT_EQ(Covered(text, found), Covered(text, expected))
        << testing::PrintToString(text) << " " << markup << " " << namespaces << " " << deletion;
  }
}

// The scan passes over the text in windows of 64 bytes: the same pieces at
// every offset from a window's edge and from the end of the text.
TEST(OfficeMarkup, DropsWhatItsLiteralFormDropsAcrossWindowEdges) {
  const std::vector<std::string> tags = {
      "<span lang=EN-US style='mso-a:b;color:red'>x</span>",
      "<img v:shapes=\"a\"\r\no:title=\"\" src=x>",
      "<!--[if gte vml 1]><v:shape>y</v:shape><![endif]-->",
      "<![if !vml]><img src=a><![endif]>",
      "<style>\r\n<!--\r\n @page x\r\n\t{mso-a:b;}\r\np {c:d}\r\n-->\r\n</style>\r\n",
      "<p class=a\r\nlang=x style=\"mso-x:y\">",
      // A tag longer than a window, and tags that only open and close.
      "<p style='" + std::string(70, 'x') + "' lang=EN-US o:x=1 x:num><b>y</b></p>",
      "<td class=xl1 x:num>1</td><td x:str=\"a b\">c</td><o:p></o:p>",
  };
  for (const std::string& tag : tags) {
    for (std::size_t pad = 0; pad < 140; ++pad) {
      for (const std::string& after : {std::string(), std::string(70, 'z')}) {
        const std::string text = std::string(pad, ' ') + tag + after + std::string(2, '\0');
        wp::CutList found, expected;
        wp::FindOfficeMarkup(0x1FF, 0, 31, 0, View(text), found);
        literal::FindOfficeMarkup(0x1FF, 31, 0, View(text), expected);
        ASSERT_EQ(Covered(text, found), Covered(text, expected)) << testing::PrintToString(text);
      }
    }
  }
}

// A condition is read in blocks of 64 bytes: its names at every distance
// from the block edges, in conditions longer than a block and in one that
// the text ends before its '>'.
TEST(OfficeMarkup, ReadsConditionsAsItsLiteralFormAtEveryLength) {
  for (const char* name : {"mso", "!mso", "vml", "!vml", "!mso & vml", "!vml | mso", "msx"}) {
    for (std::size_t pad = 0; pad < 140; ++pad) {
      for (const char* rest : {"]>x<![endif]-->", "]>x<![endif]--> o:x=y>mso", ""}) {
        const std::string text =
            "<!--[if" + std::string(pad, ' ') + " " + name + rest + std::string(2, '\0');
        for (std::uint32_t deletion = 0; deletion < 16; ++deletion) {
          wp::CutList found, expected;
          wp::FindOfficeMarkup(0x1FF, 0, 31, deletion, View(text), found);
          literal::FindOfficeMarkup(0x1FF, 31, deletion, View(text), expected);
          ASSERT_EQ(Covered(text, found), Covered(text, expected))
              << testing::PrintToString(text) << " " << deletion;
        }
      }
    }
  }
}

}  // namespace

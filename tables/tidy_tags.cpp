// Tidies the litter that removing attributes and style properties leaves:
// spaces before '>' and doubled spaces in tags, empty style attributes, stray
// semicolons and trailing white space in style values, lines broken inside
// data cell tags, doubled semicolons in style-sheet rules and blank lines.
//
// One removal can make another possible (an empty style attribute leaves two
// spaces behind), so the text is swept again until a sweep removes nothing.
// Every test in a sweep looks at the text as it stood when the sweep began.
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "tables/compact_valign.h"
#include "webprep.h"

namespace wp {
namespace {

class TidySweep {
 public:
  TidySweep(ByteView text, Buffer& marks) : text_(text), marks_(marks) {}

  // Marks this sweep's removals; true when it found any.
  bool Run() {
    for (std::uint32_t p = 0; p < text_.size; ++p) {
      Byte(p);
      // Only blank bytes (and, inside a rule, semicolons) may stand between a
      // remembered line break or semicolon and the one that removes it.
      const std::uint8_t b = text_.at(p);
      if (!IsSpaceTabCrLf(b) && !(in_rule_ && b == ';')) remembered_ = kNothing;
    }
    return changed_;
  }

 private:
  enum Remembered { kNothing, kLineBreak, kSemicolon };

  void Drop(std::uint32_t p) {
    marks_[p] = kDrop;
    changed_ = true;
  }
  void DropRange(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t i = first; i <= last; ++i) marks_[i] = kDrop;
    if (first <= last) changed_ = true;
  }

  void Byte(std::uint32_t p) {
    const std::uint8_t b = text_.at(p);
    if (b == '<' && !in_comment_) {
      in_tag_ = true;
      if (MatchNoCaseAt(text_, p, "<!--")) {
        in_comment_ = true;
        CommentByte(p);
        return;
      }
      in_apostrophes_ = in_double_quotes_ = in_style_attribute_ = false;
      TagByte(p);
      return;
    }
    if (b == '>' && in_tag_) {
      if (!in_comment_) {
        if (text_.before(p) == ' ') Drop(p - 1);
        in_tag_ = in_cell_tag_ = false;
        LineStep(p);
      } else if (p >= 2 && MatchNoCaseAt(text_, p - 2, "-->")) {
        in_comment_ = in_tag_ = in_cell_tag_ = in_rule_ = false;
        LineStep(p);
      } else {
        CommentByte(p);
      }
      return;
    }
    if (in_comment_) {
      CommentByte(p);
    } else if (in_tag_) {
      TagByte(p);
    } else {
      LineStep(p);
    }
  }

  void TagByte(std::uint32_t p) {
    const std::uint8_t b = text_.at(p);
    const std::uint8_t before = text_.before(p);
    if (in_style_attribute_) {
      if (b == '"') {
        in_double_quotes_ = !in_double_quotes_;
      } else if (b == '\'') {
        if (in_apostrophes_) {
          // The closing apostrophe: no separator or blank may stand before it.
          if (before == ';' || IsSpaceTabCrLf(before)) Drop(p - 1);
          in_style_attribute_ = false;
        }
        in_apostrophes_ = !in_apostrophes_;
      } else if (b == ';') {
        if (before == '\'') Drop(p);
        if (before == ';') Drop(p - 1);
      }
    } else if (MatchAttributeAt(text_, p, "style")) {
      in_style_attribute_ = true;
      in_apostrophes_ = in_double_quotes_ = false;
      if (MatchNoCaseAt(text_, p, "style=''")) DropRange(p, p + 7);
    } else {
      if (b == '"') {
        in_double_quotes_ = !in_double_quotes_;
      } else if (b == '\'') {
        in_apostrophes_ = !in_apostrophes_;
      } else if (b == ' ' && before == ' ' && p >= 2 && !in_apostrophes_ && !in_double_quotes_) {
        Drop(p - 1);
      }
    }

    // Data cell tags: Word breaks long ones after a colon or a blank; join the
    // lines and drop the indentation of the next one.
    if (!in_cell_tag_) {
      if (MatchTagNameAt(text_, p, "<td")) {
        in_cell_tag_ = true;
        joining_ = false;
      }
    } else if (joining_) {
      if (IsSpaceTabCrLf(b)) {
        Drop(p);
      } else {
        joining_ = false;
      }
    } else if (b == '\n' && before == '\r' && p >= 2) {
      const std::uint8_t two_before = text_.at(p - 2);
      if (two_before == ':' || IsSpaceTabCrLf(two_before)) {
        Drop(p - 1);
        Drop(p);
        joining_ = true;
      }
    }

    if (!in_style_block_) {
      if (MatchTagNameAt(text_, p, "<style")) in_style_block_ = true;
    } else if (MatchTagNameAt(text_, p, "</style")) {
      in_style_block_ = false;
    }
    LineStep(p);
  }

  // Bytes inside a comment matter only for the rules of a style block, which
  // Word writes inside one.
  void CommentByte(std::uint32_t p) {
    if (!in_style_block_) return;
    const std::uint8_t b = text_.at(p);
    if (!in_rule_) {
      if (b == '{') in_rule_ = true;
      return;
    }
    if (b == '}') {
      in_rule_ = false;
    } else if (b == ';') {
      if (remembered_ == kSemicolon) {
        DropRange(remembered_at_, p - 1);
        remembered_ = kNothing;
      } else if (remembered_ == kNothing) {
        remembered_ = kSemicolon;
        remembered_at_ = p;
      }
    }
  }

  // Blank lines: a CR LF after a remembered CR LF (with only blanks between)
  // drops everything from the remembered CR to this CR.
  void LineStep(std::uint32_t p) {
    if (p < 2 || text_.at(p) != '\n' || text_.at(p - 1) != '\r') return;
    if (remembered_ == kLineBreak) {
      DropRange(remembered_at_, p - 2);
      remembered_ = kNothing;
    } else {
      remembered_ = kLineBreak;
      remembered_at_ = p - 1;
    }
  }

  ByteView text_;
  Buffer& marks_;
  bool in_tag_ = false;
  bool in_comment_ = false;
  bool in_style_attribute_ = false;
  bool in_apostrophes_ = false;
  bool in_double_quotes_ = false;
  bool in_cell_tag_ = false;
  bool joining_ = false;
  bool in_style_block_ = false;
  bool in_rule_ = false;
  Remembered remembered_ = kNothing;
  std::uint32_t remembered_at_ = 0;
  bool changed_ = false;
};

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLTagPutInOrder(const char* source, const char* target,
                                                           int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    if (!marks) return 0;
    std::uint32_t length = doc.n;  // the current text, zero tail included
    for (;;) {
      wp::FillMarks(marks, length);
      const bool changed = wp::TidySweep({doc.data(), length}, marks).Run();
      // Only keep and drop marks occur, so the text never grows; no mark can
      // fall on the zero tail.
      wp::Output out(std::uint64_t{length} + 2);
      const std::uint32_t kept = wp::CompactMarkedValign(marks.data(), doc.data(), out, length);
      if (!out.ok() || kept < 2) return 0;
      if (!changed) return wp::WriteTarget(target, out.data(), kept - 2) ? 1 : 0;
      wp::CopyBytes(kept, doc.data(), out.data());
      length = kept;
    }
  });
}

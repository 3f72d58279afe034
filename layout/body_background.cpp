// Sets, replaces or removes the background colour of the body start tag.
//
// The colour goes into a "background-color" declaration of the body's style
// attribute: in place of an existing declaration, after the last declaration
// of an existing style value, or in a new style attribute. On request the
// "gotlnormalclr" value that Word keeps in a comment before the body gets the
// same colour. The colour text is written byte for byte.
#include <cstring>

#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "layout/target_pieces.h"
#include "webprep.h"

namespace wp {
namespace {

// What the scan up to the end of the body start tag found; 0 is not found.
struct BodyMarks {
  std::uint32_t body_end = 0;     // the '>' of the body start tag
  std::uint32_t style_close = 0;  // the closing apostrophe of its style value
  std::uint32_t name_before = 0;  // the byte before "background-color"
  bool has_name = false;
  std::uint32_t declaration_end = 0;  // the first apostrophe or ';' after the name
  std::uint32_t comment_open = 0;     // the double quotes of the gotlnormalclr value
  std::uint32_t comment_close = 0;
};

BodyMarks FindBodyMarks(ByteView text, bool comment_colour) {
  BodyMarks marks;
  bool in_tag = false;
  bool in_comment = false;
  bool body = false;
  bool style = false;
  int style_quotes = 0;
  bool comment_found = false;  // the gotlnormalclr name and its '="'
  for (std::uint32_t p = 0; p < text.size; ++p) {
    const std::uint8_t c = text.at(p);
    if (c == '<' && !in_comment) {
      in_tag = true;
      if (marks.body_end == 0 && !body && MatchTagNameAt(text, p, "<body")) body = true;
      if (MatchNoCaseAt(text, p, "<!--")) in_comment = true;
      continue;
    }
    if (c == '>' && in_tag) {
      if (!in_comment) {
        in_tag = false;
        style = false;
        if (body) {
          marks.body_end = p;
          break;
        }
        continue;
      }
      if (p >= 2 && MatchNoCaseAt(text, p - 2, "-->")) {
        in_tag = false;
        in_comment = false;
        continue;
      }
      // any other '>' is an ordinary byte of the comment
    }
    if (in_comment) {
      if (!comment_colour) continue;
      if (!comment_found) {
        if (MatchNoCaseAt(text, p, "gotlnormalclr") && text.at(std::uint64_t{p} + 13) == '=' &&
            text.at(std::uint64_t{p} + 14) == '"') {
          comment_found = true;
          marks.comment_open = p + 14;
          p += 14;  // the bytes of the name, '=' and the opening quote
        }
      } else if (marks.comment_close == 0 && c == '"') {
        marks.comment_close = p;
      }
      continue;
    }
    if (!in_tag) continue;
    if (!style) {
      if (MatchAttributeAt(text, p, "style")) style = true;
      continue;
    }
    if (!body) continue;
    if (!marks.has_name) {
      if (MatchPropertyAt(text, p, "background-color")) {
        marks.has_name = true;
        marks.name_before = p - 1;
      }
    } else if (marks.declaration_end == 0 && (c == '\'' || c == ';')) {
      marks.declaration_end = p;
    }
    if (c == '\'' && ++style_quotes == 2) marks.style_close = p;
  }
  if (!comment_found || marks.comment_close == 0) marks.comment_open = marks.comment_close = 0;
  return marks;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeBodyBackgroundColor(
    const char* source, const char* target, const char* colour, int removal, int comment_colour) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    const bool write_comment = (comment_colour & 0xFFFF) == 1;
    const wp::BodyMarks marks = wp::FindBodyMarks(text, write_comment);

    const std::size_t colour_length =
        (removal & 0xFFFF) == 0 && colour != nullptr ? std::strlen(colour) : 0;
    if (marks.body_end == 0) return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;

    // The place of the change: the declaration, or the end of the style value,
    // or (no style attribute) the end of the start tag.
    std::uint32_t end = marks.declaration_end;
    std::uint32_t start = marks.name_before;
    enum { kDeclaration, kStyleValue, kNewAttribute } place = kDeclaration;
    if (end == 0) {
      place = marks.style_close != 0 ? kStyleValue : kNewAttribute;
      end = place == kStyleValue ? marks.style_close : marks.body_end;
      start = end - 1;
    }

    // The colour is written at most twice, with 26 bytes of markup around it.
    const std::uint64_t room = std::uint64_t{doc.n} + 26 + 2 * std::uint64_t{colour_length};
    if (room > 0xFFFFFFFFu) return 0;
    // The target is written in pieces: the document's stretches around the
    // change and the new text between them. The zero tail is left out.
    const std::uint8_t* bytes = text.data;
    const std::size_t tail = doc.n - 2 - end;
    wp::Piece pieces[9];
    std::size_t count = 0;
    auto add = [&](const void* data, std::size_t size) { pieces[count++] = {data, size}; };
    auto add_text = [&](const char* s) { add(s, std::strlen(s)); };
    if (colour_length == 0) {
      add(bytes, start + 1);
      add(bytes + end, tail);
    } else {
      std::uint32_t from = 0;
      if (write_comment && marks.comment_close != 0 && marks.comment_close < start) {
        add(bytes, marks.comment_open + 1);
        add(colour, colour_length);
        from = marks.comment_close;
      }
      add(bytes + from, start + 1 - from);
      if (place == kNewAttribute) add_text(" style='");
      if (place == kStyleValue) add_text(";");
      add_text("background-color:");
      add(colour, colour_length);
      if (place == kNewAttribute) add_text("'");
      add(bytes + end, tail);
    }
    return wp::WriteTargetPieces(target, {pieces, count}) ? 1 : 0;
  });
}

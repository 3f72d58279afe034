// Moves the style sheet of a document into a file of its own.
//
// Office writes its style sheet as a style element of the head whose rules
// are wrapped in a comment on the next line:
//
//   "<style>" CR LF "<!--" CR LF  rules  "-->" CR LF "</style>"
//
// The rules go to the style-sheet file, and the document refers to that file
// instead: by a link element after the last meta tag (mode 1), or by a short
// style element holding an import rule in place of the old one (modes 2 and
// 3).
#include <cstring>
#include <string>
#include <vector>

#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "platform/platform.h"
#include "webprep.h"

namespace wp {
namespace {

enum Mode : int { kLink = 1, kImportUrl = 2, kImportString = 3 };

// What the head scan found; all indexes into the document, 0 until found.
struct StyleSheetPlace {
  bool chosen = false;            // a style element of Office's shape was found
  std::uint32_t style_first = 0;  // '<' of its start tag
  std::uint32_t style_last = 0;   // '>' of its end tag
  std::uint32_t sheet_first = 0;  // first byte of the rules
  std::uint32_t sheet_last = 0;   // last byte before the "-->" that closes them
  std::uint32_t meta_end = 0;     // '>' of the last meta tag
  bool has_meta = false;
  std::uint32_t head_end = 0;  // '>' of the head start tag
  bool has_head = false;

  // The style element goes only when its end tag came before the head's.
  bool Removes() const { return chosen && style_first <= style_last; }
};

StyleSheetPlace ScanHead(ByteView text) {
  StyleSheetPlace place;
  bool in_tag = false, in_comment = false, style_found = false, meta_open = false;
  bool head_open = false, end_tag_seen = false, stop = false;

  for (std::uint32_t i = 0; i < text.size && !stop; ++i) {
    const std::uint8_t c = text.at(i);
    if (c == '<' && !in_comment) {
      in_tag = true;
      if (!style_found && MatchTagNameAt(text, i, "<style")) {
        style_found = true;
        place.style_first = i;
      }
      if (MatchNoCaseAt(text, i, "<!--")) in_comment = true;
      if (MatchTagNameAt(text, i, "<meta")) meta_open = true;
      if (!place.has_head && MatchTagNameAt(text, i, "<head")) head_open = true;
    } else if (c == '>' && in_tag && !in_comment) {
      if (meta_open) {
        place.meta_end = i;
        place.has_meta = true;
        meta_open = false;
      }
      if (head_open) {
        place.head_end = i;
        place.has_head = true;
        head_open = false;
      }
      if (end_tag_seen) {
        place.style_last = i;
        stop = true;
      }
      in_tag = false;
      if (style_found && !place.chosen) {
        // This '>' closes the style start tag. Only a comment on the next line
        // makes it Office's style sheet; otherwise a later one is tried.
        if (MatchExactAt(text, i + 1, "\r\n<!--")) {
          place.chosen = true;
          place.sheet_first = i + 9;  // past the line break, "<!--" and its line break
        } else {
          style_found = false;
        }
      }
      continue;
    } else if (c == '>' && in_comment && i >= 2 && MatchNoCaseAt(text, i - 2, "-->")) {
      in_comment = false;
      in_tag = false;
      if (place.chosen) place.sheet_last = i - 3;
      continue;
    }
    if (!in_tag) continue;
    if (MatchTagNameAt(text, i, "</head")) stop = true;
    if (place.chosen && MatchTagNameAt(text, i, "</style")) end_tag_seen = true;
  }
  return place;
}

// The rewritten document as a list of pieces: stretches of the source text
// and the text the pass inserts. Written straight to the target, so the
// document is never copied into a second buffer.
class Pieces {
 public:
  void Bytes(const std::uint8_t* p, std::size_t count) {
    if (count > 0) pieces_.push_back({p, 0, count});
  }
  void Text(const char* s) {
    const std::size_t count = std::strlen(s);
    if (count == 0) return;
    pieces_.push_back({nullptr, inserted_.size(), count});
    inserted_.append(s, count);
  }
  // Opens or creates the target, writes every piece in order and cuts the
  // file to their length; false when any step fails.
  bool Write(const char* path) const {
    platform::File file;
    if (!file.Open(path, platform::File::Mode::kOpenAlways)) return false;
    std::uint64_t total = 0;
    for (const Piece& piece : pieces_) {
      const void* bytes = piece.source != nullptr ? static_cast<const void*>(piece.source)
                                                  : inserted_.data() + piece.offset;
      if (!file.WriteAll(bytes, piece.count)) return false;
      total += piece.count;
    }
    return file.Truncate(total);
  }

 private:
  struct Piece {
    const std::uint8_t* source;  // null: the bytes are in inserted_ at `offset`
    std::size_t offset;
    std::size_t count;
  };
  std::vector<Piece> pieces_;
  std::string inserted_;
};

void AppendLink(Pieces& out, const char* reference) {
  out.Text("\r\n<link rel=\"stylesheet\" type=\"text/css\" href=\"");
  out.Text(reference);
  out.Text("\" />\r\n");
}

void AppendImport(Pieces& out, int mode, const char* reference) {
  if (mode == kImportUrl) {
    out.Text("\r\n<style type=\"text/css\">\r\n<!--\r\n@import url(\"");
    out.Text(reference);
    out.Text("\");\r\n-->\r\n</style>\r\n");
  } else {
    out.Text("<style type=\"text/css\">\r\n<!--\r\n@import \"");
    out.Text(reference);
    out.Text("\";\r\n-->\r\n</style>\r\n");
  }
}

// Appends the bytes first to end - 1 of the text that lie outside the style
// element being removed.
void AppendOutside(ByteView text, std::uint32_t first, std::uint32_t end,
                   const StyleSheetPlace& place, Pieces& out) {
  const std::uint32_t before = end < place.style_first ? end : place.style_first;
  if (first < before) out.Bytes(text.data + first, before - first);
  const std::uint32_t after = place.style_last + 1 > first ? place.style_last + 1 : first;
  if (after < end) out.Bytes(text.data + after, end - after);
}

// The document with the style element replaced (or the link added), without
// the zero tail.
void Rebuild(ByteView text, const StyleSheetPlace& place, int mode, const char* reference,
             Pieces& out) {
  const std::uint32_t size = text.size - 2;
  if (mode == kLink) {
    // After the last meta tag; without one after the head start tag; without
    // that where the style element stood.
    const std::uint32_t at = place.has_meta   ? place.meta_end + 1
                             : place.has_head ? place.head_end + 1
                                              : place.style_first;
    if (place.Removes()) {
      // The link may fall inside the removed element; it goes in all the same.
      const std::uint32_t split = at < size ? at : size;
      AppendOutside(text, 0, split, place, out);
      AppendLink(out, reference);
      AppendOutside(text, split, size, place, out);
    } else {
      out.Bytes(text.data, at);
      AppendLink(out, reference);
      out.Bytes(text.data + at, size - at);
    }
    return;
  }
  if (!place.Removes()) {
    out.Bytes(text.data, size);
    return;
  }
  out.Bytes(text.data, place.style_first);
  AppendImport(out, mode, reference);
  out.Bytes(text.data + place.style_last + 1, size - place.style_last - 1);
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLCSSSeparation(const char* source, const char* target,
                                                           const char* style_sheet,
                                                           const char* reference, int mode, int) {
  return wp::GuardPass([&] {
    const int chosen_mode = static_cast<std::int16_t>(mode & 0xFFFF);
    if (chosen_mode < wp::kLink || chosen_mode > wp::kImportString || reference == nullptr)
      return 0;
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    const wp::StyleSheetPlace place = wp::ScanHead(text);

    // Without Office's style element there is nothing to move: the document
    // is written back as it was and the style-sheet file is left alone.
    if (!place.chosen) return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;

    wp::Pieces out;
    wp::Rebuild(text, place, chosen_mode, reference, out);

    // The rules must reach their file before the document loses them.
    // An empty sheet (its comment closed at once, or never) cuts the file to 0.
    const bool has_rules = place.sheet_first <= place.sheet_last;
    const std::uint32_t sheet_length = has_rules ? place.sheet_last - place.sheet_first + 1 : 0;
    const std::uint8_t* rules = has_rules ? doc.data() + place.sheet_first : doc.data();
    if (!wp::WriteTarget(style_sheet, rules, sheet_length)) return 0;
    return out.Write(target) ? 1 : 0;
  });
}

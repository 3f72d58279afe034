// Wraps the content of a Word page's body in an aligned division and a
// borderless one-cell table of a given width, for a fixed page layout.
//
// The body tags are found by their exact lower-case bytes: "<body" followed
// by '>' or a space, and "</body>". Only the first of each counts, and the
// start tag ends at the first '>' after it.
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

struct BodyTags {
  std::uint32_t start_end = kNotFound;  // the '>' of the body start tag
  std::uint32_t end = kNotFound;        // the '<' of the body end tag
};

// The next '<' after the one at p: the byte after it when that is one, so a
// run of them does not cost a search each.
std::uint32_t NextOpen(ByteView text, std::uint32_t p) {
  return text.at(std::uint64_t{p} + 1) == '<' ? p + 1 : FindByte(text, p + 1, '<');
}

BodyTags FindBodyTags(ByteView text) {
  BodyTags body;
  bool start_found = false;
  for (std::uint32_t p = FindByte(text, 0, '<'); p < text.size; p = NextOpen(text, p)) {
    const std::uint8_t next = text.at(std::uint64_t{p} + 1);
    if (!start_found && next == 'b' && MatchExactAt(text, p, "<body") &&
        (text.at(std::uint64_t{p} + 5) == '>' || text.at(std::uint64_t{p} + 5) == ' ')) {
      start_found = true;
      const std::uint32_t close = FindByte(text, p + 1, '>');
      if (close < text.size) body.start_end = close;
    }
    if (body.end == kNotFound && next == '/' && MatchExactAt(text, p, "</body>")) body.end = p;
    if (start_found && body.end != kNotFound) break;
  }
  return body;
}

// Appends bytes from..to-1 of the document.
void CopySpan(const std::uint8_t* data, std::uint32_t from, std::uint32_t to, Output& out) {
  if (to > from) out.Bytes(data + from, to - from);
}

const char* DivisionTag(std::uint32_t alignment) {
  switch (alignment) {
    case 2: return "<div align=left>";
    case 4: return "<div align=right>";
    case 8: return "<div align=center>";
    default: return "<div>";
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fWordHtmlAddDivAndTable(const char* source,
                                                                const char* target, int flags,
                                                                int width) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::BodyTags body = wp::FindBodyTags(doc.view());

    const auto layout = static_cast<std::uint16_t>(flags);
    const bool percent = (layout & 48) == 16;
    char width_text[16];
    std::snprintf(width_text, sizeof width_text, "%d", static_cast<std::int16_t>(width));

    std::string opening = "\r\n";
    opening += wp::DivisionTag(layout & 15);
    opening += "\r\n\r\n<table border=0 width=\"";
    opening += width_text;
    if (percent) opening += '%';
    opening += "\"><tr><td>\r\n";
    const char* closing = "\r\n</td></tr></table>\r\n</div>\r\n";

    wp::Output out(std::uint64_t{doc.n} + opening.size() + std::strlen(closing));
    // The opening goes after the start tag's '>', the closing before the end
    // tag's '<'; where both stand at one place the opening comes first.
    const std::uint32_t open_at =
        body.start_end == wp::kNotFound ? wp::kNotFound : body.start_end + 1;
    const std::uint32_t close_at = body.end;
    std::uint32_t from = 0;
    auto insert = [&](std::uint32_t at, const char* text) {
      if (at == wp::kNotFound) return;
      wp::CopySpan(doc.data(), from, at, out);
      out.Text(text);
      from = at;
    };
    if (open_at <= close_at) {
      insert(open_at, opening.c_str());
      insert(close_at, closing);
    } else {
      insert(close_at, closing);
      insert(open_at, opening.c_str());
    }
    wp::CopySpan(doc.data(), from, doc.n, out);
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

// Wraps the content of a Word page's body in an aligned division and a
// borderless one-cell table of a given width, for a fixed page layout.
//
// The body tags are found by their exact lower-case bytes: "<body" followed
// by '>' or a space, and "</body>". Only the first of each counts, and the
// start tag ends at the first '>' after it.
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

struct BodyTags {
  std::uint32_t start_end = kNotFound;  // the '>' of the body start tag
  std::uint32_t end = kNotFound;        // the '<' of the body end tag
};

BodyTags FindBodyTags(ByteView text) {
  BodyTags body;
  bool start_found = false;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    const std::uint8_t b = text.at(p);
    if (b == '>' && start_found && body.start_end == kNotFound) body.start_end = p;
    if (!start_found && b == '<' && text.at(p + 1) == 'b' && text.at(p + 2) == 'o' &&
        text.at(p + 3) == 'd' && text.at(p + 4) == 'y' &&
        (text.at(p + 5) == '>' || text.at(p + 5) == ' ')) {
      start_found = true;
    }
    if (body.end == kNotFound && b == '<' && text.at(p + 1) == '/' && text.at(p + 2) == 'b' &&
        text.at(p + 3) == 'o' && text.at(p + 4) == 'd' && text.at(p + 5) == 'y' &&
        text.at(p + 6) == '>') {
      body.end = p;
    }
  }
  return body;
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
    for (std::uint32_t i = 0; i < doc.n; ++i) {
      if (i == body.end) out.Text(closing);
      out.Byte(doc.data()[i]);
      if (i == body.start_end) out.Text(opening.c_str());
    }
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

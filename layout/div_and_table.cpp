// Wraps the content of a Word page's body in an aligned division and a
// borderless one-cell table of a given width, for a fixed page layout.
//
// The body tags are found by their exact lower-case bytes: "<body" followed
// by '>' or a space, and "</body>". Only the first of each counts, and the
// start tag ends at the first '>' after it.
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "layout/target_pieces.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

struct BodyTags {
  std::uint32_t start_end = kNotFound;  // the '>' of the body start tag
  std::uint32_t end = kNotFound;        // the '<' of the body end tag
};

// The first position at or after `p` where the three bytes of `prefix`
// stand, or text.size.
std::uint32_t FindPrefix(ByteView text, std::uint32_t p, const char* prefix) {
  const auto a = static_cast<std::uint8_t>(prefix[0]);
  const auto b = static_cast<std::uint8_t>(prefix[1]);
  const auto c = static_cast<std::uint8_t>(prefix[2]);
  const std::uint8_t* data = text.data;
  const std::uint32_t size = text.size;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
  // Sixteen positions a round while their bytes and the two after them lie
  // inside the view.
  while (p < size && size - p >= 18) {
    const auto load = [&](std::uint32_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    };
    const __m128i hit = _mm_and_si128(
        _mm_cmpeq_epi8(load(p), va),
        _mm_and_si128(_mm_cmpeq_epi8(load(p + 1), vb), _mm_cmpeq_epi8(load(p + 2), vc)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return p + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    p += 16;
  }
#endif
  for (; p < size; ++p)
    if (data[p] == a && text.at(std::uint64_t{p} + 1) == b && text.at(std::uint64_t{p} + 2) == c)
      return p;
  return size;
}

// The first start tag and the first end tag, each wherever it stands.
BodyTags FindBodyTags(ByteView text) {
  BodyTags body;
  for (std::uint32_t p = FindPrefix(text, 0, "<bo"); p < text.size;
       p = FindPrefix(text, p + 1, "<bo")) {
    const std::uint8_t after = text.at(std::uint64_t{p} + 5);
    if (MatchExactAt(text, p, "<body") && (after == '>' || after == ' ')) {
      const std::uint32_t close = FindByte(text, p + 1, '>');
      if (close < text.size) body.start_end = close;
      break;
    }
  }
  for (std::uint32_t p = FindPrefix(text, 0, "</b"); p < text.size;
       p = FindPrefix(text, p + 1, "</b")) {
    if (MatchExactAt(text, p, "</body>")) {
      body.end = p;
      break;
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

    // The opening goes after the start tag's '>', the closing before the end
    // tag's '<'; where both stand at one place the opening comes first. The
    // target is written in pieces: the document's stretches and the two texts
    // between them. The zero tail is left out.
    const std::uint32_t open_at =
        body.start_end == wp::kNotFound ? wp::kNotFound : body.start_end + 1;
    const std::uint32_t close_at = body.end;
    const std::uint8_t* bytes = doc.data();
    const std::uint32_t length = doc.n - 2;
    wp::Piece pieces[5];
    std::size_t count = 0;
    std::uint32_t from = 0;
    auto insert = [&](std::uint32_t at, const char* text) {
      if (at == wp::kNotFound) return;
      if (at > from) pieces[count++] = {bytes + from, at - from};
      pieces[count++] = {text, std::strlen(text)};
      from = at;
    };
    if (open_at <= close_at) {
      insert(open_at, opening.c_str());
      insert(close_at, closing);
    } else {
      insert(close_at, closing);
      insert(open_at, opening.c_str());
    }
    if (length > from) pieces[count++] = {bytes + from, length - from};
    return wp::WriteTargetPieces(target, {pieces, count}) ? 1 : 0;
  });
}

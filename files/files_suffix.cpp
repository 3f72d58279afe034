// Removes the folder suffix ".files" from quoted values, so that a reference
// such as images.files/pic.gif becomes images/pic.gif. No file on disk is
// touched.
//
// Only quoted values inside tags and comments are looked at (the vector
// markup Word writes inside conditional comments included); the text of the
// page and unquoted values stay. The comparison is exact: ".FILES" stays.
#include <cstdint>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// Takes every ".files" inside a quoted value out of the n bytes of `bytes`,
// in place, and returns the number of bytes left (the zero tail, which no
// suffix reaches, included). The kept bytes move down only when a suffix is
// found; the scan itself never looks behind its position, so it reads only
// bytes that have not moved.
std::uint32_t RemoveFilesSuffixes(std::uint8_t* bytes, std::uint32_t n) {
  const ByteView text{bytes, n};
  bool in_tag = false;
  bool in_comment = false;
  const ByteSet tag_starts{'<'};
  const ByteSet in_tag_stops{'<', '>', '-', '"', '\'', '.'};
  int quotes = 0;             // a double quote or apostrophe opens a value, the next closes it
  std::uint32_t kept = 0;     // bytes[0, kept) is the output so far
  std::uint32_t pending = 0;  // bytes[pending, i) are kept and not yet moved down
  for (std::uint32_t i = 0; i < n; ++i) {
    // Outside a tag (and so outside any comment) only a '<' matters; inside
    // one, the tag and comment bytes, the quotes and the suffix's '.'.
    i = in_tag ? in_tag_stops.Next(bytes, i, n) : tag_starts.Next(bytes, i, n);
    if (i == n) break;
    const std::uint8_t b = bytes[i];
    if (b == '<') {
      in_tag = true;
      if (MatchExactAt(text, i + 1, "!--")) {
        in_comment = true;
        quotes = 0;
      }
    } else if (b == '>' && !in_comment) {
      in_tag = false;
      quotes = 0;
    } else if (b == '-' && in_comment && MatchExactAt(text, i + 1, "->")) {
      in_comment = false;
      in_tag = false;
      quotes = 0;
    } else if (in_tag) {
      if (b == '"' || b == '\'') {
        if (++quotes == 2) quotes = 0;
      } else if (quotes == 1 && MatchExactAt(text, i, ".files")) {
        CopyBytes(i - pending, bytes + kept, bytes + pending);
        kept += i - pending;
        pending = i + 6;
        i += 5;  // no quote or tag byte inside ".files"
      }
    }
  }
  CopyBytes(n - pending, bytes + kept, bytes + pending);
  return kept + (n - pending);
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHtmlfiles(const char* source, const char* target,
                                                         int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const std::uint32_t length = wp::RemoveFilesSuffixes(doc.data(), doc.n);
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

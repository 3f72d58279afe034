// Joins start tags that Office broke over several lines.
//
// Inside a tag, a CR LF pair and the white space after it become one space,
// or nothing when the pair follows a ':' (a declaration broken after its
// colon). Text, comments and lone CR or LF line ends are left alone.
#include <bit>
#include <cstdint>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "office/tag_stops.h"
#include "webprep.h"

namespace wp {
namespace {

// Folds the line breaks of the tags of the n bytes of `bytes` in place;
// returns the length left, zero tail included.
//
// Folding turns a pair's CR into one space (or drops it after a ':') and
// drops its LF and the white space that follows. A later pair inside the same
// run is folded again and so gives its own space; its CR never follows a
// ':'. Each fold drops at least the LF, and the kept bytes move down only at
// a fold, so every write lands before the run being read: the bytes the scan
// reads (the fold's CR and the byte before it, the run, what comes after)
// have not moved.
//
// The walk stops at each CR inside a tag.
std::uint32_t FoldTagLineBreaks(std::uint8_t* bytes, std::uint32_t n) {
  const ByteView text{bytes, n};
  std::uint32_t out = 0;      // bytes[0, out) is the output so far
  std::uint32_t pending = 0;  // bytes[pending, i) are kept and not yet moved down
  office::WalkTagStops(text, '<', '\r', [&](std::uint32_t i) -> std::uint64_t {
    if (bytes[i + 1] != '\n') return i + 1;  // a lone CR
    const bool after_colon = i > 0 && bytes[i - 1] == ':';
    CopyBytes(i - pending, bytes + out, bytes + pending);
    out += i - pending;
    if (!after_colon) bytes[out++] = ' ';
    for (i += 2; i < n && IsSpaceTabCrLf(bytes[i]); ++i)
      if (bytes[i] == '\r' && text.at(std::uint64_t{i} + 1) == '\n') bytes[out++] = ' ';
    pending = i;
    return i;
  });
  CopyBytes(n - pending, bytes + out, bytes + pending);
  return out + (n - pending);
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLCutTagInCrLf(const char* source, const char* target,
                                                          int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const std::uint32_t length = wp::FoldTagLineBreaks(doc.data(), doc.n);
    // `length` counts the zero tail, which is never folded.
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

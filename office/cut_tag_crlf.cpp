// Joins start tags that Office broke over several lines.
//
// Inside a tag, a CR LF pair and the white space after it become one space,
// or nothing when the pair follows a ':' (a declaration broken after its
// colon). Text, comments and lone CR or LF line ends are left alone.
#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// Copies the text to `out` with the line breaks of its tags folded; returns
// the length written, zero tail included.
//
// Folding marks a pair's CR as one space (or drops it after a ':') and drops
// its LF and the white space that follows. A later pair inside the same run
// is folded again and so gives its own space; its CR never follows a ':'. The
// output is built directly in one forward copy.
std::uint32_t FoldTagLineBreaks(ByteView text, std::uint8_t* out) {
  // Only these bytes can change anything, and the bytes between them are
  // copied in bulk: outside tags a '<'; in a tag '<', '>' and CR; in a
  // comment its '>'.
  const ByteSet outside{'<'};
  const ByteSet in_tag{'<', '>', '\r'};
  const ByteSet in_comment{'>'};
  TagScan scan;
  std::uint32_t length = 0;
  std::uint32_t i = 0;
  while (i < text.size) {
    if (scan.in_comment) {
      i = in_comment.CopyToNext(text.data, i, text.size, out, length);
    } else if (scan.in_tag) {
      i = in_tag.CopyToNext(text.data, i, text.size, out, length);
    } else {
      i = outside.CopyToNext(text.data, i, text.size, out, length);
    }
    if (i >= text.size) break;
    const std::uint8_t b = text.data[i];
    if (b == '<' || b == '>') scan.Step(text, i);
    if (b != '\r' || text.at(i + 1) != '\n' || !scan.InsideTag()) {
      out[length++] = b;
      ++i;
      continue;
    }
    if (text.before(i) != ':') out[length++] = ' ';
    for (i += 2; i < text.size && IsSpaceTabCrLf(text.data[i]); ++i)
      if (text.data[i] == '\r' && text.at(i + 1) == '\n') out[length++] = ' ';
  }
  return length;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLCutTagInCrLf(const char* source, const char* target,
                                                          int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer out(doc.n);
    if (!out) return 0;
    const std::uint32_t length = wp::FoldTagLineBreaks(doc.view(), out.data());
    // `length` counts the zero tail, which is never folded.
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

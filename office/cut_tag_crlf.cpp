// Joins start tags that Office broke over several lines.
//
// Inside a tag, a CR LF pair and the white space after it become one space,
// or nothing when the pair follows a ':' (a declaration broken after its
// colon). Text, comments and lone CR or LF line ends are left alone.
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint8_t kSpace = '2';  // this pass's mark: write one space

void MarkTagLineBreaks(ByteView text, Buffer& marks) {
  TagScan scan;
  std::uint32_t marked_to = 0;  // the white space before this index is marked already
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t b = text.at(i);
    if (b == '<' || b == '>') {
      scan.Step(text, i);
      continue;
    }
    if (!scan.InsideTag() || b != '\r' || text.at(i + 1) != '\n') continue;
    // Every pair folds, so a later pair in the same white-space run overwrites
    // the '1' an earlier pair gave it. The run is marked once, which keeps a
    // long run of blank lines linear.
    const bool after_colon = text.before(i) == ':';
    marks[i] = after_colon ? kDrop : kSpace;
    marks[i + 1] = kDrop;
    std::uint32_t j = i + 2 > marked_to ? i + 2 : marked_to;
    for (; j < text.size && IsSpaceTabCrLf(text.at(j)); ++j) marks[j] = kDrop;
    marked_to = j;
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLCutTagInCrLf(const char* source, const char* target,
                                                          int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    wp::Buffer out(doc.n);
    if (!marks || !out) return 0;
    wp::FillMarks(marks, doc.n);
    wp::MarkTagLineBreaks(doc.view(), marks);
    std::uint32_t length = 0;
    for (std::uint32_t i = 0; i < doc.n; ++i) {
      if (marks[i] == wp::kKeep) {
        out[length++] = doc.data()[i];
      } else if (marks[i] == wp::kSpace) {
        out[length++] = ' ';
      }
    }
    // `length` counts the zero tail, which no mark can drop.
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

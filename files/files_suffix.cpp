// Removes the folder suffix ".files" from quoted values, so that a reference
// such as images.files/pic.gif becomes images/pic.gif. No file on disk is
// touched.
//
// Only quoted values inside tags and comments are looked at (the vector
// markup Word writes inside conditional comments included); the text of the
// page and unquoted values stay. The comparison is exact: ".FILES" stays.
#include <cstdint>

#include "frame/buffer.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

void FindFilesSuffixes(ByteView text, CutList& cuts) {
  bool in_tag = false;
  bool in_comment = false;
  int quotes = 0;  // a double quote or apostrophe opens a value, the next closes it
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t b = text.at(i);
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
        cuts.Add(i, i + 5);
        i += 5;  // no quote or tag byte inside ".files"
      }
    }
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHtmlfiles(const char* source, const char* target,
                                                         int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer out(std::uint64_t{doc.n} + 2);
    wp::Buffer marks(doc.n);
    if (!out || !marks) return 0;
    wp::CutList cuts;
    wp::FindFilesSuffixes(doc.view(), cuts);
    wp::FillMarks(marks, doc.n);
    wp::MarkCutRanges(cuts, marks);
    const std::uint32_t length = wp::CompactMarked(marks.data(), doc.data(), out.data(), doc.n);
    // `length` counts the copied zero tail, which no cut reaches.
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

// Removes the empty rows at the end of a document's last table.
#include "frame/cut_list.h"
#include "frame/cut_union.h"
#include "frame/pass_frame.h"
#include "tables/empty_rows.h"
#include "webprep.h"

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHTMLSpaceRow(const char* source, const char* target,
                                                            int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    wp::Buffer out(std::uint64_t{doc.n} + 2);
    if (!marks || !out) return 0;
    wp::CutList cuts;
    wp::FindTrailingEmptyRows(doc.view(), cuts);
    wp::FillMarks(marks, doc.n);
    wp::MarkCutUnion(cuts, marks, doc.n);  // a row holding a table nests the cuts of its rows
    // Rows end before the zero tail, which is kept whatever a range says.
    marks[doc.n - 2] = wp::kKeep;
    marks[doc.n - 1] = wp::kKeep;
    const std::uint32_t length = wp::CompactMarked(marks.data(), doc.data(), out.data(), doc.n);
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

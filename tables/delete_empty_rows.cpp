// Removes the empty rows at the end of a document's last table.
#include "frame/cut_list.h"
#include "frame/pass_frame.h"
#include "tables/drop_ranges.h"
#include "tables/empty_rows.h"
#include "webprep.h"

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHTMLSpaceRow(const char* source, const char* target,
                                                            int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::CutList cuts;
    wp::FindTrailingEmptyRows(doc.view(), cuts);
    // A row holding a table nests the cuts of its rows. Rows end before the
    // zero tail, which is kept whatever a range says.
    const std::uint32_t kept = wp::DropCutBytes(cuts, doc.data(), doc.n - 2);
    return wp::WriteTarget(target, doc.data(), kept) ? 1 : 0;
  });
}

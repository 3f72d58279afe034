// Tidies the text that removing attributes and style properties leaves
// behind, sweeping it again until a sweep removes nothing (see tidy_sweep.h).
#include "frame/cut_list.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "tables/compact_valign.h"
#include "tables/tidy_sweep.h"
#include "webprep.h"

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLTagPutInOrder(const char* source, const char* target,
                                                           int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    if (!marks) return 0;
    wp::FillMarks(marks, doc.n);
    // All sweeps mark the same buffer, so one compaction gives their result.
    wp::MarkTidyRemovals(doc.view(), marks);
    // Only keep and drop marks occur, so the text never grows; no mark can
    // fall on the zero tail.
    wp::Output out(std::uint64_t{doc.n} + 2);
    const std::uint32_t kept = wp::CompactMarkedValign(marks.data(), doc.data(), out, doc.n);
    if (!out.ok() || kept < 2) return 0;
    return wp::WriteTarget(target, out.data(), kept - 2) ? 1 : 0;
  });
}

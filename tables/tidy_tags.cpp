// Tidies the text that removing attributes and style properties leaves
// behind, sweeping it again until a sweep removes nothing (see tidy_sweep.h).
#include "frame/pass_frame.h"
#include "tables/tidy_sweep.h"
#include "webprep.h"

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLTagPutInOrder(const char* source, const char* target,
                                                           int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    // No rule removes a byte of the zero tail, so the kept text ends with it.
    const wp::TidyKept kept = wp::RemoveTidyLitter(doc.data(), doc.n);
    if (kept.count < 2) return 0;
    return wp::WriteTarget(target, doc.data() + kept.first, kept.count - 2) ? 1 : 0;
  });
}

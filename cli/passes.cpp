// One entry per export. A new pass adds its entry to its subsystem's section.
#include "cli/passes.h"

#include "linkprep.h"
#include "webprep.h"

namespace cli {
namespace {

const char* Source(const Args& a) {
  return a.positional[0].c_str();
}
const char* Target(const Args& a) {
  return a.positional[1].c_str();
}

constexpr const char* kSourceTarget = "SOURCE [TARGET]";

}  // namespace

const std::vector<Pass>& Passes() {
  static const std::vector<Pass> passes = {
      // ---- Office markup clean-up ----
      {"cut-tag-crlf",
       "fHTMLCutTagInCrLf",
       "join start tags that Office broke over several lines",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLCutTagInCrLf(Source(a), Target(a), 0, 0); }},

      // ---- Style sheets ----

      // ---- Tables ----
      {"delete-space-col",
       "fDeleteHTMLSpaceCol",
       "remove the empty columns on the right of a grid and recompute the table width",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fDeleteHTMLSpaceCol(Source(a), Target(a), 0, 0); }},
      {"table-tag-cut-down",
       "fTABLETagCodeCutDown",
       "move shared cell valigns to rows and drop repeated cell heights, widths and paddings",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fTABLETagCodeCutDown(Source(a), Target(a), 0, 0); }},
      {"tag-put-in-order",
       "fHTMLTagPutInOrder",
       "tidy spaces, empty styles, stray semicolons and blank lines until nothing changes",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLTagPutInOrder(Source(a), Target(a), 0, 0); }},
      {"excel-html-change",
       "fExcelHtmlChange",
       "set the alignment of the first division of a page saved from Excel",
       kSourceTarget,
       1,
       2,
       {{"alignment",
         Kind::kChoice,
         "the new align value (two low bits count)",
         nullptr,
         0,
         {{"keep", 0}, {"left", 1}, {"right", 2}, {"center", 3}},
         "keep"}},
       [](const Args& a) { return fExcelHtmlChange(Source(a), Target(a), a.Int("alignment"), 0); }},

      // ---- Layout and inline styles ----

      // ---- Images and text boxes ----

      // ---- Page structure ----

      // ---- Files and references ----

      // ---- Link fix-up (linkprep) ----
      {"href-fragments",
       "fChangeHTMLHrefString",
       "turn %23 back into '#' inside href values",
       kSourceTarget,
       1,
       2,
       {{"options",
         Kind::kNumber,
         "option bits; bit 0 converts (clear: copy unchanged)",
         nullptr,
         0,
         {},
         "1"}},
       [](const Args& a) {
         return fChangeHTMLHrefString(Source(a), Target(a), a.Int("options"), 0);
       }},
  };
  return passes;
}

}  // namespace cli

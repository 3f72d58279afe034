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
      {"delete-no-use-class",
       "fDeleteHTMLNoUseClass",
       "remove Excel's line-start class rules that no tag after the head uses",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fDeleteHTMLNoUseClass(Source(a), Target(a), 0, 0); }},
      {"gd-change-em",
       "fHTMLGdChangeEm",
       "relabel the grid unit gd as em in margin declarations",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLGdChangeEm(Source(a), Target(a), 0, 0, 0); }},
      {"css-separation",
       "fHTMLCSSSeparation",
       "move the style sheet into a file of its own and refer to it",
       kSourceTarget,
       1,
       2,
       {{"sheet", Kind::kPath, "the style-sheet file to write (required)"},
        {"href", Kind::kText,
         "the address the document gives the style sheet (default: the --sheet path)"},
        {"mode",
         Kind::kChoice,
         "how the document refers to it",
         nullptr,
         0,
         {{"link", 1}, {"import-url", 2}, {"import", 3}},
         "link"}},
       [](const Args& a) {
         const char* href = a.TextLength("href") > 0 ? a.Text("href") : a.Text("sheet");
         return fHTMLCSSSeparation(Source(a), Target(a), a.Text("sheet"), href, a.Int("mode"), 0);
       }},

      // ---- Tables ----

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

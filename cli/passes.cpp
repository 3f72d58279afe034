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
      {"unknown-class-delete-css",
       "fHTMLUnkownClassDeleteCSS",
       "remove chosen at-rules and unused rules or selectors",
       kSourceTarget,
       1,
       2,
       {{"options",
         Kind::kNumber,
         "option bits (0x1 0x2 0x4 0x8, the flags below)",
         nullptr,
         0,
         {},
         "0"},
        {"other-at-rules", Kind::kFlag, "remove unrecognised at-rules (0x1)", "options", 0x1},
        {"font-face", Kind::kFlag, "remove @font-face rules (0x2)", "options", 0x2},
        {"page", Kind::kFlag, "remove @page rules (0x4)", "options", 0x4},
        {"unused", Kind::kFlag, "remove rules and selectors no tag of the body uses (0x8)",
         "options", 0x8}},
       [](const Args& a) {
         return fHTMLUnkownClassDeleteCSS(Source(a), Target(a), a.Int("options"), 0);
       }},
      {"change-class-name",
       "fHTMLChangeClassName",
       "give style-sheet classes short serial names",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLChangeClassName(Source(a), Target(a), 0, 0); }},
      {"delete-style-property",
       "fHTMLDeleteStylePropaty",
       "remove one property from the style sheet and style attributes",
       kSourceTarget,
       1,
       2,
       {{"property", Kind::kText, "the property name, in lower case (e.g. font-size)"}},
       [](const Args& a) {
         return fHTMLDeleteStylePropaty(Source(a), Target(a), a.Text("property"));
       }},
      {"style-property-one-adjust",
       "fHTMLChangeStylePropatyOneAdjust",
       "merge four side declarations into one shorthand",
       kSourceTarget,
       1,
       2,
       {{"property", Kind::kText, "the base property name, in lower case (margin, padding, ...)"}},
       [](const Args& a) {
         return fHTMLChangeStylePropatyOneAdjust(Source(a), Target(a), a.Text("property"), 0);
       }},
      {"gd-change-pt",
       "fHTMLGdChangePt",
       "turn gd margins into lengths from the font size",
       kSourceTarget,
       1,
       2,
       {{"mode",
         Kind::kChoice,
         "unit for point sizes; pixels also relabels pt margins",
         nullptr,
         0,
         {{"points", 0}, {"pixels", 1}},
         "points"}},
       [](const Args& a) { return fHTMLGdChangePt(Source(a), Target(a), 0, 0, a.Int("mode")); }},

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

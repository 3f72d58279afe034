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

      // ---- Layout and inline styles ----
      {"change-margin-left",
       "fHTMLChangeMarginLeft",
       "shift margin-left and left values by amounts per unit and normalise their numbers",
       kSourceTarget,
       1,
       2,
       {{"pt", Kind::kText, "amount added to values in pt (decimal text)", nullptr, 0, {}, "0"},
        {"mm", Kind::kText, "amount added to values in mm (decimal text)", nullptr, 0, {}, "0"},
        {"px", Kind::kText, "amount added to values in px (decimal text)", nullptr, 0, {}, "0"},
        {"adjust-all", Kind::kFlag, "shift every value, not only the negative ones", "adjust", 1},
        {"tables-only", Kind::kFlag, "only the style attributes of table tags", "tables", 1}},
       [](const Args& a) {
         return fHTMLChangeMarginLeft(Source(a), Target(a), a.Text("pt"), a.Text("mm"),
                                      a.Text("px"), 0, a.Int("adjust"), a.Int("tables"));
       }},
      {"span-style-move-and-cut",
       "fHTMLSpanTagStyleMoveAndCut",
       "move the style of a lone span onto its element or its image and remove the span",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLSpanTagStyleMoveAndCut(Source(a), Target(a), 0, 0); }},
      {"move-style-add-div",
       "fHTMLMoveStylePropatyAddDiv",
       "wrap runs of paragraphs with the same style in a styled division",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLMoveStylePropatyAddDiv(Source(a), Target(a), 0, 0); }},
      {"p-style-change-div",
       "fHTMLPStyleChangeDiv",
       "move the style of paragraphs with an image and a span onto an inner division",
       kSourceTarget,
       1,
       2,
       {{"left", Kind::kFloat, "left offset of the images, in pixels", nullptr, 0, {}, "0"},
        {"top", Kind::kFloat, "top offset of the images, in pixels", nullptr, 0, {}, "0"}},
       [](const Args& a) {
         return fHTMLPStyleChangeDiv(Source(a), Target(a), a.Float("left"), a.Float("top"), 0);
       }},
      {"change-body-background-color",
       "fHTMLChangeBodyBackgroundColor",
       "set, replace or remove the background colour of the body",
       kSourceTarget,
       1,
       2,
       {{"color",
         Kind::kText,
         "the colour, written as it stands (empty: remove)",
         nullptr,
         0,
         {},
         ""},
        {"remove", Kind::kFlag, "remove the declaration", "removal", 1},
        {"comment-color", Kind::kFlag, "also set Word's gotlnormalclr comment value", "comment",
         1}},
       [](const Args& a) {
         return fHTMLChangeBodyBackgroundColor(Source(a), Target(a), a.Text("color"),
                                               a.Int("removal"), a.Int("comment"));
       }},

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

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

      // ---- Images and text boxes ----

      // ---- Page structure ----
      {"split",
       "fHTMLPageBreakSeparation",
       "split a Word document into numbered files BASE(N).EXT at its page breaks",
       "SOURCE BASE",
       2,
       2,
       {{"ext", Kind::kText, "extension of the files, without the dot", nullptr, 0, {}, "htm"},
        {"pages-per-file", Kind::kNumber, "pages in each file", nullptr, 0, {}, "1"},
        {"break-mode",
         Kind::kChoice,
         "the elements that carry a break: next and previous leave them out and count them "
         "with the page after or before, keep writes them at the end of the page before",
         nullptr,
         0,
         {{"next", 0}, {"previous", 1}, {"keep", 2}},
         "next"}},
       [](const Args& a) {
         return fHTMLPageBreakSeparation(Source(a), a.positional[1].c_str(), a.Text("ext"),
                                         a.TextLength("ext"), a.Int("pages-per-file"),
                                         a.Int("break-mode"));
       },
       Success::kPositive},
      {"append-header-footer",
       "fHTMLApeendHeaderFooter",
       "copy the header and footer divisions of Word's header file into the document",
       kSourceTarget,
       1,
       2,
       {{"header-file", Kind::kPath, "the header file (header.htm beside the document)"},
        {"src-prefix", Kind::kText, "put before every quoted src value of the copied divisions"},
        {"options", Kind::kNumber, "option bits; 1 header, 2 footer", nullptr, 0, {}, "3"},
        {"header", Kind::kFlag, "insert the header division", "options", 1},
        {"footer", Kind::kFlag, "insert the footer division", "options", 2}},
       [](const Args& a) {
         return fHTMLApeendHeaderFooter(Source(a), Target(a), a.Text("header-file"),
                                        a.Text("src-prefix"), a.Int("options"), 0);
       }},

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

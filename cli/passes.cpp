// One entry per export. A new pass adds its entry to its subsystem's section.
#include "cli/passes.h"

#include <cstdio>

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
      {"delete-office-tag",
       "fDeleteOfficeTag",
       "strip the markup that only Office reads",
       kSourceTarget,
       1,
       2,
       {{"markup", Kind::kNumber, "markup option bits (raw; the flags below set them)"},
        {"at-rules", Kind::kFlag, "remove at-rules inside comments (0x001)", "markup", 0x001},
        {"lang", Kind::kFlag, "remove lang attributes (0x002)", "markup", 0x002},
        {"empty-inline", Kind::kFlag, "remove the tags of empty inline elements (0x004)", "markup",
         0x004},
        {"vml-fallback", Kind::kFlag, "remove <![if !vml]> blocks with their content (0x008)",
         "markup", 0x008},
        {"named-meta", Kind::kFlag, "remove <meta name=...> elements (0x010)", "markup", 0x010},
        {"style-rules", Kind::kFlag, "remove the rules of the style sheet (0x020)", "markup",
         0x020},
        {"conditional-comments", Kind::kFlag,
         "unwrap or remove conditional comments (0x040; see --delete-conditions)", "markup", 0x040},
        {"mso-declarations", Kind::kFlag, "remove mso- declarations (0x080)", "markup", 0x080},
        {"namespace-markup", Kind::kFlag,
         "remove elements and attributes of the --namespaces (0x100)", "markup", 0x100},
        {"extra", Kind::kNumber, "extra option bits (raw; the flags below set them)"},
        {"empty-style-spans", Kind::kFlag, "unwrap spans whose only attribute is style='' (0x1)",
         "extra", 0x1},
        {"trailing-rows", Kind::kFlag,
         "first remove the empty rows at the end of the last table (0x2)", "extra", 0x2},
        {"namespaces",
         Kind::kSet,
         "Office prefixes acted on with --namespace-markup (names or a number)",
         nullptr,
         0,
         {{"o", 0x01}, {"w", 0x02}, {"x", 0x04}, {"v", 0x08}, {"p", 0x10}}},
        {"delete-conditions",
         Kind::kSet,
         "conditions whose blocks go whole; others are unwrapped (names or a number)",
         nullptr,
         0,
         {{"mso", 0x1}, {"vml", 0x2}, {"not-mso", 0x4}, {"other", 0x8}}}},
       [](const Args& a) {
         return fDeleteOfficeTag(Source(a), Target(a), a.Int("markup"), a.Int("extra"),
                                 a.Int("namespaces"), a.Int("delete-conditions"));
       }},

      {"detect",
       "fCheckOfficeApp",
       "print which Office application wrote a document (word, excel, powerpoint or none)",
       "FILE",
       1,
       1,
       {},
       [](const Args& a) {
         const int app = fCheckOfficeApp(Source(a));
         static const char* const kNames[] = {"none", "word", "excel", "powerpoint"};
         std::printf("%s\n", app >= 0 && app <= 3 ? kNames[app] : "none");
         return app;
       },
       Success::kAny},

      {"cut-tag-crlf",
       "fHTMLCutTagInCrLf",
       "join start tags that Office broke over several lines",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLCutTagInCrLf(Source(a), Target(a), 0, 0); }},

      {"change-code-large-string",
       "fHTMLChangeCodeLargeString",
       "replace character references in text by Shift_JIS characters or ASCII",
       kSourceTarget,
       1,
       2,
       {{"options", Kind::kNumber, "reference option bits (raw; --references sets them)"},
        {"references",
         Kind::kSet,
         "references to replace; nbsp-runs thins runs of three or more &nbsp;",
         "options",
         0,
         {{"nbsp", 0x01},
          {"quot", 0x02},
          {"amp", 0x04},
          {"apos", 0x08},
          {"lt", 0x10},
          {"gt", 0x20},
          {"copy", 0x40},
          {"reg", 0x80},
          {"nbsp-runs", 0x100}}}},
       [](const Args& a) {
         return fHTMLChangeCodeLargeString(Source(a), Target(a), a.Int("options"), 0);
       }},

      // ---- Style sheets ----

      // ---- Tables ----
      {"delete-space-row",
       "fDeleteHTMLSpaceRow",
       "remove the empty rows at the end of the last table",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fDeleteHTMLSpaceRow(Source(a), Target(a), 0, 0); }},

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

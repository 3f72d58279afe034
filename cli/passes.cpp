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
      {"delete-space-row",
       "fDeleteHTMLSpaceRow",
       "remove the empty rows at the end of the last table",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fDeleteHTMLSpaceRow(Source(a), Target(a), 0, 0); }},

      // ---- Layout and inline styles ----
      {"word-layout-grid",
       "fWordHtmlChange",
       "remove Word's layout-grid-mode declarations or set them all to one value",
       kSourceTarget,
       1,
       2,
       {{"mode",
         Kind::kChoice,
         "line, char, both or none sets every declaration to that value; remove drops them",
         nullptr,
         0,
         {{"line", 2}, {"char", 3}, {"both", 4}, {"none", 5}, {"remove", 0}},
         "remove"}},
       [](const Args& a) { return fWordHtmlChange(Source(a), Target(a), a.Int("mode"), 0); }},
      {"word-add-div-and-table",
       "fWordHtmlAddDivAndTable",
       "wrap the body's content in an aligned division and a one-cell table",
       kSourceTarget,
       1,
       2,
       {{"flags",
         Kind::kNumber,
         "layout flags: bits 0-3 alignment, 0x10 percentage width",
         nullptr,
         0,
         {},
         "0"},
        {"align",
         Kind::kChoice,
         "alignment of the division (replaces bits 0-3 of --flags)",
         nullptr,
         0,
         {{"none", 0}, {"left", 2}, {"right", 4}, {"center", 8}}},
        {"percent", Kind::kFlag, "the width is a percentage", "flags", 0x10},
        {"width", Kind::kNumber, "table width (16-bit)", nullptr, 0, {}, "600"}},
       [](const Args& a) {
         std::uint32_t flags = a.Word("flags");
         if (a.words.count("align")) flags = (flags & ~0xFu) | a.Word("align");
         return fWordHtmlAddDivAndTable(Source(a), Target(a), static_cast<int>(flags),
                                        a.Int("width"));
       }},
      {"word-change-margin",
       "fWordHtmlChangeMargin",
       "replace negative margin-top and margin-left values by 0",
       kSourceTarget,
       1,
       2,
       {{"flags",
         Kind::kNumber,
         "margin bits: 0x1 margin-top, 0x2 margin-left",
         nullptr,
         0,
         {},
         "3"},
        {"top", Kind::kFlag, "handle margin-top", "flags", 0x1},
        {"left", Kind::kFlag, "handle margin-left", "flags", 0x2}},
       [](const Args& a) {
         return fWordHtmlChangeMargin(Source(a), Target(a), a.Int("flags"), 0);
       }},
      {"check-text-indent-margin-left",
       "fHTMLCheckTextIndentMarginLeft",
       "remove cancelling margin-left and text-indent pairs from paragraphs",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLCheckTextIndentMarginLeft(Source(a), Target(a), 0, 0); }},
      {"check-second-left",
       "fHTMLCheckAndChange",
       "turn the second left declaration of a style attribute into margin-left",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fHTMLCheckAndChange(Source(a), Target(a), 0, 0); }},

      // ---- Images and text boxes ----
      {"frame-size-adjust",
       "fIMGFrameSizeAdjust",
       "give each vector shape the pixel size of its fallback image",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fIMGFrameSizeAdjust(Source(a), Target(a), 0, 0); }},
      {"tag-fence-table",
       "fIMGTagFenceTabelTag",
       "put every image into a one-cell table of its own",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fIMGTagFenceTabelTag(Source(a), Target(a), 0, 0); }},
      {"change-text-box-iframe",
       "fHTMLChangeTextBoxIframe",
       "replace the picture of a text box by an inline frame",
       kSourceTarget,
       1,
       2,
       {{"alt", Kind::kText, "the alt text that names the picture"},
        {"src", Kind::kText, "the address the frame shows"},
        {"size-file", Kind::kPath, "receives the picture's width and height attributes (50 bytes)"},
        {"source-file", Kind::kPath, "receives the picture's src value (255 bytes)"},
        {"scrolling",
         Kind::kChoice,
         "the frame's scrolling attribute",
         nullptr,
         0,
         {{"none", 0}, {"yes", 1}, {"no", 2}},
         "none"},
        {"border",
         Kind::kChoice,
         "the frame's border; off adds frameborder=\"0\"",
         nullptr,
         0,
         {{"default", 0}, {"off", 1}},
         "default"}},
       [](const Args& a) {
         // Both side files are needed; without them the pass would write the
         // target and then fail.
         if (*a.Text("size-file") == 0 || *a.Text("source-file") == 0) return 0;
         return fHTMLChangeTextBoxIframe(Source(a), Target(a), a.Text("size-file"),
                                         a.Text("source-file"), a.Text("src"), a.TextLength("src"),
                                         a.Text("alt"), a.TextLength("alt"), a.Int("scrolling"),
                                         a.Int("border"), 0, 0);
       }},

      // ---- Page structure ----

      // ---- Files and references ----
      {"change-file-name",
       "fChangeHTMLFileName",
       "replace a file name inside the document's references",
       kSourceTarget,
       1,
       2,
       {{"old", Kind::kText, "the file name looked for (exact case)"},
        {"new", Kind::kText, "the name put in its place (empty removes it)"},
        {"mode",
         Kind::kChoice,
         "which references: href and src values, or _href= and hreflist( strings",
         nullptr,
         0,
         {{"attributes", 0}, {"script", 1}},
         "attributes"}},
       [](const Args& a) {
         return fChangeHTMLFileName(Source(a), Target(a), a.Text("old"), a.TextLength("old"),
                                    a.Text("new"), a.TextLength("new"), a.Int("mode"), 0);
       }},
      {"delete-files-suffix",
       "fDeleteHtmlfiles",
       "remove \".files\" from quoted values in tags and comments",
       kSourceTarget,
       1,
       2,
       {},
       [](const Args& a) { return fDeleteHtmlfiles(Source(a), Target(a), 0, 0); }},
      {"rename-file",
       "fRenameFile",
       "rename or move a file, never replacing an existing one",
       "OLD NEW",
       2,
       2,
       {},
       [](const Args& a) { return fRenameFile(a.positional[0].c_str(), a.positional[1].c_str()); },
       Success::kZero},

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

/*
 * webprep: passes that post-process the HTML that Word, Excel and PowerPoint
 * write when a document is saved as a web page.
 *
 * Every document pass reads the file at `source` whole, rewrites its bytes
 * in memory and writes the result to `target` (which may be the same path):
 * the target is written completely from its start and cut to the new length,
 * or left untouched. Paths are zero-terminated 8-bit strings in the system
 * code page. Bytes are never decoded, so any code page passes through.
 *
 * Results: 1 when the target was written, 0 when nothing was written (the
 * source is missing, read-only or a directory, memory ran out, or the target
 * could not be opened or written). Passes with other results say so below.
 * Arguments named `ignored` are accepted and have no effect.
 *
 * Threads: every pass keeps its state on its own call; different passes (or
 * the same pass on different files) may run at the same time in different
 * threads. Two calls that write the same file at once are the caller's to
 * avoid.
 */
#ifndef WEBPREP_H
#define WEBPREP_H

#if defined(_WIN32)
#define WEBPREP_CALL __stdcall
#else
#define WEBPREP_CALL
#endif

#if defined(WEBPREP_BUILD) && !defined(_WIN32)
#define WEBPREP_API __attribute__((visibility("default")))
#else
#define WEBPREP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Office markup clean-up ---------------------------------------------- */

/* Strips the markup that only Office reads. Reads `source`, writes `target`.
 * Returns 1 written, 0 not.
 *
 * The steps, in order: (extra 0x2) the empty rows at the end of the last
 * table; the markup that `markup` selects; then, whatever the options, the
 * litter those removals leave (lone apostrophes, doubled ';' and blanks
 * before '>' in tags, style-sheet comments, empty style rules), every
 * attribute of the html element, and spans without attributes, which are
 * unwrapped (their content stays); finally (markup 0x004) empty inline
 * elements. Matching is case-sensitive, as Office writes its markup.
 *
 * markup:
 *   0x001  at-rules (@page, @font-face, ...) inside comments are removed
 *   0x002  lang attributes are removed
 *   0x004  inline elements (b, i, font, span, ...) holding no text and no
 *          image lose their tags
 *   0x008  downlevel blocks "<![if !vml]>" ... "<![endif]>" are removed with
 *          their content (clear: only their two markers go)
 *   0x010  meta elements written "<meta name=" are removed
 *   0x020  the rules of the style sheet are removed; a style element in
 *          Word's shape ("<style>", CR LF, "<!--", CR LF, rules, "-->", CR LF,
 *          "</style>") keeps its tags and empty comment, any other goes whole
 *   0x040  conditional comments "<!--[if ...]>" ... "<![endif]-->" are
 *          unwrapped or removed, as `deletion` says
 *   0x080  "mso-" declarations are removed (with their attribute when a
 *          declaration was an attribute's whole value)
 *   0x100  elements and attributes of the namespaces in `namespaces` are
 *          removed (their content stays)
 * extra:
 *   0x1    spans whose only attribute is style='' are unwrapped too
 *   0x2    the empty rows at the end of the last table are removed first
 *          (as fDeleteHTMLSpaceRow)
 * namespaces (with markup 0x100): 0x01 o:, 0x02 w:, 0x04 x:, 0x08 v:,
 *   0x10 p: (PowerPoint: colorscheme, placeholder, slide, shaperange and
 *   oleclientdata elements, and p: attributes)
 * deletion (with markup 0x040), by what the condition holds: 0x1 "mso"
 *   (if gte mso 9), 0x2 "vml" (if gte vml 1), 0x4 "!mso", 0x8 anything else
 *   (if !vml, if supportFields). A set bit removes the block with its
 *   content, a clear bit only its two markers; a condition of several kinds
 *   is removed only when all their bits are set. */
WEBPREP_API int WEBPREP_CALL fDeleteOfficeTag(const char* source, const char* target, int markup,
                                              int extra, int namespaces, int deletion);

/* Tells which Office application wrote the document at `path`, from the
 * generator meta element in its head (<meta name=Generator content="...">,
 * attributes in that order, outside comments). Opens the file for reading
 * only and changes nothing. Returns 1 Word, 2 Excel, 3 PowerPoint (the
 * content value names it, in any case), 0 none found or the file could not
 * be read. */
WEBPREP_API int WEBPREP_CALL fCheckOfficeApp(const char* path);

/* Joins start tags that Office broke over several lines: inside a tag each CR LF
 * with the white space after it becomes one space, or nothing after a ':'.
 * Text and comments keep their line breaks. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLCutTagInCrLf(const char* source, const char* target, int ignored1,
                                               int ignored2);

/* Replaces character references in text (not in tags or comments) by
 * Shift_JIS characters or ASCII, whatever the document's character set.
 * Letter case is free; the ';' is required; numeric references stay.
 * Returns 1 written, 0 not.
 *
 * options:
 *   0x001  &nbsp; -> 0x81 0x40 (ideographic space)
 *   0x002  &quot; -> 0x81 0x68 (right double quotation mark)
 *   0x004  &amp;  -> 0x81 0x95 (full-width ampersand)
 *   0x008  &apos; -> 0x81 0x66 (right single quotation mark)
 *   0x010  &lt;   -> 0x81 0x83 (full-width less-than sign)
 *   0x020  &gt;   -> 0x81 0x84 (full-width greater-than sign)
 *   0x040  &copy; -> "(C)"
 *   0x080  &reg;  -> "(R)"
 *   0x100  a run of three or more &nbsp; in a row keeps its first and last
 *          reference and each one between becomes an ordinary space (with
 *          0x001 too, the first and last then become ideographic spaces)
 * Other bits change nothing; 0 copies the document unchanged. */
WEBPREP_API int WEBPREP_CALL fHTMLChangeCodeLargeString(const char* source, const char* target,
                                                        int options, int ignored);

/* ---- Style sheets -------------------------------------------------------- */

/* ---- Tables -------------------------------------------------------------- */

/* Removes the empty rows at the end of the document's last table: walking
 * back from the end, every row holding only markup, white space, &nbsp; or
 * &#160; goes, from the blanks before its <tr to the end of its </tr> and
 * the line break after it, until the first visible text inside or before a
 * table (text after the last table does not count). A row holding a table
 * goes whole. The table tags stay. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fDeleteHTMLSpaceRow(const char* source, const char* target,
                                                 int ignored1, int ignored2);

/* ---- Layout and inline styles -------------------------------------------- */

/* ---- Images and text boxes ----------------------------------------------- */

/* ---- Page structure ------------------------------------------------------ */

/* ---- Files and references ------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* WEBPREP_H */

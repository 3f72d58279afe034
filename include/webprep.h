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

/* Joins start tags that Office broke over several lines: inside a tag each CR LF
 * with the white space after it becomes one space, or nothing after a ':'.
 * Text and comments keep their line breaks. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLCutTagInCrLf(const char* source, const char* target, int ignored1,
                                               int ignored2);

/* ---- Style sheets -------------------------------------------------------- */

/* ---- Tables -------------------------------------------------------------- */

/* Removes the empty columns on the right of a grid-shaped document (a sheet
 * saved by Excel). The rows of all top-level tables form one grid; every column
 * to the right of the last one holding content (text, &nbsp; or an image) in
 * some row is cut from every row, with the white space before each cut, and
 * from the column tags (<col>, <colgroup>) of each table. A colspan or span
 * that crosses the new edge is shortened in place (padded with spaces). The
 * first table's width attribute and style width are then set to the sums over
 * its remaining column tags (left alone when no column tag gives one). Rows,
 * cells and column tags of nested tables are not looked at. Returns 1 written,
 * 0 not. */
WEBPREP_API int WEBPREP_CALL fDeleteHTMLSpaceCol(const char* source, const char* target,
                                                 int ignored1, int ignored2);

/* Shortens table markup. In a table without rowspan, a valign shared by all data
 * cells of a row moves onto the row tag (" valign=top " and so on, before its
 * style attribute or '>', or in place of the row's own valign) and leaves the
 * cells. Cells lose heights when their row has one; cells after the first row
 * lose width attributes and style widths, and first-row cells lose a style width
 * that repeats their width attribute (no width is removed from a table with
 * colspan); cells of a table with cellpadding 0 lose an all-zero padding; a row
 * with a height attribute loses its style height. Only the attribute or
 * property is removed (the space before it and a following ';' stay). Header
 * cells are never changed; nested tables are handled on their own. Returns 1
 * written, 0 not. */
WEBPREP_API int WEBPREP_CALL fTABLETagCodeCutDown(const char* source, const char* target,
                                                  int ignored1, int ignored2);

/* Tidies what removals leave behind, sweeping the text again until nothing
 * changes: inside tags a space before '>', doubled spaces outside quotes, empty
 * style='' attributes, and in apostrophe-quoted style values leading, doubled
 * and trailing ';' and trailing white space; inside data cell tags, line breaks
 * after ':' or white space with the next line's indentation; in style-sheet
 * rules (inside the style block's comment) doubled ';'; outside comments, blank
 * lines. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLTagPutInOrder(const char* source, const char* target,
                                                int ignored1, int ignored2);

/* Sets the alignment of a page saved from Excel: the first " align=" after the
 * first "<div " (lower case, then a space) gets the word chosen by the two low
 * bits of `alignment`: 0 keeps the value, 1 "left", 2 "right", 3 "center"
 * (the old value, up to a space or '>', quotes included, is replaced). Nothing
 * else changes; a document without them is written unchanged. Returns 1
 * written, 0 not. */
WEBPREP_API int WEBPREP_CALL fExcelHtmlChange(const char* source, const char* target, int alignment,
                                              int ignored);

/* ---- Layout and inline styles -------------------------------------------- */

/* ---- Images and text boxes ----------------------------------------------- */

/* ---- Page structure ------------------------------------------------------ */

/* ---- Files and references ------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* WEBPREP_H */

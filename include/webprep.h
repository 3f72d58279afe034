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

/* ---- Layout and inline styles -------------------------------------------- */

/* Shifts the left offsets of the document and writes every number it touches
 * in one normal form ("%.3f" without trailing zeros or point: 36.0 becomes 36,
 * 10.1234 becomes 10.123, -0.0001 becomes -0).
 * Reads the "margin-left" values of style attributes (first) and then their
 * "left" values, and the "margin-left" values of the style rules in the head's
 * style block (inside its comment). A value is the number written right after
 * the ':' (digits, '.', '-'); its unit is the two lower-case letters after it.
 * `point`, `millimetre` and `pixel`: zero-terminated decimal texts (read
 * loosely: digits, one '.', a '-' anywhere, other characters passed over, so
 * "5.4pt" is 5.4), the amounts added to values in pt, mm and px. Values in
 * other units are only rewritten. Values of style rules are never shifted.
 * `adjust_all` (low 16 bits): non-zero shifts every style-attribute value;
 * 0 shifts only the negative ones.
 * `tables_only` (bit 0): set handles only the style attributes of table tags
 * and leaves the style rules alone.
 * Returns 1 written (also when nothing was found), 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLChangeMarginLeft(const char* source, const char* target,
                                                   const char* point, const char* millimetre,
                                                   const char* pixel, int ignored, int adjust_all,
                                                   int tables_only);

/* Removes styled spans whose style can move to a neighbouring tag; the span's
 * start and end tags go and its content stays.
 * - A span holding only text that is the whole content of the element around
 *   it: its style goes onto that element's start tag (as a new style attribute,
 *   or appended to its style value; enclosing declarations with the same name
 *   as a span declaration are removed, their ';' stays).
 * - A span holding one image tag and nothing else but white space: its style
 *   without width and height goes onto the image tag.
 * Only spans whose last attribute is their style attribute are moved; style
 * values are read when quoted with apostrophes, up to 29 declarations.
 * Returns 1 written (also when nothing changed), 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLSpanTagStyleMoveAndCut(const char* source, const char* target,
                                                         int ignored1, int ignored2);

/* Wraps each run of paragraphs of one nesting depth whose style attributes are
 * the same byte for byte in "<div style='...'>" ... "</div>" and removes the
 * style attribute from those paragraphs. A paragraph without a style attribute
 * between them stays inside the run; any other tag between them ends it.
 * Nested paragraphs are handled depth by depth, the deepest first.
 * Returns 1 written, 0 not: also 0, with nothing written, when the document
 * holds no "<p" at all. */
WEBPREP_API int WEBPREP_CALL fHTMLMoveStylePropatyAddDiv(const char* source, const char* target,
                                                         int ignored1, int ignored2);

/* For each paragraph with a style attribute that holds both an image and a
 * span: moves its style onto a division placed inside the paragraph around its
 * whole content, and gives every image tag in it the style
 * "margin-left:<left_offset>px;margin-top:<top_offset>px" ("%f"; an offset of
 * 0 or not a number is left out, both 0 adds no style; an image tag that has a
 * style attribute gets a second one).
 * Nested paragraphs are handled depth by depth, the deepest first, so an image
 * gets the offset style once for each such paragraph around it.
 * Returns 1 written, 0 not: also 0, with nothing written, when the document
 * holds no "<p" at all. */
WEBPREP_API int WEBPREP_CALL fHTMLPStyleChangeDiv(const char* source, const char* target,
                                                  float left_offset, float top_offset, int ignored);

/* Sets the "background-color" declaration of the body start tag's style
 * attribute to `colour` (zero-terminated, written byte for byte): in place of
 * an existing declaration, appended to the style value, or in a new style
 * attribute. A document without a body start tag is copied unchanged.
 * `removal` (low 16 bits): non-zero removes the declaration's name and value
 * instead (its ';' or closing apostrophe stays); an empty `colour` does too.
 * `comment_colour` (low 16 bits): exactly 1 also writes the colour into the
 * double-quoted gotlnormalclr value that Word keeps in a comment before the
 * body (only when a colour is written).
 * Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLChangeBodyBackgroundColor(const char* source, const char* target,
                                                            const char* colour, int removal,
                                                            int comment_colour);

/* ---- Images and text boxes ----------------------------------------------- */

/* ---- Page structure ------------------------------------------------------ */

/* ---- Files and references ------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* WEBPREP_H */

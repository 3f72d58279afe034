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

/* Removes the class rules that Excel writes at the start of a line of the
 * head's style sheet (a line break, '.', the class name, the declaration
 * block) whose class no class attribute after the head uses, each with the
 * line break after its '}'. A class attribute names one class (unquoted) or
 * several separated by white space (quoted); names are compared by their
 * first 50 bytes, case-sensitive. Rules of any other shape stay. A document
 * without such rules is written back unchanged. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fDeleteHTMLNoUseClass(const char* source, const char* target,
                                                   int ignored1, int ignored2);

/* Relabels Word's grid unit "gd" as "em" in margin, margin-left, margin-right,
 * margin-top and margin-bottom declarations, keeping the number: in the
 * commented rules of the head's style elements, and after the head in the
 * markup once a style attribute has appeared. Only the first "gd" of each
 * declaration changes ("margin:1gd 2gd" becomes "margin:1em 2gd"); names with
 * a prefix ("mso-para-margin-left") and upper-case units are left alone.
 * Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLGdChangeEm(const char* source, const char* target, int ignored1,
                                             int ignored2, int ignored3);

/* Moves the style sheet into a file of its own. The style element used is the
 * first of the head whose start tag is followed by CR LF and "<!--"; its rules
 * (from the line after "<!--" to the line break before "-->") are written to
 * `style_sheet` (created, or cut to the rules' length), and the document
 * refers to it by `reference`, copied byte for byte (zero-terminated):
 *   mode 1: a link element after the last meta tag of the head (after the
 *           head start tag when there is no meta tag), the style element
 *           removed;
 *   mode 2: the style element replaced by one holding
 *           @import url("reference");
 *   mode 3: the same with @import "reference";
 * Only the low 16 bits of `mode` are read. A style element whose end tag does
 * not come before the head's stays (modes 2 and 3 then change nothing).
 * Results: 1 when the target was written; 0 when the mode is not 1, 2 or 3 or
 * `reference` is null (nothing written), when the style-sheet file cannot be
 * written (the target is not touched), and on the failures above. A document
 * without such a style element is written back unchanged with 1, and the
 * style-sheet file is not touched. */
WEBPREP_API int WEBPREP_CALL fHTMLCSSSeparation(const char* source, const char* target,
                                                const char* style_sheet, const char* reference,
                                                int mode, int ignored);

/* ---- Tables -------------------------------------------------------------- */

/* ---- Layout and inline styles -------------------------------------------- */

/* Word's "layout-grid-mode" declarations, in style attributes and in the rules
 * of the style block (reached through its comment up to the first '>'):
 * `grid_mode` (low 16 bits, signed) 2 sets every one to
 * "layout-grid-mode:line", 3 to "...:char", 4 to "...:both", 5 to "...:none";
 * any other value removes them. A declaration is the name (exact lower case),
 * the byte after it, an optional CR LF and ':', and the value words line, char,
 * both, none that follow without a blank (each at most once); the separating
 * ';' and quotes stay. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fWordHtmlChange(const char* source, const char* target, int grid_mode,
                                             int ignored);

/* Wraps the body's content in a division and a borderless one-cell table:
 * after the '>' of the first "<body" start tag (exact lower case, followed by
 * '>' or a space) it inserts CR LF, the division start tag, CR LF, CR LF,
 * <table border=0 width="WIDTH"><tr><td> and CR LF; before the first "</body>"
 * it inserts CR LF, </td></tr></table>, CR LF, </div>, CR LF. A tag that is
 * not found gets no insertion. `flags` (low 16 bits): bits 0-3 the alignment,
 * 2 left, 4 right, 8 center (<div align=...>), any other value a plain <div>;
 * bits 4-5 equal to 01 (0x10) make the width a percentage ("80%"). `width`
 * (low 16 bits, signed) is written in decimal. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fWordHtmlAddDivAndTable(const char* source, const char* target,
                                                     int flags, int width);

/* Replaces negative margins by 0 inside tags (and in the style block up to the
 * first '>' of its comment). `flags` (low 8 bits): bit 0 (0x1) margin-top, bit
 * 1 (0x2) margin-left; with neither the copy is unchanged. A name matches as a
 * plain exact prefix, also inside longer names (mso-para-margin-left); after
 * it and any run of CR, LF and ':', a '-' starts a value that runs up to the
 * next double quote, apostrophe, ';' or '>' (or the end of the document), and
 * the value becomes "0". Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fWordHtmlChangeMargin(const char* source, const char* target,
                                                   int flags, int ignored);

/* Removes cancelling hanging-indent pairs from paragraph start tags outside the
 * head: when the apostrophe-quoted style of a <p> holds margin-left and
 * text-indent in the same unit (pt, mm or px) with the same number and
 * opposite signs (margin-left:18.0pt;text-indent:-18.0pt), both declarations
 * and the ';' after each go. Numbers compare as integer and fraction digit
 * strings (18.10 and 18.1 differ; a string beginning with 0 reads as octal,
 * so 18.08 and 18.0 match). A paragraph with <img> or <area> before its
 * "</p" is left alone. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLCheckTextIndentMarginLeft(const char* source, const char* target,
                                                            int ignored1, int ignored2);

/* In every tag outside the head and outside comments whose style attribute
 * holds two or more "left" declarations (any case, preceded by a blank,
 * apostrophe, ';' or line break, ':' right after), turns the second name into
 * "margin-left"; the others stay. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLCheckAndChange(const char* source, const char* target,
                                                 int ignored1, int ignored2);

/* ---- Images and text boxes ----------------------------------------------- */

/* ---- Page structure ------------------------------------------------------ */

/* ---- Files and references ------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* WEBPREP_H */

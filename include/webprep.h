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

/* ---- Images and text boxes ----------------------------------------------- */

/* ---- Page structure ------------------------------------------------------ */

/* Splits a Word document into numbered files at its page breaks (elements whose
 * style attribute, quoted with apostrophes, holds page-break-before:always).
 * The source is only read. Each file holds the head (up to the body start tag,
 * or the header division after it), its pages, the start and end tags of the
 * elements around them (a section division, a table), the v:shapetype elements
 * its shapes use, and the tail (from the footer division or the body end tag
 * on). The elements that carry a break, with those around them that hold
 * nothing else, are the separators.
 *
 * Files are named `target_base` "(" number ")" "." extension, the number padded
 * with '0' to as many digits as the count of page breaks has (9 breaks: (1) to
 * (10); 10 breaks: (01) to (11)); with no extension there is no dot either.
 * Each file is created or cut to its new length.
 *
 * extension, extension_length: the extension's bytes (no dot, no terminator);
 *   the low 16 bits of the length, signed; 0 or less: no extension.
 * pages_per_file: low 16 bits, signed; below 1 counts as 1.
 * break_mode: low 16 bits. 0: a break's separators go with the page after it
 *   and are left out of the file that starts there; 1: they go with the page
 *   before it and are left out of the file that ends there; any other value:
 *   they stay with the page before and are written. Breaks inside a file stay.
 *
 * Returns the number of the last file written (a file that cannot be opened
 * is skipped); 0 when nothing was written: the source cannot be read, memory
 * ran out, the document has no page-break-before declaration at all (one
 * with only page-break-before:auto gives one file, (1)), or it exceeds a
 * limit: a tag name over 28 bytes, a shape identifier over 30, more than
 * 32767 breaks, an element on more than 980 pages (one in every file
 * excepted), or a file name or extension over 255 bytes. A document without a
 * body end tag gives one file holding the whole document. */
WEBPREP_API int WEBPREP_CALL fHTMLPageBreakSeparation(const char* source, const char* target_base,
                                                      const char* extension, int extension_length,
                                                      int pages_per_file, int break_mode);

/* Copies the header and footer divisions of the header file that Word writes
 * beside a document (`header_file`, which must exist and is opened like a
 * source, but only read) into the document: the first division whose start
 * tag holds exactly style='mso-element:header' id=h1 right after the body
 * start tag (after a CR LF), the first with style='mso-element:footer' id=f1
 * right before the body end tag (with a CR LF on each side). `src_prefix`
 * (zero-terminated; empty or null: nothing) is put at the start of every
 * double-quoted src value inside the copied divisions, comments included; an
 * unquoted src value gets none, and its prefix goes to the next double-quoted
 * value of the same tag.
 *
 * options: bit 0 (1) inserts the header division, bit 1 (2) the footer
 *   division; other bits are ignored. A division the header file lacks, or a
 *   body start or end tag the document lacks, inserts nothing there.
 *
 * Returns 1 written, 0 not (also when the header file cannot be read). */
WEBPREP_API int WEBPREP_CALL fHTMLApeendHeaderFooter(const char* source, const char* target,
                                                     const char* header_file,
                                                     const char* src_prefix, int options,
                                                     int ignored);

/* ---- Files and references ------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* WEBPREP_H */

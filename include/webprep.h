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

/* Fits each vector shape to its fallback image. An image tag (`<img`, any case)
 * names its shape in its v:shapes value; the shape (`<v:shape` and white
 * space) whose id begins with that value is paired with the first unpaired
 * image naming it. In the shape's style (between apostrophes) the width and
 * height values, unit included, become the image's width and height
 * attributes plus one, as bare numbers ("width:225pt" with width=300 becomes
 * "width:301"). An attribute is read as an integer (sign, digits, 0x hex,
 * leading-0 octal; anything else is 0); a shape whose image lacks the
 * attribute keeps that value. Comments are read like any text.
 * Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fIMGFrameSizeAdjust(const char* source, const char* target,
                                                 int ignored1, int ignored2);

/* Puts every image tag (`<img` to the next '>', any case, comments included)
 * between "<table border=0><tr><td>" and "</td></tr></table>". Nothing else
 * changes. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fIMGTagFenceTabelTag(const char* source, const char* target,
                                                  int ignored1, int ignored2);

/* Replaces the picture of a text box by an inline frame. The picture is the
 * first image tag outside comments whose alt value (unquoted or in double
 * quotes) begins with the `alt_length` bytes of `alt` and ends there. It
 * becomes "<iframe ", its width, height, v:shapes, class, v:dpi and style
 * attributes in that order (each with the white space before it and a space
 * after it; the v:shapes, class and v:dpi ones only when a `<v:shape` whose
 * first id is the picture's quoted v:shapes value stands in the document; an
 * attribute that starts a line gets a CR before its LF), then
 * scrolling="yes" (`scrolling` 1) or scrolling="no" (2), frameborder="0"
 * (`border` 1), and src="<the frame_length bytes of frame>"></iframe>. Only
 * the low 16 bits of the last four arguments are read; the lengths count
 * 0 to 32767.
 * `size_file` receives 50 bytes: the picture's width and height attributes as
 * they stand (with the white space before each), padded with spaces;
 * `source_file` receives 255 bytes: its src value, padded with spaces. Longer
 * texts are cut to those lengths. Both are written from their start and are
 * not cut, so a longer old file keeps its tail.
 * Returns 1 when the picture was found and all three files were written;
 * 0 otherwise: no picture (nothing written), a negative length (nothing
 * written), the target not written (nothing else written), the size file not
 * written (the target was), or the source file not written (the target and
 * the size file were). */
WEBPREP_API int WEBPREP_CALL fHTMLChangeTextBoxIframe(const char* source, const char* target,
                                                      const char* size_file,
                                                      const char* source_file, const char* frame,
                                                      int frame_length, const char* alt,
                                                      int alt_length, int scrolling, int border,
                                                      int ignored1, int ignored2);

/* ---- Page structure ------------------------------------------------------ */

/* ---- Files and references ------------------------------------------------ */

/* Replaces the file name `old_name` (`old_length` bytes, 1 to 32767) by
 * `new_name` (`new_length` bytes, 0 to 32767; 0 removes it) in the
 * document's references. `mode` (low 16 bits) other than 1: inside the values
 * of href and src attributes (any case, after white space, quoted or not,
 * comments included), where the name is followed by white space, '>', a
 * quote or '/'. `mode` 1: where the name ends the quoted value after `_href=`
 * or the first quoted string of a `hreflist(` call. The comparison is exact
 * and the byte before the name is not looked at, so "a.htm" also renames the
 * end of "data.htm". Only the low 16 bits of the lengths are read.
 * Returns 1 written, 0 not (also for an old length below 1 or a negative new
 * length, with nothing written). */
WEBPREP_API int WEBPREP_CALL fChangeHTMLFileName(const char* source, const char* target,
                                                 const char* old_name, int old_length,
                                                 const char* new_name, int new_length, int mode,
                                                 int ignored);

/* Removes the text ".files" (exact case) wherever it stands inside a quoted
 * value of a tag or a comment, so "a.files/image001.gif" becomes
 * "a/image001.gif". Deletes no file. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fDeleteHtmlfiles(const char* source, const char* target, int ignored1,
                                              int ignored2);

/* Renames or moves the file `old_path` to `new_path` (another folder on the
 * same volume too). Never replaces: when `new_path` exists the call fails and
 * both files stay as they were. Reads no document. Returns 0 on success and
 * -1 on any failure (the opposite of the document passes). */
WEBPREP_API int WEBPREP_CALL fRenameFile(const char* old_path, const char* new_path);

#ifdef __cplusplus
}
#endif

#endif /* WEBPREP_H */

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

/* The style passes read the style sheet of the head as Office writes it: style
 * elements whose rules stand inside an HTML comment ("<style>", "<!--", the
 * rules, "-->", "</style>"). Style text outside such a comment is left alone.
 * Class and id names compare case-sensitively; a class attribute may hold
 * several names separated by white space. */

/* Removes rules from the head's style sheet, by `options` bits:
 *   0x1  every at-rule other than @media, @import, @charset, @page, @font-face;
 *   0x2  every @font-face rule;
 *   0x4  every @page rule;
 *   0x8  every style rule that no tag of the body matches, and, in a group
 *        where only some selectors match, each class or id selector that
 *        matches none (one separator stays between the selectors kept). A
 *        class selector matches a tag holding its name in the class value, an
 *        id selector a tag with that id; other selectors need only a tag of
 *        their element. Without "</head" the whole document counts as body.
 * A removed rule takes the spaces and TABs before it and the line break after
 * it. @media, @import and @charset rules are never removed; other bits have no
 * effect. Options 0 writes the document unchanged. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fHTMLUnkownClassDeleteCSS(const char* source, const char* target,
                                                       int options, int ignored);

/* Gives every class selector of the head's style sheet a short name: a letter
 * and a three-digit serial number counted over the selectors in order (only
 * three digits are kept, so from the 1000th on names repeat). The letter is
 * the first byte of the selector's element name, else the first lower-case
 * letter of the class name, else none (p.MsoNormal -> p.p001, .xl24 -> .x002,
 * .XL24 -> .003). Selectors with the same element and class share one name.
 * In each tag after "</head>" (comments included), every name of the class
 * attribute that a renamed selector applies to (no element, or the tag name
 * begins with the element) takes the new name; when selectors with different
 * new names apply, the value gets each of them, so every rule still applies.
 * Other names and tags keep their values. Returns 1 written; 0 not, also when
 * the style sheet holds no rule. */
WEBPREP_API int WEBPREP_CALL fHTMLChangeClassName(const char* source, const char* target,
                                                  int ignored1, int ignored2);

/* Removes every declaration of `property` (a zero-terminated name in lower
 * case, e.g. "font-size"; document letters compare in any case) from the
 * head's style sheet and from the style attributes of the tags outside the
 * head. In a rule a declaration goes from its name to its ';' (or up to the
 * rule's '}'), together with the line it stands on; in a style attribute from
 * its name to its ';' (or up to the closing apostrophe). The name must be
 * whole: "margin" does not touch margin-left or mso-margin. Returns 1 written;
 * 0 not, also when no tag outside the head has a style attribute or
 * `property` is null or empty. */
WEBPREP_API int WEBPREP_CALL fHTMLDeleteStylePropaty(const char* source, const char* target,
                                                     const char* property);

/* Merges the four side declarations of the box property `property` (a
 * zero-terminated base name in lower case, e.g. "margin" or "padding": its
 * sides are property-top, -right, -bottom and -left) into one shorthand
 * declaration, in each rule of the head's style sheet and each style attribute
 * outside the head that declares all four sides. The shorthand stands where
 * the side found first was first declared, takes each side's last value, and
 * has one value (all equal), two (top = bottom, right = left) or four (top
 * right bottom left); the other side declarations go, in rules with their
 * lines. A rule or attribute missing a side is left as it is. Returns 1
 * written, 0 not (also when `property` is null or empty). */
WEBPREP_API int WEBPREP_CALL fHTMLChangeStylePropatyOneAdjust(const char* source,
                                                              const char* target,
                                                              const char* property, int ignored);

/* Rewrites grid-unit margins in the style attributes of the tags outside the
 * head (margin-left, -right, -top and -bottom written as e.g. 2.0gd, the
 * number directly after the colon) of every tag that has a class or id value:
 * the number times the font size that the style sheet's last rule for that
 * class or id (element name equal to the tag's, or none) gives, in that font
 * size's unit (pt, mm, px; none when the rule has no font size or there is no
 * rule, which gives the number 0 without a unit). Numbers are written as "%f"
 * without trailing zeros. `pixel_mode` (low 16 bits) 1: points are written as
 * "px", and margins in "pt" keep their number and get the unit "px" ("mm" for
 * a font size in mm, none without a font size); any other value: off. The style sheet itself is
 * not changed. Returns 1 written; 0 not, also when the document has no margin
 * property after its first style attribute outside the head. */
WEBPREP_API int WEBPREP_CALL fHTMLGdChangePt(const char* source, const char* target, int ignored1,
                                             int ignored2, int pixel_mode);

/* ---- Tables -------------------------------------------------------------- */

/* ---- Layout and inline styles -------------------------------------------- */

/* ---- Images and text boxes ----------------------------------------------- */

/* ---- Page structure ------------------------------------------------------ */

/* ---- Files and references ------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* WEBPREP_H */

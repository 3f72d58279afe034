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

/* Removes the empty rows at the end of the document's last table: walking
 * back from the end, every row holding only markup, white space, &nbsp; or
 * &#160; goes, from the blanks before its <tr to the end of its </tr> and
 * the line break after it, until the first visible text inside or before a
 * table (text after the last table does not count). A row holding a table
 * goes whole. The table tags stay. Returns 1 written, 0 not. */
WEBPREP_API int WEBPREP_CALL fDeleteHTMLSpaceRow(const char* source, const char* target,
                                                 int ignored1, int ignored2);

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

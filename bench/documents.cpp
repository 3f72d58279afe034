#include "bench/documents.h"

namespace bench {
namespace {

const char kWordHead[] =
    "<html xmlns:v=\"urn:schemas-microsoft-com:vml\"\r\n"
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
    "xmlns:w=\"urn:schemas-microsoft-com:office:word\">\r\n<head>\r\n"
    "<meta name=Generator content=\"Microsoft Word 11\">\r\n"
    "<!--[if gte mso 9]><xml>\r\n <o:DocumentProperties>\r\n  <o:Pages>1</o:Pages>\r\n"
    " </o:DocumentProperties>\r\n</xml><![endif]-->\r\n<style>\r\n<!--\r\n"
    " @font-face\r\n\t{font-family:Century;\r\n\tpanose-1:2 4 6 4 5 5 5 2 3 4;}\r\n"
    " p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{margin:0mm;\r\n\tmargin-bottom:.0001pt;\r\n"
    "\tfont-size:10.5pt;\r\n\tfont-family:Century;}\r\n"
    "h1\r\n\t{margin-top:12.0pt;\r\n\tmargin-right:0mm;\r\n\tmargin-bottom:3.0pt;\r\n"
    "\tmargin-left:0mm;\r\n\tfont-size:16.0pt;}\r\n"
    "p.MsoHeader, li.MsoHeader, "
    "div.MsoHeader\r\n\t{layout-grid-mode:char;\r\n\tfont-size:10.5pt;}\r\n"
    "p.Body, li.Body, div.Body\r\n\t{margin-left:2.0gd;\r\n\tfont-size:medium;}\r\n"
    "p.Unused\r\n\t{color:red;}\r\n"
    "@page Section1\r\n\t{size:595.3pt 841.9pt;\r\n\tmargin:99.25pt 30.0mm 30.0mm 30.0mm;\r\n"
    "\tlayout-grid:18.0pt;}\r\ndiv.Section1\r\n\t{page:Section1;}\r\n-->\r\n</style>\r\n"
    "</head>\r\n\r\n<body lang=JA style='tab-interval:42.0pt;text-justify-trim:punctuation'>\r\n"
    "<div class=Section1 style='layout-grid:18.0pt'>\r\n"
    "<div style='mso-element:header' id=h1>\r\n<p class=MsoHeader>Report</p>\r\n</div>\r\n";

const char kWordParagraphs[] =
    "<h1><span lang=EN-US>Section heading<o:p></o:p></span></h1>\r\n"
    "<p class=MsoNormal style='margin-left:21.0pt;mso-para-margin-left:\r\n"
    "  2.0gd;text-indent:-21.0pt'><span lang=EN-US style='font-family:\r\n"
    "  Century'>Sales grew in every region \x82\xa0\x82\xa2 &amp; more.<o:p></o:p></span></p>\r\n"
    "<p class=Body><span style='font-size:10.5pt'><span lang=EN-US>Nested</span></span>"
    "<b><i></i></b><span></span></p>\r\n"
    "<p class=MsoNormal><span lang=EN-US><o:p>&nbsp;</o:p></span></p>\r\n"
    "<!--[if gte vml 1]><v:shape id=\"_x0000_s1026\" type=\"#_x0000_t75\" "
    "style='width:100pt;height:50pt'><v:imagedata src=\"r.files/image001.png\"/></v:shape>"
    "<![endif]--><![if !vml]><img width=133 height=67 src=\"r.files/image002.jpg\" "
    "v:shapes=\"_x0000_s1026\"><![endif]>\r\n"
    "<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0\r\n"
    " style='border-collapse:collapse;mso-border-alt:solid windowtext .5pt'>\r\n"
    " <tr style='mso-yfti-irow:0'>\r\n"
    "  <td width=100 valign=top style='width:75.0pt;padding:0mm 5.4pt 0mm 5.4pt'>\r\n"
    "  <p class=MsoNormal><span lang=EN-US>North<o:p></o:p></span></p></td>\r\n"
    "  <td width=100 valign=top style='width:75.0pt;padding:0mm 5.4pt 0mm 5.4pt'>\r\n"
    "  <p class=MsoNormal><a href=\"r.files/a.htm%23x\">12%</a></p></td>\r\n </tr>\r\n"
    "</table>\r\n";

const char kWordBreak[] =
    "<span style='font-size:10.5pt'><br clear=all style='page-break-before:always'>\r\n"
    "</span>\r\n";

const char kTail[] = "</div>\r\n</body>\r\n</html>\r\n";

const char kExcelHead[] =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n<head>\r\n"
    "<meta name=Generator content=\"Microsoft Excel 15\">\r\n<style>\r\n<!--table\r\n"
    "\t{mso-displayed-decimal-separator:\"\\.\";}\r\n"
    ".style0\r\n\t{mso-number-format:General;\r\n\tfont-size:11.0pt;}\r\n"
    "td\r\n\t{mso-style-parent:style0;\r\n\tpadding-top:1px;}\r\n"
    ".xl65\r\n\t{mso-style-parent:style0;\r\n\tfont-weight:700;}\r\n"
    ".xl66\r\n\t{mso-style-parent:style0;\r\n\ttext-align:center;}\r\n"
    ".xl67\r\n\t{mso-style-parent:style0;\r\n\tcolor:red;}\r\n-->\r\n</style>\r\n</head>\r\n"
    "<body link=\"#0563C1\" vlink=\"#954F72\">\r\n"
    "<div id=\"Book_1\" align=center x:publishsource=\"Excel\">\r\n"
    "<table border=0 cellpadding=0 cellspacing=0 width=640 style='border-collapse:\r\n"
    " collapse;table-layout:fixed;width:480pt'>\r\n"
    " <col width=80 span=8 style='width:60pt'>\r\n";

const char kExcelRow[] =
    " <tr height=20 style='height:15.0pt'>\r\n"
    "  <td height=20 class=xl65 width=80 style='height:15.0pt;width:60pt'>Region</td>\r\n"
    "  <td class=xl66 width=80 style='width:60pt' x:num>12</td>\r\n"
    "  <td class=xl66 width=80 style='width:60pt' x:num>34</td>\r\n"
    "  <td width=80 style='width:60pt'>text</td>\r\n"
    "  <td class=xl66 x:num>56</td>\r\n  <td></td>\r\n  <td></td>\r\n  <td></td>\r\n </tr>\r\n";

const char kExcelEmptyRow[] =
    " <tr height=20 style='height:15.0pt'>\r\n  <td height=20 style='height:15.0pt'></td>\r\n"
    "  <td></td>\r\n  <td>&nbsp;</td>\r\n  <td></td>\r\n  <td></td>\r\n  <td></td>\r\n"
    "  <td></td>\r\n  <td></td>\r\n </tr>\r\n";

const char kExcelTail[] =
    " <![if supportMisalignedColumns]>\r\n <tr height=0 style='display:none'>\r\n"
    "  <td width=80 style='width:60pt'></td>\r\n </tr>\r\n <![endif]>\r\n</table>\r\n</div>\r\n"
    "</body>\r\n</html>\r\n";

const char kImageHead[] =
    "<html xmlns:v=\"urn:schemas-microsoft-com:vml\">\r\n<head>\r\n"
    "<meta name=Generator content=\"Microsoft PowerPoint 15\">\r\n</head>\r\n"
    "<body bgcolor=white>\r\n<div>\r\n";

const char kImage[] =
    "<p class=MsoNormal><!--[if gte vml 1]><v:shapetype id=\"_x0000_t75\" "
    "coordsize=\"21600,21600\">"
    "</v:shapetype><v:shape id=\"_x0000_i1025\" type=\"#_x0000_t75\" "
    "style='width:120pt;height:90pt'>\r\n <v:imagedata src=\"p.files/image001.png\" "
    "o:title=\"\"/>\r\n"
    "</v:shape><![endif]--><![if !vml]><img width=160 height=120\r\nsrc=\"p.files/image002.jpg\" "
    "alt=\"Chart\" v:shapes=\"_x0000_i1025\"><![endif]></p>\r\n"
    "<![if !vml]><span style='position:absolute;z-index:1;left:0px;margin-left:12px;"
    "margin-top:3px;width:50px;height:40px'><img width=50 height=40 src=\"p.files/image003.gif\" "
    "v:shapes=\"_x0000_s1030\"></span><![endif]>\r\n";

std::string Build(std::size_t size, const char* head, const char* body, const char* every,
                  std::size_t period, const char* tail) {
  std::string doc = head;
  doc.reserve(size + 4096);
  for (std::size_t i = 1; doc.size() < size; ++i) {
    doc += body;
    if (every != nullptr && i % period == 0) doc += every;
  }
  doc += tail;
  return doc;
}

}  // namespace

std::string WordReport(std::size_t size) {
  return Build(size, kWordHead, kWordParagraphs, kWordBreak, 20, kTail);
}

std::string ExcelGrid(std::size_t size) {
  // The last fifth of the grid is empty rows.
  std::string doc = Build(size * 4 / 5, kExcelHead, kExcelRow, nullptr, 1, "");
  while (doc.size() < size) doc += kExcelEmptyRow;
  return doc + kExcelTail;
}

std::string ImagePage(std::size_t size) {
  return Build(size, kImageHead, kImage, nullptr, 1, kTail);
}

}  // namespace bench

#include "bench/hostile.h"

namespace bench {
namespace {

std::string Repeat(const std::string& unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

// `open` nested as deep as fits, then `middle`, then the matching closers.
std::string Nest(const std::string& open, const std::string& middle, const std::string& close,
                 std::size_t size) {
  const std::size_t depth = size / (open.size() + close.size()) + 1;
  std::string out;
  out.reserve(depth * (open.size() + close.size()) + middle.size());
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += middle;
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

std::string StyleHead(const std::string& rules) {
  return "<html><head><style>\r\n<!--\r\n" + rules + "-->\r\n</style></head><body>\r\n";
}

}  // namespace

const std::vector<Hostile>& HostileGenerators() {
  static const std::vector<Hostile> generators = {
      {"nested-empty-inline",
       [](std::size_t n) { return Nest("<span><b><i><u>", "", "</u></i></b></span>", n); }},
      {"nested-bare-spans", [](std::size_t n) { return Nest("<span>", "x", "</span>", n); }},
      {"nested-styled-spans",
       [](std::size_t n) {
         return Nest("<p style='margin-left:1pt'><span style='color:red;left:2px'>", "x",
                     "</span></p>", n);
       }},
      {"nested-paragraphs",
       [](std::size_t n) {
         return Nest("<p class=a style='margin-left:10pt;text-indent:-10pt'>", "x", "</p>", n);
       }},
      {"nested-divisions",
       [](std::size_t n) {
         return Nest("<div style='mso-element:header' id=h>", "x", "</div>", n);
       }},
      {"nested-tables",
       [](std::size_t n) {
         return Nest("<table width=10><tr><td valign=top width=5 style='height:1pt'>", "x",
                     "</td></tr></table>", n);
       }},
      {"blank-lines-in-tag", [](std::size_t n) { return "<p" + Repeat("\r\n", n) + " class=a>"; }},
      {"many-tables",
       [](std::size_t n) {
         return Repeat(
             "<table cellpadding=0><col width=5><tr><td valign=top style='padding:0cm'>x</td>"
             "<td></td></tr><tr><td>&nbsp;</td><td></td></tr></table>\r\n",
             n);
       }},
      {"many-images",
       [](std::size_t n) {
         std::string out;
         for (std::size_t i = 0; out.size() < n; ++i) {
           const std::string id = std::to_string(i);
           out += "<!--[if gte vml 1]><v:shape id=\"s" + id +
                  "\" style='width:10pt;height:5pt'></v:shape><![endif]--><img width=13 height=7 "
                  "src=\"a.files/i" +
                  id + ".png\" v:shapes=\"s" + id + "\">\r\n";
         }
         return out;
       }},
      {"many-rules",
       [](std::size_t n) {
         std::string rules;
         std::string body;
         for (std::size_t i = 0; rules.size() + body.size() < n; ++i) {
           const std::string c = "c" + std::to_string(i);
           rules += "p." + c + ", li." + c + "\r\n\t{margin-left:2.0gd;font-size:10pt;}\r\n";
           if (i % 2 == 0) body += "<p class=" + c + " style='margin-left:1.0gd'>x</p>\r\n";
         }
         return StyleHead(rules) + body + "</body></html>";
       }},
      {"many-page-breaks",
       [](std::size_t n) {
         return StyleHead("@page Section1 {size:10pt 10pt;}\r\n") + "<div class=Section1>" +
                Repeat("<p>x</p><br clear=all style='page-break-before:always'>\r\n", n) +
                "</div></body></html>";
       }},
      // Runs that the Office clean-up removes one byte per scan.
      {"blanks-before-tag-end",
       [](std::size_t n) {
         return "<p class=a" + Repeat(" ", n / 2) + Repeat("\r\n", n / 2) + ">x</p>";
       }},
      {"blanks-after-style",
       [](std::size_t n) {
         return "<p><span\r\n" + Repeat(" ", n / 2) + "style='" + Repeat(" ", n / 2) +
                "color:red'>x</span></p>";
       }},
      {"blanks-in-rules",
       [](std::size_t n) {
         return StyleHead("p.a\r\n\t{color:red}\r\n" + Repeat(" ", n / 2) + "p.b {" +
                          Repeat("\t", n / 2) + "color:blue}\r\n") +
                "<p class=a>x</p></body></html>";
       }},
      {"many-blank-runs",
       [](std::size_t n) {
         return StyleHead(Repeat("a{\t\t\t;;;}\r\n   ", n / 4)) +
                Repeat(
                    "<p style='  ;color:red' class=a   \r\n\r\n >x<span  \r\n  lang=EN  "
                    ">y</span></p>",
                    n * 3 / 4) +
                "</body></html>";
       }},
      // A '<' inside the first start tag: the paragraph passes then take one
      // rebuild per depth.
      {"nested-runs-broken",
       [](std::size_t n) {
         return "<p style='s:1' <br>x</p>" +
                Nest("<p style='s:1'>x</p><p style='s:1'>", "y", "</p>", n);
       }},
      {"nested-image-paragraphs-broken",
       [](std::size_t n) {
         return "<p style='a:1' <br>x</p>" +
                Nest("<p style='a:1'><span>x</span><img src=a>", "y", "</p>", n / 20);
       }},
      // Start tags that hold the next paragraph's "<p": each depth reads its
      // style from what the deeper ones left. Runs at every depth whose first
      // member opens in the start tag around it, image paragraphs, and a
      // chain left open.
      {"tangled-paragraphs",
       [](std::size_t n) {
         return Nest("<p style='margin-left:1pt' <p style='margin-left:1pt'>x</p>", "y", "</p>",
                     n / 2) +
                Nest("<p style='s:1' ", "<p style='s:1'><span>x</span><img src=a></p>", "</p>",
                     n / 4) +
                Nest("<p style='s:1'><span>x</span><img src=a>x</p><p style='s:1' ",
                     "<p style='s:1'>x</p>", "</p>", n / 8) +
                Repeat("<p style='top:1' ", n / 8);
       }},
      {"unterminated-comment", [](std::size_t n) { return "<!--" + Repeat("a<b>", n); }},
      {"unterminated-tag", [](std::size_t n) { return "<p " + Repeat("a=\"b\" ", n); }},
      {"only-less-than", [](std::size_t n) { return std::string(n, '<'); }},
      {"only-quotes", [](std::size_t n) { return Repeat("'\"", n); }},
  };
  return generators;
}

std::vector<std::pair<std::string, std::string>> BrokenDocuments() {
  const std::string long_name(5000, 'n');
  return {
      {"empty", ""},
      {"less-than", "<"},
      {"greater-than", ">"},
      {"quotes", "\"'\"'"},
      {"comment-opener", "<!--"},
      {"conditional-opener", "<!--[if gte mso 9]>"},
      {"style-at-end", "<html><head><style>"},
      {"style-comment-at-end", "<html><head><style>\r\n<!--\r\np.a {color"},
      {"rule-at-end", "<style><!-- p.MsoNormal, li.x"},
      {"attribute-at-end", "<p class="},
      {"style-value-at-end", "<p style='margin-left:"},
      {"quoted-value-at-end", "<img src=\"a.files/x"},
      {"nul-bytes", std::string("<p\0 class=a>\0x</p>\0", 19)},
      {"lone-line-ends", "<p\rclass=a\n>\r\r\n\n</p>\r"},
      {"head-only", "<html><head>"},
      {"body-only", "<body>"},
      {"table-at-end", "<table><tr><td"},
      {"span-at-end", "<span style='"},
      {"long-class-name",
       "<style><!-- ." + long_name + " {color:red} --></style><p class=" + long_name + ">x</p>"},
      {"long-tag-name", "<" + long_name + " a=b>x</" + long_name + ">"},
      {"long-attribute-value",
       "<p style='" + std::string(5000, ';') + "' title=\"" + long_name + "\">"},
      {"long-shape-id", "<v:shape id=\"" + long_name +
                            "\" style='width:1pt'></v:shape><img v:shapes=\"" + long_name +
                            "\" width=1 height=1>"},
      {"long-colour", "<body bgcolor=\"" + long_name + "\">"},
      {"long-file-name", "<a href=\"" + long_name + ".files/" + long_name + ".htm%23x\">"},
      {"negative-margin-at-end", "<p style='margin-left:-"},
      {"page-break-at-end", "<br style='page-break-before:always"},
  };
}

}  // namespace bench

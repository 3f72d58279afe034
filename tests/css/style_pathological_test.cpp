// Generated documents of the shapes that would make a careless scan
// quadratic: each runs through every style pass, which must stay linear (a
// quadratic pass would take minutes here) and must not fail.
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "webprep.h"

namespace {

std::string Repeat(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Joins its parts (appending, which keeps the compiler's overlap warnings for
// chains of temporaries away).
template <class... Parts>
std::string Cat(const Parts&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

std::string Page(const std::string& rules, const std::string& body) {
  return Cat("<html><head><style><!--\r\n", rules, "\r\n--></style></head><body>", body,
             "</body></html>");
}

struct Shape {
  const char* name;
  std::string document;
};

std::ostream& operator<<(std::ostream& out, const Shape& s) {
  return out << s.name;
}

std::string ElementPrefixes() {
  std::string rules;
  for (int i = 1; i <= 600; ++i)
    rules.append(static_cast<std::size_t>(i), 'a').append(".x\r\n{}\r\n");
  return rules;
}

class StylePathological : public testing::TestWithParam<Shape> {};

TEST_P(StylePathological, EveryPassStaysLinear) {
  const std::string& input = GetParam().document;
  const test::PassCall passes[] = {
      [](const char* s, const char* t) { return fHTMLUnkownClassDeleteCSS(s, t, 15, 0); },
      [](const char* s, const char* t) { return fHTMLChangeClassName(s, t, 0, 0); },
      [](const char* s, const char* t) { return fHTMLDeleteStylePropaty(s, t, "font-size"); },
      [](const char* s, const char* t) {
        return fHTMLChangeStylePropatyOneAdjust(s, t, "margin", 0);
      },
      [](const char* s, const char* t) { return fHTMLGdChangePt(s, t, 0, 0, 1); },
  };
  for (const test::PassCall& pass : passes) {
    const test::PassRun run = test::RunPass(pass, input);
    EXPECT_EQ(run.result, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, StylePathological,
    testing::Values(
        Shape{"LongSeparatorRun", Page(Cat("p", std::string(500000, ','), "\r\n{}"),
                                       "<p class=a style='margin-left:1gd'>")},
        Shape{"ManyTinyRules", Page(Repeat("{}", 200000), "<p class=a style='margin-left:1gd'>")},
        Shape{"UnclosedStyleComments",
              Page(Cat(Repeat("/*", 200000), "p\r\n{}"), "<p class=a style='margin-left:1gd'>")},
        Shape{"ManyRulesAndTags",
              Page(Repeat(".c\r\n{font-size:1pt;margin-top:0;margin-right:0;margin-bottom:0;"
                          "margin-left:0}\r\n",
                          20000),
                   Repeat("<p class=c style='margin-left:2gd;margin-top:0;margin-right:0;"
                          "margin-bottom:0;font-size:1pt'>",
                          20000))},
        Shape{"ManyNamesInOneTag", Page(".a\r\n{}\r\np.b\r\n{}",
                                        Cat("<", std::string(100000, 'p'), " class='",
                                            Repeat("a b ", 100000), "' style='margin-left:1gd'>"))},
        Shape{"RunOfTagOpeners",
              Page(Cat(".a\r\n{}\r\n", Repeat("pppppppppp.a\r\n{}\r\n", 50)),
                   Cat(std::string(500000, '<'), "p class=a style='margin-left:1gd'>"))},
        Shape{"ElementPrefixesOfLongTagNames",
              Page(ElementPrefixes(), Repeat(Cat("<", std::string(600, 'a'), " class='",
                                                 Repeat("x ", 100), "' style='margin-left:1gd'>"),
                                             100))},
        Shape{"UnclosedQuotedValues",
              Page(".a\r\n{}", Repeat("<p class='a style='margin-left:1gd>", 50000))},
        Shape{"LongClassNames",
              Page(Cat(".", Repeat("a b ", 100000), "\r\n{}\r\n.", std::string(200000, 'q'),
                       "\r\n{}"),
                   Cat("<p class='", Repeat("a b ", 50000),
                       "' style='margin-left:1gd'><p class=", std::string(200000, 'q'), ">"))}),
    [](const testing::TestParamInfo<Shape>& info) { return info.param.name; });

}  // namespace

#include "cli/recipes.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/arguments.h"

namespace cli {

namespace {

struct Builtin {
  const char* name;
  const char* text;
};

// Each line says why it is there, so a user can copy a recipe and edit it.
const Builtin kBuiltins[] = {
    {"word",
     "# Publishing a page that Word saved as a web page.\n"
     "#\n"
     "# Join start tags that Word broke over several lines, so every later pass\n"
     "# sees each tag whole.\n"
     "cut-tag-crlf\n"
     "# Remove what only Office reads: conditional comments, which browsers hide\n"
     "# anyway (whole); the markers of the blocks browsers show (their content\n"
     "# stays); elements and attributes of the Office namespaces; mso- declarations;\n"
     "# the @font-face and @page rules; Office's named meta elements; and the\n"
     "# inline elements that are left empty.\n"
     "delete-office-tag --conditional-comments --delete-conditions mso,vml,not-mso,other"
     " --namespace-markup --namespaces o,w,x,v,p --mso-declarations --named-meta"
     " --empty-inline --empty-style-spans\n"
     "# Drop the @font-face and @page rules and the rules and selectors that no\n"
     "# element of the page uses.\n"
     "unknown-class-delete-css --font-face --page --unused\n"
     "# Merge the four sides of margins and paddings into one declaration.\n"
     "style-property-one-adjust --property margin\n"
     "style-property-one-adjust --property padding\n"
     "# Word's layout grid means nothing to a browser.\n"
     "word-layout-grid --mode remove\n"
     "# Margins in Word's grid unit gd become em.\n"
     "gd-change-em\n"
     "# Tidy what the removals left: blanks before '>', empty style attributes,\n"
     "# stray semicolons, blank lines.\n"
     "tag-put-in-order\n"
     "# Links to fragments of other pages come out as %23: make them '#' again.\n"
     "href-fragments\n"
     "# Move the style sheet into a file of its own beside the page.\n"
     "css-separation --sheet {stem}.css --href {stem}.css --mode link\n"},
    {"excel",
     "# Publishing a sheet that Excel saved as a web page.\n"
     "#\n"
     "# Join start tags broken over several lines.\n"
     "cut-tag-crlf\n"
     "# Excel saves the whole used range: drop the empty rows at its end and the\n"
     "# empty columns on its right (the table width follows).\n"
     "delete-space-row\n"
     "delete-space-col\n"
     "# Remove what only Office reads: conditional comments (whole), the markers\n"
     "# of the blocks browsers show, Office namespace markup such as x:num, and\n"
     "# mso- declarations.\n"
     "delete-office-tag --conditional-comments --delete-conditions mso,vml,not-mso,other"
     " --namespace-markup --namespaces o,x,v --mso-declarations --named-meta\n"
     "# Drop the class rules (.xl65 ...) that no cell uses.\n"
     "delete-no-use-class\n"
     "# Merge the four sides of paddings into one declaration.\n"
     "style-property-one-adjust --property padding\n"
     "# Shorten the table markup: shared valigns move to rows, repeated heights\n"
     "# and widths go.\n"
     "table-tag-cut-down\n"
     "# Tidy what the removals left.\n"
     "tag-put-in-order\n"
     "# Move the style sheet into a file of its own beside the page.\n"
     "css-separation --sheet {stem}.css --href {stem}.css --mode link\n"},
    {"powerpoint",
     "# Publishing slides that PowerPoint saved as a web page.\n"
     "#\n"
     "# Join start tags broken over several lines.\n"
     "cut-tag-crlf\n"
     "# Remove what only Office reads: conditional comments with the vector\n"
     "# shapes in them (the pictures that browsers show stay), Office namespace\n"
     "# markup and mso- declarations.\n"
     "delete-office-tag --conditional-comments --delete-conditions mso,vml,not-mso,other"
     " --namespace-markup --namespaces o,v,p --mso-declarations --named-meta --empty-inline\n"
     "# Tidy what the removals left.\n"
     "tag-put-in-order\n"
     "# Links to fragments of other pages come out as %23: make them '#' again.\n"
     "href-fragments\n"},
};

}  // namespace

const char* BuiltinRecipe(const std::string& name) {
  for (const Builtin& b : kBuiltins)
    if (name == b.name) return b.text;
  return nullptr;
}

std::vector<std::string> BuiltinRecipeNames() {
  std::vector<std::string> names;
  for (const Builtin& b : kBuiltins) names.push_back(b.name);
  return names;
}

bool ParseRecipe(const std::string& text, const std::string& name, Recipe& recipe,
                 std::string& error) {
  recipe.name = name;
  recipe.steps.clear();
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = name + ":" + std::to_string(number) + ": ";
    std::string body = line.substr(0, line.find('#'));
    std::vector<std::string> words = SplitWords(body);
    if (words.empty()) continue;
    const Pass* pass = FindPass(words[0]);
    if (pass == nullptr) {
      error = where + "unknown pass '" + words[0] + "'";
      return false;
    }
    if (pass->min_positional != 1 || pass->max_positional != 2) {
      error = where + words[0] + " does not rewrite one document, so it cannot run in a recipe";
      return false;
    }
    Parsed parsed;
    words.erase(words.begin());
    if (!ParsePassArguments(*pass, words, parsed, error)) {
      error = where + error;
      return false;
    }
    if (!parsed.args.positional.empty() || parsed.help) {
      error = where + "a recipe line names no files (the documents come from the command line)";
      return false;
    }
    const std::size_t first = body.find_first_not_of(" \t");
    const std::size_t last = body.find_last_not_of(" \t\r");
    recipe.steps.push_back({pass, parsed.args, body.substr(first, last - first + 1)});
  }
  return true;
}

bool LoadRecipe(const std::string& name_or_path, Recipe& recipe, std::string& error) {
  if (const char* text = BuiltinRecipe(name_or_path))
    return ParseRecipe(text, name_or_path, recipe, error);
  std::ifstream in(name_or_path, std::ios::binary);
  if (!in) {
    error = "no recipe '" + name_or_path + "' (built in: word, excel, powerpoint; or a file)";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseRecipe(text.str(), name_or_path, recipe, error);
}

int RecipeCommand(int argc, char** argv) {
  const std::string verb = argc > 0 ? argv[0] : "";
  if (verb == "list" && argc == 1) {
    for (const std::string& name : BuiltinRecipeNames()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (verb == "show" && argc == 2) {
    const char* text = BuiltinRecipe(argv[1]);
    if (text == nullptr) {
      std::fprintf(stderr, "webprep: no built-in recipe '%s' (see webprep recipe list)\n", argv[1]);
      return 1;
    }
    std::fputs(text, stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: webprep recipe list | webprep recipe show NAME\n");
  return 1;
}

}  // namespace cli

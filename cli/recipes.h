// Recipes: a list of passes with their options, one a line, written as the
// pass's subcommand without file names. '#' starts a comment.
#pragma once

#include <string>
#include <vector>

#include "cli/passes.h"

namespace cli {

struct Step {
  const Pass* pass = nullptr;
  Args args;         // options only; the file names come at run time
  std::string text;  // the line, for messages
};

struct Recipe {
  std::string name;
  std::vector<Step> steps;
};

// The text of a built-in recipe ("word", "excel", "powerpoint"), or null.
const char* BuiltinRecipe(const std::string& name);
std::vector<std::string> BuiltinRecipeNames();

// Parses recipe text. Errors name the line.
bool ParseRecipe(const std::string& text, const std::string& name, Recipe& recipe,
                 std::string& error);

// A built-in recipe by name, or a recipe file by path.
bool LoadRecipe(const std::string& name_or_path, Recipe& recipe, std::string& error);

// `webprep recipe list|show NAME`.
int RecipeCommand(int argc, char** argv);

}  // namespace cli

// Reading a pass's options and positional arguments from words, as typed on
// the command line or written on a recipe line.
#pragma once

#include <string>
#include <vector>

#include "cli/passes.h"

namespace cli {

struct Parsed {
  Args args;
  bool help = false;  // --help was given
};

// Parses `words` (everything after the pass's name). On a bad option returns
// false with a one-line message in `error`. Positional arguments are kept as
// given; fallbacks are applied to the options not given.
bool ParsePassArguments(const Pass& pass, const std::vector<std::string>& words, Parsed& parsed,
                        std::string& error);

const Pass* FindPass(const std::string& command);

// Splits a line into words at blanks; double quotes group a word.
std::vector<std::string> SplitWords(const std::string& line);

}  // namespace cli

// The table of passes that the command line offers: one entry per export.
#pragma once

#include <vector>

#include "cli/options.h"

namespace cli {

// How the export's result reads.
enum class Success {
  kOne,       // 1 written, 0 not
  kZero,      // 0 success, -1 failure
  kPositive,  // a count; 0 is failure
  kAny,       // a query: the entry prints its answer and every result is success
};

struct Pass {
  const char* command;  // kebab case, after the export
  const char* exported;
  const char* summary;
  const char* usage;  // the positional arguments
  int min_positional;
  int max_positional;  // with max 2 and one given, the second defaults to the first
  std::vector<Option> options;
  int (*run)(const Args& args);  // calls the export, returns its result
  Success success = Success::kOne;
};

const std::vector<Pass>& Passes();

}  // namespace cli

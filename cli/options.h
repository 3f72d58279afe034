// Command-line options of the passes: how an option is named, parsed and
// handed to the export.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cli {

enum class Kind {
  kNumber,  // a 32-bit word, decimal or 0x hex (also negative)
  kFlag,    // no value; sets `bit` in the word named `word`
  kSet,     // comma-separated names, each setting its bits in the word
  kChoice,  // one name (or a number) that becomes the word
  kText,    // a string handed over as it stands
  kPath,    // a file the pass reads or writes besides SOURCE and TARGET
  kFloat,   // a decimal number with a fraction
};

struct Choice {
  const char* name;
  std::uint32_t value;
};

struct Option {
  const char* name;  // long name, without "--"
  Kind kind;
  const char* help;
  const char* word = nullptr;  // kFlag: the word it sets a bit in (kNumber, kSet, kChoice: itself)
  std::uint32_t bit = 0;
  std::vector<Choice> choices = {};
  const char* fallback = nullptr;  // the value used when the option is not given
};

// What the command line gave one pass.
class Args {
 public:
  std::vector<std::string> positional;

  std::uint32_t Word(const std::string& name) const;
  int Int(const std::string& name) const { return static_cast<int>(Word(name)); }
  const char* Text(const std::string& name) const;
  int TextLength(const std::string& name) const;
  float Float(const std::string& name) const;

  std::map<std::string, std::uint32_t> words;
  std::map<std::string, std::string> texts;
  std::map<std::string, float> floats;
};

// Parses a number in decimal or 0x hex; false when it is not one.
bool ParseNumber(const std::string& text, std::uint32_t& value);

// Applies option `option` with `value` (empty for flags) to `args`; on a bad
// value returns false with a message in `error`.
bool ApplyOption(const Option& option, const std::string& value, Args& args, std::string& error);

// Sets every option that was not given to its fallback.
void ApplyFallbacks(const std::vector<Option>& options, Args& args);

// One line per option, for --help.
std::string DescribeOptions(const std::vector<Option>& options);

}  // namespace cli

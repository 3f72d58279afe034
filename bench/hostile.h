// Documents that push the passes to their worst cases: deep nesting, long
// runs, many tables, rules, images and page breaks, and broken markup.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct Hostile {
  const char* name;
  std::string (*make)(std::size_t size);  // about `size` bytes
};

// Generators that scale with the size, for time measurements.
const std::vector<Hostile>& HostileGenerators();

// Short broken documents: unterminated markup at the very end, stray
// delimiters, NUL bytes, lone line ends, overlong names and values.
std::vector<std::pair<std::string, std::string>> BrokenDocuments();

}  // namespace bench

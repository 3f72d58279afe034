#include "cli/arguments.h"

namespace cli {
namespace {

const Option* FindOption(const Pass& pass, const std::string& name) {
  for (const Option& option : pass.options)
    if (name == option.name) return &option;
  return nullptr;
}

}  // namespace

const Pass* FindPass(const std::string& command) {
  for (const Pass& pass : Passes())
    if (command == pass.command) return &pass;
  return nullptr;
}

bool ParsePassArguments(const Pass& pass, const std::vector<std::string>& words, Parsed& parsed,
                        std::string& error) {
  Args& args = parsed.args;
  bool options_done = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_done || word.size() < 3 || word.compare(0, 2, "--") != 0) {
      args.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    if (word == "--help") {
      parsed.help = true;
      return true;
    }
    std::string name = word.substr(2);
    std::string value;
    bool has_value = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const Option* option = FindOption(pass, name);
    if (option == nullptr) {
      error = std::string(pass.command) + ": unknown option --" + name;
      return false;
    }
    if (option->kind != Kind::kFlag && !has_value) {
      if (i + 1 >= words.size()) {
        error = std::string(pass.command) + ": --" + name + " needs a value";
        return false;
      }
      value = words[++i];
    }
    if (!ApplyOption(*option, value, args, error)) {
      error = std::string(pass.command) + ": " + error;
      return false;
    }
  }
  ApplyFallbacks(pass.options, args);
  return true;
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

}  // namespace cli

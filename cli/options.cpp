#include "cli/options.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace cli {

std::uint32_t Args::Word(const std::string& name) const {
  auto it = words.find(name);
  return it == words.end() ? 0 : it->second;
}

const char* Args::Text(const std::string& name) const {
  auto it = texts.find(name);
  return it == texts.end() ? "" : it->second.c_str();
}

int Args::TextLength(const std::string& name) const {
  auto it = texts.find(name);
  return it == texts.end() ? 0 : static_cast<int>(it->second.size());
}

float Args::Float(const std::string& name) const {
  auto it = floats.find(name);
  return it == floats.end() ? 0.0f : it->second;
}

bool ParseNumber(const std::string& text, std::uint32_t& value) {
  if (text.empty()) return false;
  const char* s = text.c_str();
  bool minus = false;
  if (*s == '-') {
    minus = true;
    ++s;
  }
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  if (*s == 0) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s, &end, base);
  if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull || *s == '-' || *s == '+') return false;
  value = static_cast<std::uint32_t>(minus ? 0u - v : v);
  return true;
}

namespace {

const char* WordOf(const Option& option) {
  return option.word ? option.word : option.name;
}

bool LookUp(const Option& option, const std::string& name, std::uint32_t& value) {
  for (const Choice& c : option.choices) {
    if (name == c.name) {
      value = c.value;
      return true;
    }
  }
  return ParseNumber(name, value);
}

std::string ChoiceNames(const Option& option) {
  std::string names;
  for (const Choice& c : option.choices) {
    if (!names.empty()) names += ", ";
    names += c.name;
  }
  return names;
}

}  // namespace

bool ApplyOption(const Option& option, const std::string& value, Args& args, std::string& error) {
  const std::string word = WordOf(option);
  std::uint32_t v = 0;
  switch (option.kind) {
    case Kind::kFlag: args.words[word] |= option.bit; return true;
    case Kind::kNumber:
      if (!ParseNumber(value, v)) {
        error = "--" + std::string(option.name) + " needs a number, not '" + value + "'";
        return false;
      }
      args.words[word] |= v;
      return true;
    case Kind::kSet: {
      std::stringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) {
        if (item.empty()) continue;
        if (!LookUp(option, item, v)) {
          error = "--" + std::string(option.name) + ": unknown '" + item + "' (one of " +
                  ChoiceNames(option) + ")";
          return false;
        }
        args.words[word] |= v;
      }
      return true;
    }
    case Kind::kChoice:
      if (!LookUp(option, value, v)) {
        error = "--" + std::string(option.name) + ": unknown '" + value + "' (one of " +
                ChoiceNames(option) + ")";
        return false;
      }
      args.words[word] = v;
      return true;
    case Kind::kText:
    case Kind::kPath: args.texts[word] = value; return true;
    case Kind::kFloat: {
      char* end = nullptr;
      errno = 0;
      const float f = std::strtof(value.c_str(), &end);
      if (value.empty() || *end != 0 || errno != 0) {
        error = "--" + std::string(option.name) + " needs a decimal number, not '" + value + "'";
        return false;
      }
      args.floats[word] = f;
      return true;
    }
  }
  return false;
}

void ApplyFallbacks(const std::vector<Option>& options, Args& args) {
  for (const Option& option : options) {
    if (option.fallback == nullptr) continue;
    const std::string word = WordOf(option);
    std::string ignored;
    if ((option.kind == Kind::kText || option.kind == Kind::kPath) && !args.texts.count(word)) {
      args.texts[word] = option.fallback;
    } else if (option.kind == Kind::kFloat && !args.floats.count(word)) {
      ApplyOption(option, option.fallback, args, ignored);
    } else if ((option.kind == Kind::kNumber || option.kind == Kind::kChoice ||
                option.kind == Kind::kSet) &&
               !args.words.count(word)) {
      ApplyOption(option, option.fallback, args, ignored);
    }
  }
}

std::string DescribeOptions(const std::vector<Option>& options) {
  std::ostringstream out;
  for (const Option& option : options) {
    std::string head = "  --" + std::string(option.name);
    switch (option.kind) {
      case Kind::kFlag: break;
      case Kind::kNumber: head += " N"; break;
      case Kind::kSet: head += " A,B,..."; break;
      case Kind::kChoice: head += " NAME"; break;
      case Kind::kText: head += " TEXT"; break;
      case Kind::kPath: head += " FILE"; break;
      case Kind::kFloat: head += " X.Y"; break;
    }
    if (head.size() < 30) head.resize(30, ' ');
    out << head << ' ' << option.help;
    if (!option.choices.empty()) out << " (" << ChoiceNames(option) << ")";
    if (option.fallback != nullptr) out << " [default: " << option.fallback << "]";
    out << '\n';
  }
  return out.str();
}

}  // namespace cli

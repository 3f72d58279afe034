// Every pass on broken and pathological documents, with its options all
// clear, all set, and only the lowest bit set: no crash (the asan preset
// checks every access), a result the pass may return, and nothing written
// when it reports failure.
#include <gtest/gtest.h>

#include <string>

#include "bench/hostile.h"
#include "cli/passes.h"
#include "support.h"

namespace {

const cli::Pass* PassNamed(const std::string& command) {
  for (const cli::Pass& pass : cli::Passes())
    if (command == pass.command) return &pass;
  return nullptr;
}

std::vector<std::string> Commands() {
  std::vector<std::string> commands;
  for (const cli::Pass& pass : cli::Passes()) commands.push_back(pass.command);
  return commands;
}

bool Allowed(cli::Success success, int result) {
  switch (success) {
    case cli::Success::kOne: return result == 0 || result == 1;
    case cli::Success::kZero: return result == 0 || result == -1;
    case cli::Success::kPositive: return result >= 0;
    case cli::Success::kAny: return true;
  }
  return false;
}

bool Written(cli::Success success, int result) {
  switch (success) {
    case cli::Success::kOne: return result == 1;
    case cli::Success::kZero: return result == 0;
    case cli::Success::kPositive: return result > 0;
    case cli::Success::kAny: return false;
  }
  return false;
}

// Runs the pass on `document` with every option word set to `word`.
void RunHostile(const cli::Pass& pass, const std::string& name, const std::string& document,
                std::uint32_t word) {
  test::TempDir dir;
  cli::Args args;
  for (const cli::Option& option : pass.options) {
    const std::string key = option.word ? option.word : option.name;
    switch (option.kind) {
      case cli::Kind::kFlag:
        if (word & 1) args.words[key] |= option.bit;
        break;
      case cli::Kind::kNumber:
      case cli::Kind::kSet:
      case cli::Kind::kChoice: args.words[key] = word; break;
      case cli::Kind::kText: args.texts[key] = word ? document.substr(0, 300) : ""; break;
      case cli::Kind::kFloat: args.floats[key] = word ? -1e30f : 0.0f; break;
      case cli::Kind::kPath:
        args.texts[key] = dir.Path(std::string("side-") + option.name + ".htm");
        if (word) test::WriteFile(args.texts[key], document);
        break;
    }
  }
  test::WriteFile(dir.Path("source.htm"), document);
  args.positional = {dir.Path("source.htm")};
  if (pass.max_positional >= 2) args.positional.push_back(dir.Path("target.htm"));
  const int result = pass.run(args);
  const std::string what =
      std::string(pass.command) + " on " + name + " with options 0x" + std::to_string(word);
  EXPECT_TRUE(Allowed(pass.success, result)) << what << " returned " << result;
  if (pass.max_positional >= 2 && pass.success == cli::Success::kOne &&
      !Written(pass.success, result)) {
    EXPECT_FALSE(test::Exists(dir.Path("target.htm"))) << what << ": failed but wrote its target";
  }
}

class HostileDocuments : public testing::TestWithParam<std::string> {};

TEST_P(HostileDocuments, NoCrashAndASoundResult) {
  const cli::Pass* pass = PassNamed(GetParam());
  ASSERT_NE(pass, nullptr);
  for (std::uint32_t word : {0u, 0xFFFFFFFFu, 1u}) {
    for (const auto& [name, document] : bench::BrokenDocuments())
      RunHostile(*pass, name, document, word);
    for (const bench::Hostile& hostile : bench::HostileGenerators())
      RunHostile(*pass, hostile.name, hostile.make(20000), word);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPass, HostileDocuments, testing::ValuesIn(Commands()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace

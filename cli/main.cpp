// webprep: runs one pass of the libraries over a document.
//
//   webprep <pass> [options] SOURCE [TARGET]
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/passes.h"
#include "cli/publish.h"
#include "cli/recipes.h"

namespace cli {
namespace {

constexpr const char* kProgram = "webprep";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 1;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: %s <pass> [options] SOURCE [TARGET]\n"
               "       %s <pass> --help\n"
               "       %s publish [--recipe NAME|FILE] [-o OUTDIR | --in-place] [-j N] PATH...\n"
               "       %s recipe list | show NAME\n\n"
               "Rewrites an HTML document saved by Word, Excel or PowerPoint. TARGET\n"
               "defaults to SOURCE (rewritten in place). Numbers are decimal or 0x hex.\n\n"
               "passes:\n",
               kProgram, kProgram, kProgram, kProgram);
  for (const Pass& pass : Passes()) std::fprintf(out, "  %-26s %s\n", pass.command, pass.summary);
}

void PrintPassHelp(const Pass& pass) {
  std::printf("usage: %s %s [options] %s\n\n%s (%s).\n", kProgram, pass.command, pass.usage,
              pass.summary, pass.exported);
  if (!pass.options.empty()) std::printf("\noptions:\n%s", DescribeOptions(pass.options).c_str());
}

// A clearer message than the pass's 0 for the usual mistakes with a source.
bool CheckSource(const std::string& path, bool writable, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  // Passes open their source for writing too, so a read-only file fails them.
  if (writable && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    error = path + ": read-only file (passes need write permission on their source)";
    return false;
  }
  return true;
}

bool Succeeded(Success success, int result) {
  switch (success) {
    case Success::kOne: return result == 1;
    case Success::kZero: return result == 0;
    case Success::kPositive: return result > 0;
    case Success::kAny: return true;
  }
  return false;
}

int RunPass(const Pass& pass, int argc, char** argv) {
  Parsed parsed;
  std::string error;
  if (!ParsePassArguments(pass, std::vector<std::string>(argv, argv + argc), parsed, error))
    return Fail(error);
  if (parsed.help) {
    PrintPassHelp(pass);
    return 0;
  }
  Args& args = parsed.args;
  const int count = static_cast<int>(args.positional.size());
  if (count < pass.min_positional || count > pass.max_positional)
    return Fail(std::string(pass.command) + ": expected " + pass.usage + " (see " + kProgram + " " +
                pass.command + " --help)");
  if (count == 1 && pass.max_positional == 2) args.positional.push_back(args.positional[0]);

  if (!CheckSource(args.positional[0], pass.success != Success::kAny, error)) return Fail(error);
  const int result = pass.run(args);
  if (!Succeeded(pass.success, result))
    return Fail(std::string(pass.command) + " failed on " + args.positional[0] + " (result " +
                std::to_string(result) + "; nothing written)");
  if (pass.success == Success::kPositive) std::printf("%d\n", result);
  return 0;
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv) {
  using namespace cli;
  if (argc < 2) {
    PrintUsage(stderr);
    return 1;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintUsage(stdout);
    return 0;
  }
  if (first == "recipe") return RecipeCommand(argc - 2, argv + 2);
  if (first == "publish") return PublishCommand(argc - 2, argv + 2);
  const Pass* pass = FindPass(argv[1]);
  if (pass == nullptr) return Fail("unknown pass '" + first + "' (see " + kProgram + " --help)");
  return RunPass(*pass, argc - 2, argv + 2);
}

// Runs every pass on the pathological documents at 100 KB and 1 MB and prints
// how its time grows: a linear pass takes about 10 times as long on the ten
// times larger document; a ratio far above that shows superlinear work.
//
//   webprep_scaling [PASS...]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/hostile.h"
#include "bench/sample_args.h"
#include "cli/passes.h"

namespace {

double Seconds(const cli::Pass& pass, const cli::Args& args) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pass.run(args);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (best > 5) break;  // slow enough to tell without repeating
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> only(argv + 1, argv + argc);
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("webprep-scaling-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(folder);
  std::printf("| pass | document | 100 KB (ms) | 1 MB (ms) | ratio |\n|---|---|---:|---:|---:|\n");
  int superlinear = 0;
  for (const cli::Pass& pass : cli::Passes()) {
    if (!only.empty() && std::find(only.begin(), only.end(), pass.command) == only.end()) continue;
    if (pass.success == cli::Success::kZero) continue;  // renames a file
    for (const bench::Hostile& hostile : bench::HostileGenerators()) {
      double times[2];
      const std::size_t sizes[2] = {100000, 1000000};
      for (int k = 0; k < 2; ++k) {
        const std::string source = folder + "/source.htm";
        std::ofstream(source, std::ios::binary) << hostile.make(sizes[k]);
        cli::Args args;
        args.positional = {source, folder + "/target.htm"};
        if (pass.max_positional < 2) args.positional.resize(1);
        for (const cli::Option& option : pass.options)
          if (option.kind == cli::Kind::kPath) {
            std::ofstream(folder + "/side.htm", std::ios::binary) << bench::kSideFile;
            args.texts[option.name] = folder + "/side.htm";
          }
        bench::AddSampleTexts(pass, args);
        cli::ApplyFallbacks(pass.options, args);
        // Passes that print (detect) write to nowhere while timed.
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        times[k] = Seconds(pass, args);
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(null);
      }
      const double ratio = times[1] / std::max(times[0], 1e-6);
      // Below a few milliseconds the figures are noise, not growth.
      const bool flagged = ratio > 20 && times[1] > 0.02;
      superlinear += flagged;
      std::printf("| %s | %s | %.2f | %.2f | %.1f%s |\n", pass.command, hostile.name,
                  times[0] * 1e3, times[1] * 1e3, ratio, flagged ? " (superlinear)" : "");
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  std::printf("\n%d superlinear case(s)\n", superlinear);
  return superlinear == 0 ? 0 : 1;
}

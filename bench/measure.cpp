// Times each pass of the command line against the floor on the same file in
// the same run, and takes its peak memory:
//
//   webprep_measure [--size MB] [--runs N] [--cli PATH] [PASS...]
//
// The floor reads the file whole and writes the same bytes to a target, which
// is what any pass must at least do. Each pass and the floor run as a fresh
// process (the webprep program, or this one with --floor), so the peak
// resident size is that of the run alone. Prints a Markdown table: time as a
// ratio to the floor, and peak memory as a ratio to the file size.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

#include "bench/documents.h"
#include "bench/sample_args.h"
#include "cli/passes.h"
#include "frame/pass_frame.h"

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  bool ok = false;
};

Run Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  Run run;
  // The passes' own output (detect prints its finding) stays off the table.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage;
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

int runs = 3;

// The best of `runs` runs.
Run Best(const std::vector<std::string>& argv) {
  Run best;
  for (int i = 0; i < runs; ++i) {
    Run r = Spawn(argv);
    if (i == 0 || r.seconds < best.seconds) best = r;
  }
  return best;
}

int Floor(const char* source, const char* target) {
  wp::Document doc;
  if (!wp::ReadSource(source, doc)) return 1;
  return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 0 : 1;
}

std::string SelfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "webprep_measure";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--floor") == 0) return Floor(argv[2], argv[3]);
  std::size_t megabytes = 20;
  std::string cli_path = std::filesystem::path(SelfPath()).parent_path().parent_path() / "webprep";
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      megabytes = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc) {
      cli_path = argv[++i];
    } else {
      only.push_back(argv[i]);
    }
  }
  // A folder of its own: several runs at once must not share documents.
  const std::string folder =
      std::filesystem::temp_directory_path() / ("webprep-measure-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Kind {
    const char* name;
    std::string (*make)(std::size_t);
  } kinds[] = {
      {"word", bench::WordReport}, {"excel", bench::ExcelGrid}, {"images", bench::ImagePage}};

  std::printf("| pass | document | MB/s | time / floor | peak memory / file |\n");
  std::printf("|---|---|---:|---:|---:|\n");
  for (const Kind& kind : kinds) {
    const std::string source = folder + "/" + kind.name + ".htm";
    // Made in a child of its own: a spawned run inherits this process's peak
    // memory as its starting figure, so this one must stay small.
    if (pid_t pid = ::fork(); pid == 0) {
      std::ofstream(source, std::ios::binary) << kind.make(megabytes << 20);
      std::_Exit(0);
    } else {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    const double size = static_cast<double>(std::filesystem::file_size(source));
    const std::string target = folder + "/target.htm";
    // A target of its own: a pass before may have left anything at `target`.
    const std::string floor_target = folder + "/floor-" + kind.name + ".htm";
    const Run floor = Best({SelfPath(), "--floor", source, floor_target});
    std::filesystem::remove(floor_target);
    std::printf("| (floor: read and write) | %s | %.0f | 1.00 | %.2f |\n", kind.name,
                size / floor.seconds / 1e6, floor.peak_kb * 1024.0 / size);
    for (const cli::Pass& pass : cli::Passes()) {
      if (!only.empty() && std::find(only.begin(), only.end(), pass.command) == only.end())
        continue;
      if (pass.success == cli::Success::kZero) continue;  // renames a file: nothing to scan
      std::vector<std::string> args = {cli_path, pass.command};
      for (const cli::Option& option : pass.options)
        if (option.kind == cli::Kind::kPath) {
          const std::string side = folder + "/side-" + option.name + ".htm";
          std::ofstream(side, std::ios::binary) << bench::kSideFile;
          args.push_back(std::string("--") + option.name);
          args.push_back(side);
        }
      std::size_t count = 0;
      const bench::SampleText* samples = bench::SampleTexts(count);
      for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(samples[i].command, pass.command) == 0) {
          args.push_back(std::string("--") + samples[i].option);
          args.push_back(samples[i].value);
        }
      args.push_back(source);
      if (pass.max_positional >= 2) args.push_back(target);
      const Run run = Best(args);
      std::printf("| %s | %s | %.0f | %.2f | %.2f |%s\n", pass.command, kind.name,
                  size / run.seconds / 1e6, run.seconds / floor.seconds,
                  run.peak_kb * 1024.0 / size, run.ok ? "" : " (result: not written)");
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}

// Every export on generated documents of 1 MB and 10 MB (100 MB too with
// WEBPREP_BENCH_LARGE=1), reporting bytes per second. Each pass runs with the
// options of its command-line entry's defaults.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "cli/passes.h"

namespace {

std::string Folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base ? base : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
        "/webprep-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Document {
  const char* name;
  std::string (*make)(std::size_t);
};

const Document kDocuments[] = {
    {"word", bench::WordReport}, {"excel", bench::ExcelGrid}, {"images", bench::ImagePage}};

void RunPass(benchmark::State& state, const cli::Pass* pass, const std::string& source) {
  cli::Args args;
  args.positional = {source, Folder() + "/target.htm"};
  if (pass->max_positional < 2) args.positional.resize(1);
  for (const cli::Option& option : pass->options)
    if (option.kind == cli::Kind::kPath) args.texts[option.name] = Folder() + "/side.htm";
  cli::ApplyFallbacks(pass->options, args);
  const auto size = std::filesystem::file_size(source);
  if (pass->success == cli::Success::kZero) {
    // The rename moves its source: move it there and back each iteration.
    cli::Args back = args;
    std::swap(back.positional[0], back.positional[1]);
    for (auto _ : state) benchmark::DoNotOptimize(pass->run(args) + pass->run(back));
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(pass->run(args));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void RegisterAll() {
  std::vector<std::size_t> sizes = {1u << 20, 10u << 20};
  if (std::getenv("WEBPREP_BENCH_LARGE")) sizes.push_back(100u << 20);
  for (const Document& doc : kDocuments) {
    for (std::size_t size : sizes) {
      const std::string source =
          Folder() + "/" + doc.name + "-" + std::to_string(size >> 20) + "mb.htm";
      Write(source, doc.make(size));
      for (const cli::Pass& pass : cli::Passes()) {
        const std::string name =
            std::string(pass.command) + "/" + doc.name + "/" + std::to_string(size >> 20) + "MB";
        benchmark::RegisterBenchmark(name.c_str(), RunPass, &pass, source)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}

// webprep publish [--recipe NAME|FILE] [-o OUTDIR | --in-place] [-j N] PATH...
//
// Each document is worked on as a copy beside its output (a hidden temporary
// file in the same folder), and the copy replaces the output only when every
// step of the recipe succeeded, so a failure never leaves a half-published
// page nor touches a source.
#include "cli/publish.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/recipes.h"
#include "webprep.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

struct Job {
  fs::path source;
  fs::path output;
};

enum class Outcome { kDone, kSkipped, kFailed };

struct Report {
  Outcome outcome = Outcome::kFailed;
  std::string message;
  std::uintmax_t before = 0;
  std::uintmax_t after = 0;
};

bool IsPage(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".htm" || ext == ".html";
}

// The documents under each PATH, with the output each one goes to.
bool CollectJobs(const std::vector<std::string>& paths, const std::optional<fs::path>& outdir,
                 std::vector<Job>& jobs, std::string& error) {
  for (const std::string& p : paths) {
    const fs::path path(p);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      jobs.push_back({path, outdir ? *outdir / path.filename() : path});
    } else if (fs::is_directory(path, ec)) {
      std::vector<fs::path> found;
      for (auto it = fs::recursive_directory_iterator(path, ec);
           it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && IsPage(it->path())) found.push_back(it->path());
      }
      std::sort(found.begin(), found.end());
      for (const fs::path& f : found)
        jobs.push_back({f, outdir ? *outdir / fs::relative(f, path) : f});
    } else {
      error = p + ": no such file or folder";
      return false;
    }
  }
  return true;
}

// Replaces {stem} and {name} with the output's file stem and name, and makes
// a relative side-file path relative to the output's folder.
void BindStep(const Step& step, const fs::path& work, const fs::path& output, Args& args) {
  args = step.args;
  args.positional = {work.string(), work.string()};
  for (const Option& option : step.pass->options) {
    if (option.kind != Kind::kPath && option.kind != Kind::kText) continue;
    auto it = args.texts.find(option.word ? option.word : option.name);
    if (it == args.texts.end()) continue;
    std::string& value = it->second;
    for (const auto& [key, with] :
         {std::pair<std::string, std::string>{"{stem}", output.stem().string()},
          {"{name}", output.filename().string()}}) {
      for (std::size_t at; (at = value.find(key)) != std::string::npos;)
        value.replace(at, key.size(), with);
    }
    if (option.kind == Kind::kPath && fs::path(value).is_relative())
      value = (output.parent_path() / value).string();
  }
}

const char* kGenerators[] = {nullptr, "word", "excel", "powerpoint"};

// Office keeps a page's pictures and parts in a folder beside it (NAME_files
// or NAME.files). Copies it beside the output, leaving out the pages that are
// published on their own.
void CopySupportFolder(const Job& job, const std::set<fs::path>& published) {
  for (const char* suffix : {"_files", ".files"}) {
    const std::string name = job.source.stem().string() + suffix;
    const fs::path from = job.source.parent_path() / name;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) continue;
    const fs::path to = job.output.parent_path() / name;
    for (auto it = fs::recursive_directory_iterator(from, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path target = to / fs::relative(it->path(), from, ec);
      if (it->is_directory()) {
        fs::create_directories(target, ec);
      } else if (!published.count(it->path())) {
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
      }
    }
  }
}

Report Publish(const Job& job, const Recipe* chosen,
               const std::map<std::string, Recipe>& builtins) {
  Report report;
  std::error_code ec;
  report.before = fs::file_size(job.source, ec);
  const Recipe* recipe = chosen;
  if (recipe == nullptr) {
    const int app = fCheckOfficeApp(job.source.string().c_str());
    if (app < 1 || app > 3) {
      report.outcome = Outcome::kSkipped;
      report.message =
          job.source.string() + ": not written by Word, Excel or PowerPoint; left alone";
      return report;
    }
    recipe = &builtins.at(kGenerators[app]);
  }
  fs::create_directories(job.output.parent_path().empty() ? "." : job.output.parent_path(), ec);
  const fs::path work =
      job.output.parent_path() /
      ("." + job.output.filename().string() + ".webprep-" + std::to_string(::getpid()) + "-" +
       std::to_string(std::hash<std::string>{}(job.source.string())));
  fs::copy_file(job.source, work, fs::copy_options::overwrite_existing, ec);
  if (!ec)
    fs::permissions(work, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ec);
  if (ec) {
    report.message =
        job.source.string() + ": cannot copy to " + work.string() + ": " + ec.message();
    fs::remove(work, ec);
    return report;
  }
  for (const Step& step : recipe->steps) {
    Args args;
    BindStep(step, work, job.output, args);
    if (step.pass->run(args) != 1) {
      report.message = job.source.string() + ": '" + step.text + "' failed (recipe " +
                       recipe->name + "); nothing published";
      fs::remove(work, ec);
      return report;
    }
  }
  report.after = fs::file_size(work, ec);
  fs::rename(work, job.output, ec);
  if (ec) {
    report.message = job.output.string() + ": cannot replace: " + ec.message();
    fs::remove(work, ec);
    return report;
  }
  report.outcome = Outcome::kDone;
  return report;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: webprep publish [--recipe NAME|FILE] [-o OUTDIR | --in-place] [-j N] PATH...\n");
  return 1;
}

std::string Megabytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return bytes < 100000 ? std::to_string(bytes) + " bytes" : text;
}

}  // namespace

int PublishCommand(int argc, char** argv) {
  std::optional<std::string> recipe_name;
  std::optional<fs::path> outdir;
  bool in_place = false;
  unsigned threads = 1;
  std::vector<std::string> paths;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--recipe") {
      const char* v = value();
      if (!v) return Usage();
      recipe_name = v;
    } else if (a == "-o" || a == "--output") {
      const char* v = value();
      if (!v) return Usage();
      outdir = fs::path(v);
    } else if (a == "--in-place") {
      in_place = true;
    } else if (a == "-j" || a == "--jobs") {
      const char* v = value();
      if (!v || std::atoi(v) < 1) return Usage();
      threads = static_cast<unsigned>(std::atoi(v));
    } else if (a == "--help") {
      std::printf(
          "usage: webprep publish [--recipe NAME|FILE] [-o OUTDIR | --in-place] [-j N] PATH...\n\n"
          "Turns pages saved by Word, Excel or PowerPoint into clean pages. PATH is a page or a\n"
          "folder (searched for .htm and .html). Without --recipe the application that wrote\n"
          "each page chooses the built-in recipe (webprep recipe list); other pages are left\n"
          "alone. Output goes to OUTDIR (default: ./published), or replaces each source with\n"
          "--in-place, only when its whole recipe succeeded. -j runs N documents at once.\n");
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "webprep: publish: unknown option %s\n", a.c_str());
      return 1;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty() || (in_place && outdir)) return Usage();
  if (!in_place && !outdir) outdir = fs::path("published");

  std::string error;
  Recipe chosen;
  if (recipe_name && !LoadRecipe(*recipe_name, chosen, error)) {
    std::fprintf(stderr, "webprep: %s\n", error.c_str());
    return 1;
  }
  std::map<std::string, Recipe> builtins;
  for (const std::string& name : BuiltinRecipeNames()) LoadRecipe(name, builtins[name], error);

  std::vector<Job> jobs;
  if (!CollectJobs(paths, outdir, jobs, error)) {
    std::fprintf(stderr, "webprep: %s\n", error.c_str());
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  std::set<fs::path> published;
  for (const Job& job : jobs) published.insert(job.source);
  std::vector<Report> reports(jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::mutex progress_lock;
  const bool progress = ::isatty(2) && jobs.size() > 5;
  auto worker = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) {
      reports[i] = Publish(jobs[i], recipe_name ? &chosen : nullptr, builtins);
      if (outdir && reports[i].outcome == Outcome::kDone) CopySupportFolder(jobs[i], published);
      const std::size_t done = ++finished;
      if (progress) {
        std::lock_guard<std::mutex> lock(progress_lock);
        const int width = 30;
        const int filled = static_cast<int>(done * width / jobs.size());
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), done, jobs.size());
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < std::min<std::size_t>(threads, jobs.size()); ++t)
    pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  if (progress) std::fprintf(stderr, "\n");

  std::size_t done = 0, skipped = 0, failed = 0;
  std::uintmax_t before = 0, after = 0;
  for (const Report& r : reports) {
    if (!r.message.empty()) std::fprintf(stderr, "webprep: %s\n", r.message.c_str());
    if (r.outcome == Outcome::kDone) {
      ++done;
      before += r.before;
      after += r.after;
    }
    skipped += r.outcome == Outcome::kSkipped;
    failed += r.outcome == Outcome::kFailed;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "published %zu, skipped %zu, failed %zu: %s -> %s in %.2f s%s%s\n", done,
               skipped, failed, Megabytes(before).c_str(), Megabytes(after).c_str(), seconds,
               outdir ? ", into " : "", outdir ? outdir->string().c_str() : "");
  return failed == 0 ? 0 : 1;
}

}  // namespace cli

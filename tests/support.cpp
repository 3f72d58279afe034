#include "support.h"

#ifdef WEBPREP_CLI
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace test {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path path = fs::temp_directory_path() / ("webprep-test-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(path, error)) path_ = path.generic_string();
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore write permission on anything a test made read-only.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

PassRun RunPass(const PassCall& pass, const std::string& input) {
  TempDir dir;
  const std::string source = dir.Path("source.htm");
  const std::string target = dir.Path("target.htm");
  WriteFile(source, input);
  PassRun run;
  run.result = pass(source.c_str(), target.c_str());
  if (auto bytes = ReadFile(target)) {
    run.output = *bytes;
    run.written = true;
  }
  return run;
}

#ifdef WEBPREP_CLI
bool CliAvailable() {
  return true;
}

int RunCli(const std::string& arguments, std::string* output) {
  const std::string command = std::string(WEBPREP_CLI) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
    if (output != nullptr) output->append(chunk, got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#else
bool CliAvailable() {
  return false;
}
int RunCli(const std::string&, std::string*) {
  return -1;
}
#endif

std::vector<std::string> CorpusDocuments() {
  std::vector<std::string> documents;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(WEBPREP_CORPUS, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string ext = it->path().extension().string();
    if (it->is_regular_file() && (ext == ".htm" || ext == ".html"))
      documents.push_back(it->path().string());
  }
  std::sort(documents.begin(), documents.end());
  return documents;
}

}  // namespace test

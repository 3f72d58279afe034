// Helpers for the tests: temporary folders, whole-file reads and writes, and
// running a pass on a document held in a string.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Takes every write permission away (the read-only attribute on Windows).
void MakeReadOnly(const std::string& path);

// The signature every document pass has up to its own options.
using PassCall = std::function<int(const char* source, const char* target)>;

struct PassRun {
  int result = -1;
  std::string output;  // the target's bytes; empty when it was not written
  bool written = false;
};

// Writes `input` to a source file, runs the pass into a separate target and
// returns the result with the target's bytes.
PassRun RunPass(const PassCall& pass, const std::string& input);

// Runs the webprep program with `arguments` (a shell command line after the
// program's name) and returns its exit status, with its standard output and
// error in `output` when asked. Where no command line is built (the Windows
// build) there is nothing to run: CliAvailable() is false.
bool CliAvailable();
int RunCli(const std::string& arguments, std::string* output = nullptr);

// The documents of the corpus of real Office pages (empty when it is missing).
std::vector<std::string> CorpusDocuments();

}  // namespace test

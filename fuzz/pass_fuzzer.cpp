// A libFuzzer target for one export, chosen by the name that the target's
// build gives it (kFuzzExport). The input feeds the pass's options first, in
// the order of its command-line table entry, and the document after them.
//
// Each input runs the pass twice on fresh files and checks what every pass
// promises: its result is one it may return; a failure leaves the target
// untouched (not created, or the source unchanged when they are one file);
// the same input writes the same files; and, for the passes that promise it,
// a second run on the output changes nothing.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cli/passes.h"

extern const char* const kFuzzExport;

namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
    return w;
  }
  std::string Bytes(std::size_t count) {
    count = std::min(count, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return s;
  }
  std::string Rest() { return Bytes(size_ - pos_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

const cli::Pass& ThePass() {
  for (const cli::Pass& pass : cli::Passes())
    if (std::strcmp(pass.exported, kFuzzExport) == 0) return pass;
  std::fprintf(stderr, "no command-line entry for %s\n", kFuzzExport);
  std::abort();
}

std::string Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/webprep-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

using Files = std::map<std::string, std::string>;

Files ReadFolder() {
  Files files;
  DIR* dir = ::opendir(Folder().c_str());
  while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = Folder() + "/" + entry->d_name;
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char chunk[65536];
      while (std::size_t got = std::fread(chunk, 1, sizeof chunk, f)) bytes.append(chunk, got);
      std::fclose(f);
    }
    files[entry->d_name] = bytes;
  }
  if (dir) ::closedir(dir);
  return files;
}

// The files of the last run: what it wrote and what it found afterwards. A
// run removes them instead of listing the folder again.
Files& Written() {
  static Files written;
  return written;
}

void ClearFolder() {
  for (const auto& [name, bytes] : Written()) ::unlink((Folder() + "/" + name).c_str());
  Written().clear();
}

void Write(const std::string& name, const std::string& bytes) {
  FILE* f = std::fopen((Folder() + "/" + name).c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  Written()[name] = bytes;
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

bool Failed(cli::Success success, int result) {
  switch (success) {
    case cli::Success::kOne: return result != 1;
    case cli::Success::kZero: return result != 0;
    case cli::Success::kPositive: return result <= 0;
    case cli::Success::kAny: return false;
  }
  return true;
}

struct Setup {
  cli::Args args;
  Files before;  // the folder before the run
};

// Builds the files and arguments of one run from the input.
Setup Prepare(const cli::Pass& pass, const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Setup setup;
  cli::Args& args = setup.args;
  int side = 0;
  for (const cli::Option& option : pass.options) {
    const std::string word = option.word ? option.word : option.name;
    switch (option.kind) {
      case cli::Kind::kFlag:
        if (in.Byte() & 1) args.words[word] |= option.bit;
        break;
      case cli::Kind::kNumber:
      case cli::Kind::kSet:
      case cli::Kind::kChoice: args.words[word] |= in.Word(); break;
      case cli::Kind::kText: args.texts[word] = in.Bytes(in.Byte() % 64); break;
      case cli::Kind::kFloat: {
        const std::uint32_t bits = in.Word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        args.floats[word] = f;
        break;
      }
      case cli::Kind::kPath: {
        // A side file: missing, or holding a short text of the input.
        const std::string name = "side" + std::to_string(side++) + ".htm";
        const std::uint8_t how = in.Byte();
        if (how & 1) Write(name, in.Bytes(how >> 1));
        args.texts[word] = Folder() + "/" + name;
        break;
      }
    }
  }
  const std::uint8_t layout = in.Byte();
  Write("source.htm", in.Rest());
  args.positional.push_back(Folder() + "/source.htm");
  if (pass.max_positional >= 2)
    args.positional.push_back((layout & 1) ? args.positional[0] : Folder() + "/target.htm");
  setup.before = Written();
  return setup;
}

// Passes whose output, run through them again, comes back unchanged.
bool Idempotent(const cli::Pass& pass) {
  for (const char* name : {"fHTMLChangeClassName", "fHTMLCutTagInCrLf"})
    if (std::strcmp(pass.exported, name) == 0) return true;
  return false;
}

// Runs the pass once more on what it wrote, with the same options.
void CheckIdempotent(const cli::Pass& pass, Setup& setup, const std::string& written) {
  Write("again.htm", written);
  setup.args.positional = {Folder() + "/again.htm", Folder() + "/again-target.htm"};
  if (pass.run(setup.args) != 1) return;
  const Files now = ReadFolder();
  Written() = now;
  const auto again = now.find("again-target.htm");
  if (again == now.end() || again->second != written) {
    std::fprintf(stderr, "%s changed its own output\n", pass.exported);
    std::abort();
  }
}

Files RunOnce(const cli::Pass& pass, const std::uint8_t* data, std::size_t size, int& result,
              bool check_idempotent = false) {
  ClearFolder();
  Setup setup = Prepare(pass, data, size);
  result = pass.run(setup.args);
  if (!Allowed(pass.success, result)) {
    std::fprintf(stderr, "%s returned %d\n", pass.exported, result);
    std::abort();
  }
  Files after = ReadFolder();
  Written() = after;
  if (Failed(pass.success, result) && pass.max_positional >= 2) {
    // Nothing may have been written: the target keeps its old bytes (the
    // source's when they are one file) or is still missing.
    const std::string target = setup.args.positional[1].substr(Folder().size() + 1);
    const auto was = setup.before.find(target);
    const auto now = after.find(target);
    const bool same = (was == setup.before.end())
                          ? now == after.end()
                          : now != after.end() && now->second == was->second;
    if (!same) {
      std::fprintf(stderr, "%s returned %d but changed %s\n", pass.exported, result,
                   target.c_str());
      std::abort();
    }
  }
  if (check_idempotent && !Failed(pass.success, result) && pass.max_positional >= 2) {
    const std::string target = setup.args.positional[1].substr(Folder().size() + 1);
    CheckIdempotent(pass, setup, after[target]);
  }
  return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cli::Pass& pass = ThePass();
  int first = 0;
  int second = 0;
  const Files once = RunOnce(pass, data, size, first);
  const Files twice = RunOnce(pass, data, size, second, Idempotent(pass));
  if (first != second || once != twice) {
    std::fprintf(stderr, "%s: two runs on one input differ\n", pass.exported);
    std::abort();
  }
  return 0;
}

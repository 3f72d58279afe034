// linkprep: turns %23 back into '#' inside href values.
//
// The library stands alone: its read, rewrite and write cycle is its own.
// Only the operating-system layer below it is shared with webprep's build.
#include <cstdint>
#include <limits>
#include <memory>

#include "linkprep.h"
#include "platform/platform.h"

namespace linkfix {
namespace {

struct Release {
  std::size_t size;
  void operator()(std::uint8_t* p) const { wp::platform::Release(p, size); }
};
using Bytes = std::unique_ptr<std::uint8_t[], Release>;

Bytes Allocate(std::size_t size) {
  return Bytes(static_cast<std::uint8_t*>(wp::platform::AllocZeroed(size)), Release{size});
}

// "href" in any case, followed by '=' and preceded by a space, TAB, LF or CR.
bool MatchHrefAt(const std::uint8_t* text, std::uint32_t n, std::uint32_t i) {
  if (i == 0 || i + 4 >= n) return false;
  const std::uint8_t before = text[i - 1];
  if (before != ' ' && before != '\t' && before != '\n' && before != '\r') return false;
  static constexpr char kName[] = "href";
  for (std::uint32_t k = 0; k < 4; ++k) {
    std::uint8_t b = text[i + k];
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + 32);
    if (b != static_cast<std::uint8_t>(kName[k])) return false;
  }
  return text[i + 4] == '=';
}

// Rewrites the n - 2 file bytes of `text` into `out`; returns the output length.
std::uint32_t RepairHrefs(const std::uint8_t* text, std::uint32_t n, bool convert,
                          std::uint8_t* out) {
  struct {
    bool in_tag = false;
    bool in_href = false;
    bool after_equals = false;
    int quotes = 0;
    int skip = 0;  // bytes of a converted %23 still to drop
  } state;
  std::uint32_t j = 0;
  for (std::uint32_t i = 0; i + 2 < n; ++i) {
    const std::uint8_t b = text[i];
    if (b == '<') state.in_tag = true;
    if (b == '>') state.in_tag = false;
    if (!state.in_tag) {
      out[j++] = b;
      continue;
    }
    if (!state.in_href && MatchHrefAt(text, n, i)) {
      state.in_href = true;
      state.after_equals = false;
      state.quotes = 0;
    }
    if (state.in_href && !state.after_equals) {
      if (b == '=') state.after_equals = true;
    } else if (state.in_href) {
      // Inside the value, which ends only at its second double quote.
      if (convert && b == '%' && text[i + 1] == '2' && text[i + 2] == '3') {
        out[j++] = '#';
        state.skip = 3;
      }
      if (b == '"' && ++state.quotes == 2) state.in_href = false;
    }
    if (state.skip > 0) {
      --state.skip;
    } else {
      out[j++] = b;
    }
  }
  return j;
}

int Run(const char* source, const char* target, int options) {
  using wp::platform::File;
  std::uint64_t size = 0;
  File in;
  if (!in.Open(source, File::Mode::kExistingReadWrite) || !in.Size(size)) return 0;
  if (size > std::numeric_limits<std::uint32_t>::max() - 2u) return 0;
  const auto n = static_cast<std::uint32_t>(size + 2);
  Bytes text = Allocate(n);
  Bytes out = Allocate(n);
  if (!text || !out || !in.ReadAll(text.get(), n - 2)) return 0;
  in.Close();

  const std::uint32_t length = RepairHrefs(text.get(), n, (options & 1) != 0, out.get());

  File file;
  if (!file.Open(target, File::Mode::kOpenAlways)) return 0;
  return file.WriteAll(out.get(), length) && file.Truncate(length) ? 1 : 0;
}

}  // namespace
}  // namespace linkfix

extern "C" LINKPREP_API int LINKPREP_CALL fChangeHTMLHrefString(const char* source,
                                                                const char* target, int options,
                                                                int) {
  try {
    return linkfix::Run(source, target, options);
  } catch (...) {
    return 0;
  }
}

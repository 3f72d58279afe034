#include "frame/pass_frame.h"

#include <limits>

namespace wp {

bool ReadSource(const char* path, Document& document, OpenMode mode) {
  platform::File file;
  if (!file.Open(path, mode)) return false;
  std::uint64_t size = 0;
  if (!file.Size(size)) return false;
  // n = size + 2 must fit the 32-bit buffer length.
  if (size > std::numeric_limits<std::uint32_t>::max() - 2u) return false;
  const auto n = static_cast<std::uint32_t>(size + 2);
  Buffer bytes(n);
  if (!bytes) return false;
  if (!file.ReadAll(bytes.data(), n - 2)) return false;
  document.bytes = std::move(bytes);
  document.n = n;
  return true;  // the file closes here, before any transformation
}

bool WriteTarget(const char* path, const std::uint8_t* bytes, std::uint32_t size) {
  platform::File file;
  if (!file.Open(path, OpenMode::kOpenAlways)) return false;
  return file.WriteAll(bytes, size) && file.Truncate(size);
}

}  // namespace wp

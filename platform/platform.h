// The operating-system layer: files and committed memory. Everything above it
// is portable; a port implements these few operations (POSIX and Win32 here).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wp::platform {

// An open file, closed when it goes out of scope.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = kNone;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return handle_ != kNone; }
  void Close();

  // How a file is opened. Sources must exist and be writable (a read-only
  // file fails, as it would for a read-write open on Windows); a query opens
  // for reading only; a target is opened or created.
  enum class Mode { kExistingReadWrite, kExistingReadOnly, kOpenAlways };

  [[nodiscard]] bool Open(const char* path, Mode mode);
  [[nodiscard]] bool Size(std::uint64_t& size) const;
  // Reads exactly `count` bytes from the current position; a short read fails.
  [[nodiscard]] bool ReadAll(void* destination, std::size_t count) const;
  // Writes exactly `count` bytes at the current position; a short write fails.
  [[nodiscard]] bool WriteAll(const void* source, std::size_t count) const;
  // Moves the end of the file to `size`, dropping what lies past it.
  [[nodiscard]] bool Truncate(std::uint64_t size) const;

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

// Committed, zero-filled, read-write memory. Null on failure. Untouched pages
// cost nothing until written.
void* AllocZeroed(std::size_t size);
void Release(void* memory, std::size_t size);

// Renames or moves a file; fails when `to` exists, leaving both files as they were.
[[nodiscard]] bool MoveNoReplace(const char* from, const char* to);

}  // namespace wp::platform

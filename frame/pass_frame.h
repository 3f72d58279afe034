// The read, transform, write and release cycle that every pass shares.
//
// A document is read whole into a buffer of n = file size + 2 bytes: the
// file's bytes and then two zero bytes (the zero tail). Every length inside
// a pass counts the zero tail; it becomes a file size again (n - 2) only when
// the target is written.
#pragma once

#include <cstdint>
#include <new>

#include "frame/buffer.h"
#include "platform/platform.h"

namespace wp {

struct Document {
  Buffer bytes;         // n bytes, the last two zero
  std::uint32_t n = 0;  // file size + 2

  std::uint8_t* data() { return bytes.data(); }
  ByteView view() const { return {bytes.data(), n}; }
};

using OpenMode = platform::File::Mode;

// Opens the source as an existing file, reads it whole and closes it before
// returning, so the target may name the same file. Fails (false) when the
// source is missing, read-only, not a regular file, too large for a 32-bit
// buffer length, or cannot be read.
[[nodiscard]] bool ReadSource(const char* path, Document& document,
                              OpenMode mode = OpenMode::kExistingReadWrite);

// Opens or creates the target, writes `size` bytes from its start and cuts it
// to that length. False when it cannot be opened, fully written or cut.
[[nodiscard]] bool WriteTarget(const char* path, const std::uint8_t* bytes, std::uint32_t size);

// Runs the body of an export. No exception leaves it: running out of memory
// or any other throw gives `failure`.
template <class Body>
int GuardPass(Body&& body, int failure = 0) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace wp

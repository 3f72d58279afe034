// The output buffer of a pass that inserts text.
#pragma once

#include <cstdint>
#include <cstring>

#include "frame/buffer.h"

namespace wp {

// A zero-filled buffer with a fixed capacity that bytes are appended to.
// Nothing grows: a pass sizes it from what it will insert. An append that
// does not fit writes nothing and marks the output failed, so a pass that
// misjudged its room returns 0 instead of writing a cut document.
class Output {
 public:
  explicit Output(std::uint64_t capacity) : buffer_(capacity), failed_(capacity > 0 && !buffer_) {}

  bool ok() const { return !failed_; }
  std::uint32_t size() const { return size_; }
  std::uint8_t* data() { return buffer_.data(); }
  const std::uint8_t* data() const { return buffer_.data(); }
  std::size_t capacity() const { return buffer_.size(); }

  void Byte(std::uint8_t b) {
    if (Room(1)) buffer_[size_++] = b;
  }
  void Bytes(const std::uint8_t* p, std::size_t count) {
    if (count == 0 || !Room(count)) return;
    std::memcpy(buffer_.data() + size_, p, count);
    size_ += static_cast<std::uint32_t>(count);
  }
  void Text(const char* s) { Bytes(reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)); }

 private:
  bool Room(std::size_t count) {
    if (failed_ || count > buffer_.size() - size_) {
      failed_ = true;
      return false;
    }
    return true;
  }

  Buffer buffer_;
  bool failed_;
  std::uint32_t size_ = 0;
};

}  // namespace wp

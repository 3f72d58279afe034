// Owned, zero-filled byte buffers and the bounded view that scans read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/platform.h"

namespace wp {

// Committed, zero-filled memory released when the buffer goes out of scope.
// A buffer that could not be allocated is empty and converts to false.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::uint64_t size) {
    if (size == 0 || size > std::numeric_limits<std::size_t>::max()) return;
    data_ = static_cast<std::uint8_t*>(platform::AllocZeroed(static_cast<std::size_t>(size)));
    if (data_ != nullptr) size_ = static_cast<std::size_t>(size);
  }
  ~Buffer() { platform::Release(data_, size_); }
  Buffer(Buffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Buffer& operator=(Buffer&& other) noexcept {
    if (this != &other) {
      platform::Release(data_, size_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A read-only view of `size` bytes. Every look-ahead and look-behind of a scan
// goes through at(): a position outside the view reads as 0, like the zero
// tail, so no pattern can match across either end.
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;

  std::uint8_t at(std::uint64_t i) const { return i < size ? data[i] : 0; }
  // The byte before position `i`; 0 at position 0.
  std::uint8_t before(std::uint64_t i) const { return i > 0 ? at(i - 1) : 0; }
};

}  // namespace wp

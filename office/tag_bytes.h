// The sixteen bytes from a '<' on, for comparing tag patterns in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/buffer.h"

namespace wp::office {

// The sixteen bytes from position `i` on, zero past the end of the text as
// the matchers read them, so that the patterns after a '<' are compared in
// place.
struct TagBytes {
  TagBytes(ByteView text, std::uint32_t i) {
    if (text.size - i >= 16) {
      std::memcpy(bytes, text.data + i, 16);
    } else {
      for (std::uint32_t k = 0; k < 16; ++k) bytes[k] = text.at(std::uint64_t{i} + k);
    }
  }

  std::uint8_t operator[](std::size_t k) const { return bytes[k]; }

  // Whether the literal stands at offset `from` (it must end within the sixteen).
  template <std::size_t kSize>
  bool Has(std::size_t from, const char (&literal)[kSize]) const {
    static_assert(kSize - 1 <= 11);
    return std::memcmp(bytes + from, literal, kSize - 1) == 0;
  }

  std::uint8_t bytes[16];
};

}  // namespace wp::office

// Matching a short name in one eight-byte compare, and reading four bytes
// at once.
//
// The table scans test a few names (tag names, attribute and property
// names) at most of the bytes they stop at. A pattern of up to eight bytes
// is compared with the text in one word where eight bytes remain, folding
// letters the way the folding matchers of frame/matchers.h do; near the end
// of the text the byte-by-byte matcher decides.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/buffer.h"
#include "frame/matchers.h"

namespace wp::tables {

class FoldedWord {
 public:
  // `pattern`: one to eight bytes, letters in lower case.
  constexpr explicit FoldedWord(const char* pattern) : pattern_(pattern) {
    for (int k = 0; k < 8 && pattern[k] != 0; ++k) {
      const auto b = static_cast<std::uint8_t>(pattern[k]);
      const int shift = 8 * k;
      value_ |= std::uint64_t{b} << shift;
      mask_ |= std::uint64_t{0xFF} << shift;
      // Setting bit 5 folds an upper-case letter onto its lower-case one and
      // no other byte onto a letter; every other pattern byte must be exact.
      if (b >= 'a' && b <= 'z') fold_ |= std::uint64_t{0x20} << shift;
    }
  }

  // MatchNoCaseAt(text, p, pattern).
  [[nodiscard]] bool At(ByteView text, std::uint32_t p) const {
    if constexpr (std::endian::native == std::endian::little) {
      if (std::uint64_t{p} + 8 <= text.size) {
        std::uint64_t word;
        std::memcpy(&word, text.data + p, 8);
        return ((word | fold_) & mask_) == value_;
      }
    }
    return MatchNoCaseAt(text, p, pattern_);
  }

 private:
  const char* pattern_;
  std::uint64_t value_ = 0;
  std::uint64_t mask_ = 0;
  std::uint64_t fold_ = 0;
};

// The four bytes from p, the first in the low byte; those past the end read
// as 0 (as ByteView::at reads them).
[[nodiscard]] inline std::uint32_t Peek4(ByteView text, std::uint32_t p) {
  if constexpr (std::endian::native == std::endian::little) {
    if (std::uint64_t{p} + 4 <= text.size) {
      std::uint32_t word;
      std::memcpy(&word, text.data + p, 4);
      return word;
    }
  }
  return std::uint32_t{text.at(p)} | std::uint32_t{text.at(std::uint64_t{p} + 1)} << 8 |
         std::uint32_t{text.at(std::uint64_t{p} + 2)} << 16 |
         std::uint32_t{text.at(std::uint64_t{p} + 3)} << 24;
}

// MatchAttributeAt(text, p, name), with `name_equals` the name and its '='.
[[nodiscard]] inline bool AttributeAt(ByteView text, std::uint32_t p,
                                      const FoldedWord& name_equals) {
  return IsSpaceTabCrLf(text.before(p)) && name_equals.At(text, p);
}

// MatchPropertyAt(text, p, name), with `name_colon` the name and its ':'.
[[nodiscard]] inline bool PropertyAt(ByteView text, std::uint32_t p, const FoldedWord& name_colon) {
  const std::uint8_t before = text.before(p);
  return (IsSpaceTabCrLf(before) || before == '\'' || before == ';') && name_colon.At(text, p);
}

}  // namespace wp::tables

// Where a file name begins in a document, found once for the whole text.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "frame/buffer.h"

namespace wp::files {

// Every position where the name begins in the text, as MatchCountedAt(text,
// i, name, length) finds it: the bytes before a zero byte of the name are
// compared, and a zero byte anywhere but last matches nothing. Found in one
// pass over the text (Knuth-Morris-Pratt), so comparing the name at every
// byte of a long value costs no more than the value, however long the name.
// The stretches where no match can begin are skipped sixteen bytes at a time.
class NameStarts {
 public:
  NameStarts(ByteView text, const char* name, std::uint32_t length);
  bool at(std::uint64_t i) const {
    return i < size_ && (bits_[static_cast<std::size_t>(i >> 6)] >> (i & 63) & 1) != 0;
  }
  // The starts among the 64 positions from 64 * word on: bit k for 64 * word + k.
  std::uint64_t Word(std::uint64_t word) const {
    return word < bits_.size() ? bits_[static_cast<std::size_t>(word)] : 0;
  }
  // The first position from `from` on, below `limit`, where the name begins;
  // `limit` when there is none.
  std::uint64_t Next(std::uint64_t from, std::uint64_t limit) const {
    if (limit > size_) limit = size_;
    while (from < limit) {
      const std::uint64_t word = bits_[static_cast<std::size_t>(from >> 6)] >> (from & 63);
      if (word != 0) {
        const std::uint64_t at = from + static_cast<std::uint64_t>(std::countr_zero(word));
        return at < limit ? at : limit;
      }
      from = (from | 63) + 1;
    }
    return limit;
  }

 private:
  void Set(std::uint32_t i) { bits_[i >> 6] |= std::uint64_t{1} << (i & 63); }

  std::uint64_t size_ = 0;
  std::vector<std::uint64_t> bits_;
};

}  // namespace wp::files

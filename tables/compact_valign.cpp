#include "tables/compact_valign.h"

#include <cstring>

namespace wp {
namespace {

// Eight keep marks read as one word.
constexpr std::uint64_t kEightKeeps = 0x2020202020202020ull;

// The end of the run of keep marks that starts at `i`.
std::uint32_t KeepRunEnd(const std::uint8_t* marks, std::uint32_t i, std::uint32_t length) {
  while (length - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, marks + i, 8);
    if (word != kEightKeeps) break;
    i += 8;
  }
  while (i < length && marks[i] == ' ') ++i;
  return i;
}

}  // namespace

std::uint32_t CompactMarkedValign(const std::uint8_t* marks, const std::uint8_t* source,
                                  Output& destination, std::uint32_t length) {
  std::uint32_t i = 0;
  while (i < length) {
    const std::uint32_t run = KeepRunEnd(marks, i, length);
    if (run - i <= destination.capacity() - destination.size()) {
      destination.Bytes(source + i, run - i);
    } else {
      // A run that does not fit is appended byte by byte, so that the output
      // holds what fitted before it failed.
      for (std::uint32_t k = i; k < run; ++k) destination.Byte(source[k]);
    }
    if (run == length) break;
    switch (marks[run]) {
      case kValignTop: destination.Text(" valign=top "); break;
      case kValignMiddle: destination.Text(" valign=middle "); break;
      case kValignBottom: destination.Text(" valign=bottom "); break;
      case kValignBaseline: destination.Text(" valign=baseline "); break;
      default:
        // Dropped, with the dropped bytes that follow it.
        i = run + 1;
        while (i < length && marks[i] != ' ' &&
               (marks[i] < kValignTop || marks[i] > kValignBaseline))
          ++i;
        continue;
    }
    destination.Byte(source[run]);
    i = run + 1;
  }
  const std::uint32_t count = destination.size();
  destination.Byte(0);
  destination.Byte(0);
  return count;
}

}  // namespace wp

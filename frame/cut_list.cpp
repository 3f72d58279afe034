#include "frame/cut_list.h"

#include <algorithm>
#include <cstring>

namespace wp {

void SetCutRange(CutRecord& record, std::uint32_t first, std::uint32_t last) {
  record.flag = 0;
  record.first = first;
  record.last = last;
}

void FillMarks(Buffer& marks, std::uint32_t length) {
  std::memset(marks.data(), kKeep, std::min<std::size_t>(length, marks.size()));
}

void MarkCutRanges(const CutList& cuts, Buffer& marks) {
  // 64-bit arithmetic: last + 1 must not wrap where size_t has 32 bits.
  const std::uint64_t size = marks.size();
  for (const CutRecord& cut : cuts) {
    if (cut.first > cut.last || cut.first >= size) continue;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{cut.last} + 1, size);
    std::memset(marks.data() + cut.first, kDrop, static_cast<std::size_t>(end - cut.first));
  }
}

std::uint32_t CompactMarked(const std::uint8_t* marks, const std::uint8_t* source,
                            std::uint8_t* destination, std::uint32_t length) {
  std::uint32_t out = 0;
  std::uint32_t i = 0;
  while (i < length) {
    // Copy each run of kept bytes in one move.
    std::uint32_t run = i;
    while (run < length && marks[run] == kKeep) ++run;
    if (run > i) {
      std::memmove(destination + out, source + i, run - i);
      out += run - i;
    }
    i = run + 1;
  }
  destination[out] = 0;
  destination[out + 1] = 0;
  return out;
}

void CopyBytes(std::uint32_t count, std::uint8_t* destination, const std::uint8_t* source) {
  if (count > 0) std::memmove(destination, source, count);
}

}  // namespace wp

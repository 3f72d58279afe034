#include "frame/cut_union.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace wp {

void MarkCutUnion(const CutList& cuts, Buffer& marks, std::uint32_t length) {
  const std::uint64_t end = std::min<std::uint64_t>(length, marks.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  ranges.reserve(cuts.count());
  for (const CutRecord& cut : cuts) {
    if (cut.first > cut.last || cut.first >= end) continue;
    ranges.emplace_back(cut.first,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(cut.last, end - 1)));
  }
  if (!std::is_sorted(ranges.begin(), ranges.end())) std::sort(ranges.begin(), ranges.end());
  std::uint64_t unmarked = 0;  // everything before it that is cut is marked
  for (const auto& [first, last] : ranges) {
    const std::uint64_t from = std::max<std::uint64_t>(first, unmarked);
    if (from <= last) std::memset(marks.data() + from, kDrop, last - from + 1);
    unmarked = std::max<std::uint64_t>(unmarked, std::uint64_t{last} + 1);
  }
}

}  // namespace wp

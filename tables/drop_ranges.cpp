#include "tables/drop_ranges.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace wp {

std::uint32_t DropCutBytes(const CutList& cuts, std::uint8_t* data, std::uint32_t length) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  ranges.reserve(cuts.count());
  for (const CutRecord& cut : cuts) {
    if (cut.first > cut.last || cut.first >= length) continue;
    ranges.emplace_back(cut.first, std::min(cut.last, length - 1));
  }
  if (!std::is_sorted(ranges.begin(), ranges.end())) std::sort(ranges.begin(), ranges.end());
  std::uint32_t kept = 0;
  std::uint32_t from = 0;  // the first byte not yet kept or dropped
  for (const auto& [first, last] : ranges) {
    if (first > from) {
      // Nothing moves until the first cut.
      if (kept != from) std::memmove(data + kept, data + from, first - from);
      kept += first - from;
    }
    from = std::max(from, last + 1);
  }
  if (from < length) {
    if (kept != from) std::memmove(data + kept, data + from, length - from);
    kept += length - from;
  }
  return kept;
}

}  // namespace wp

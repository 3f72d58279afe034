// Whether dropping cut ranges can join bytes into a tag that was not there.
#pragma once

#include <bit>
#include <cstdint>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"

namespace wp::office {

// True when no record of `cuts` that `taken(record)` takes (they are in
// order, from one scan of `text`) lies right after a '<' that no '>' has
// closed, unless it follows another taken record at once: removing them in
// any order then joins only bytes outside tags.
template <class Taken>
bool JoinOnlyOutsideTags(ByteView text, const CutList& cuts, Taken taken) {
  std::uint8_t last_delimiter = 0;  // the last '<' or '>' before `scanned`
  std::uint32_t scanned = 0;
  std::uint64_t previous_end = 0;
  bool any = false;
  for (const CutRecord& cut : cuts) {
    if (cut.first > cut.last || !taken(cut)) continue;
    // The last delimiter before the cut: the nearest one walking back to
    // `scanned`, or the one already known when there is none.
    const std::uint32_t stop = cut.first < text.size ? cut.first : text.size;
    if (stop > scanned) {
      const std::uint32_t angle = FindLastTagMark(text, scanned, stop);
      if (angle != stop) last_delimiter = text.data[angle];
      scanned = stop;
    }
    const bool starts_run = !any || previous_end + 1 != cut.first;
    if (starts_run && last_delimiter == '<') return false;
    previous_end = cut.last;
    any = true;
  }
  return true;
}

}  // namespace wp::office

// The text of fDeleteOfficeTag between its steps: the document buffer,
// compacted in place after each step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "frame/buffer.h"
#include "frame/cut_list.h"
#include "frame/pass_frame.h"
#include "office/office_markup.h"

namespace wp::office {

// The current text of the pass, compacted in place after each step.
class CurrentText {
 public:
  explicit CurrentText(Document& doc) : doc_(doc), length_(doc.n) {}

  ByteView view() const { return {doc_.data(), length_}; }
  std::uint8_t* data() { return doc_.data(); }
  std::uint32_t length() const { return length_; }
  void set_length(std::uint32_t length) { length_ = length; }

  // Drops the union of the cut ranges (they may nest or overlap: rows in
  // rows, attributes in tags), moving the kept bytes forward in place, so
  // that the next step scans the new text. The zero tail always stays. False
  // when no byte went (a step that repeats would then find the same cuts
  // again).
  bool Apply(const CutList& cuts, std::vector<DroppedRange>* dropped = nullptr) {
    if (cuts.empty()) return false;
    const std::uint32_t end = length_ - 2;  // the zero tail is never cut
    std::uint8_t* bytes = doc_.data();
    std::uint32_t kept = 0;  // bytes written to the front
    std::uint32_t from = 0;  // the first byte not yet kept or dropped
    if (dropped != nullptr) dropped->clear();
    InOrder(cuts, end, [&](std::uint32_t first, std::uint32_t last) {
      if (last < from) return;  // inside a range already dropped
      if (dropped != nullptr) {
        if (dropped->empty() || first > from) {
          dropped->push_back({first, last});
        } else {
          dropped->back().last = last;
        }
      }
      if (first > from) {
        // Most pieces kept between cuts are short: once the bytes dropped
        // behind `kept` are sixteen or more, such a piece goes as sixteen
        // bytes at once, whose tail lands on bytes already dropped.
        if (first - from <= 16 && from - kept >= 16 && length_ - from >= 16) {
          std::uint8_t chunk[16];
          std::memcpy(chunk, bytes + from, 16);
          std::memcpy(bytes + kept, chunk, 16);
        } else if (kept != from) {
          std::memmove(bytes + kept, bytes + from, first - from);
        }
        kept += first - from;
      }
      from = last + 1;
    });
    if (from == kept) {  // nothing went
      return false;
    }
    std::memmove(bytes + kept, bytes + from, length_ - from);
    kept += length_ - from;
    length_ = kept;
    return true;
  }

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };

  // Calls visit(first, last) for the range of each cut that covers something
  // before `end` (clipped to it), in the order of their first bytes. Most
  // steps list their cuts in that order, or nearly: the cuts that come
  // before one listed earlier are set aside, sorted, and merged back in.
  template <class Visit>
  void InOrder(const CutList& cuts, std::uint32_t end, Visit visit) {
    const auto covers = [end](const CutRecord& cut) {
      return cut.first <= cut.last && cut.first < end;
    };
    const auto clipped = [end](std::uint32_t last) { return last < end ? last : end - 1; };
    aside_.clear();
    std::uint32_t previous = 0;  // the first byte of the last cut in order
    for (const CutRecord& cut : cuts) {
      if (!covers(cut)) continue;
      if (cut.first < previous) {
        aside_.push_back({cut.first, clipped(cut.last)});
      } else {
        previous = cut.first;
      }
    }
    if (aside_.empty()) {  // all in order
      for (const CutRecord& cut : cuts)
        if (covers(cut)) visit(cut.first, clipped(cut.last));
      return;
    }
    SortByFirst();
    std::size_t next_aside = 0;
    previous = 0;
    for (const CutRecord& cut : cuts) {
      if (!covers(cut) || cut.first < previous) continue;  // out of order: set aside
      previous = cut.first;
      for (; next_aside < aside_.size() && aside_[next_aside].first < cut.first; ++next_aside)
        visit(aside_[next_aside].first, aside_[next_aside].last);
      visit(cut.first, clipped(cut.last));
    }
    for (; next_aside < aside_.size(); ++next_aside)
      visit(aside_[next_aside].first, aside_[next_aside].last);
  }

  // Only the order of the first bytes matters to the union. A long list
  // (a step that lists its cuts from the end) is sorted by digits of 11
  // bits, least significant first: three passes cover 32 bits.
  void SortByFirst() {
    constexpr std::size_t kShortList = 2048;
    if (aside_.size() < kShortList) {
      std::sort(aside_.begin(), aside_.end(),
                [](const Range& a, const Range& b) { return a.first < b.first; });
      return;
    }
    constexpr int kDigitBits = 11;
    constexpr std::uint32_t kDigits = 1u << kDigitBits;
    spare_.resize(aside_.size());
    std::vector<std::uint32_t> starts(kDigits);
    for (int shift = 0; shift < 32; shift += kDigitBits) {
      std::fill(starts.begin(), starts.end(), 0);
      for (const Range& range : aside_) ++starts[(range.first >> shift) & (kDigits - 1)];
      std::uint32_t total = 0;
      for (std::uint32_t& start : starts) total += std::exchange(start, total);
      for (const Range& range : aside_)
        spare_[starts[(range.first >> shift) & (kDigits - 1)]++] = range;
      aside_.swap(spare_);
    }
  }

  Document& doc_;
  std::uint32_t length_;
  std::vector<Range> aside_;
  std::vector<Range> spare_;
};

}  // namespace wp::office

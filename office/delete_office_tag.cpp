// Strips the markup that only Office reads and leaves plain HTML.
//
// A chain of finder steps over one text: each step scans the current text and
// lists cuts, which are compacted away before the next step scans. The tidy
// steps repeat until they find nothing, since each removal can leave new
// litter behind (a span that lost its only attribute is now bare, and so on).
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "frame/cut_list.h"
#include "frame/pass_frame.h"
#include "office/empty_inline.h"
#include "office/office_markup.h"
#include "tables/empty_rows.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr int kFullLitterScans = 8;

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
    ranges_.clear();
    bool sorted = true;
    for (const CutRecord& cut : cuts) {
      if (cut.first > cut.last || cut.first >= end) continue;
      const std::uint32_t last = cut.last < end ? cut.last : end - 1;
      if (!ranges_.empty() && cut.first < ranges_.back().first) sorted = false;
      ranges_.push_back({cut.first, last});
    }
    if (!sorted) SortByFirst();
    std::uint8_t* bytes = doc_.data();
    std::uint32_t kept = 0;  // bytes written to the front
    std::uint32_t from = 0;  // the first byte not yet kept or dropped
    if (dropped != nullptr) dropped->clear();
    for (const Range& range : ranges_) {
      if (range.last < from) continue;  // inside a range already dropped
      if (dropped != nullptr) {
        if (dropped->empty() || range.first > from) {
          dropped->push_back({range.first, range.last});
        } else {
          dropped->back().last = range.last;
        }
      }
      if (range.first > from) {
        if (kept != from) std::memmove(bytes + kept, bytes + from, range.first - from);
        kept += range.first - from;
      }
      from = range.last + 1;
    }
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

  // Only the order of the first bytes matters to the union. A long list
  // (one step lists a cut every few dozen bytes) is sorted by digits of
  // 11 bits, least significant first: three passes cover 32 bits.
  void SortByFirst() {
    constexpr std::size_t kShortList = 2048;
    if (ranges_.size() < kShortList) {
      std::sort(ranges_.begin(), ranges_.end(),
                [](const Range& a, const Range& b) { return a.first < b.first; });
      return;
    }
    constexpr int kDigitBits = 11;
    constexpr std::uint32_t kDigits = 1u << kDigitBits;
    spare_.resize(ranges_.size());
    std::vector<std::uint32_t> starts(kDigits);
    for (int shift = 0; shift < 32; shift += kDigitBits) {
      std::fill(starts.begin(), starts.end(), 0);
      for (const Range& range : ranges_) ++starts[(range.first >> shift) & (kDigits - 1)];
      std::uint32_t total = 0;
      for (std::uint32_t& start : starts) total += std::exchange(start, total);
      for (const Range& range : ranges_)
        spare_[starts[(range.first >> shift) & (kDigits - 1)]++] = range;
      ranges_.swap(spare_);
    }
  }

  Document& doc_;
  std::uint32_t length_;
  std::vector<Range> ranges_;
  std::vector<Range> spare_;
};

int DeleteOfficeTag(const char* source, const char* target, std::uint32_t markup,
                    std::uint32_t extra, std::uint32_t namespaces, std::uint32_t deletion) {
  Document doc;
  if (!ReadSource(source, doc)) return 0;
  CurrentText text(doc);
  CutList cuts;

  if (extra & kExtraTrailingRows) {
    FindTrailingEmptyRows(text.view(), cuts);
    text.Apply(cuts);
  }
  FindOfficeMarkup(markup, extra, namespaces, deletion, text.view(), cuts);
  text.Apply(cuts);
  FindTagLitter(text.view(), cuts);
  text.Apply(cuts);
  // A run of blanks loses one byte per scan. Real pages are done within a
  // few scans; past that, the repetition rescans only around its changes.
  // Most pages are done after one: that is checked around its changes only.
  LitterTrace trace;
  std::vector<DroppedRange> dropped;
  if (FindStyleAndTagLitter(text.data(), text.length(), cuts, &trace) > 0 &&
      text.Apply(cuts, &dropped) &&
      !StyleAndTagLitterSettled(text.data(), text.length(), trace, dropped)) {
    for (int scans = 2;
         FindStyleAndTagLitter(text.data(), text.length(), cuts) > 0 && text.Apply(cuts); ++scans) {
      if (scans == kFullLitterScans) {
        text.set_length(RepeatStyleAndTagLitter(text.data(), text.length()));
        break;
      }
    }
  }
  // Nested spans and inline elements would take one scan per level; where
  // the result is known to be the same, one scan finds every level.
  if (FindAllBareSpans(extra, text.view(), cuts)) {
    text.Apply(cuts);
  } else {
    while (FindBareSpans(extra, text.view(), cuts) > 0 && text.Apply(cuts)) {
    }
  }
  if (markup & kMarkupEmptyInline) {
    if (FindAllEmptyInlineElements(text.view(), cuts)) {
      text.Apply(cuts);
    } else {
      while (FindEmptyInlineElements(text.view(), cuts) > 0 && text.Apply(cuts)) {
      }
    }
  }
  return WriteTarget(target, text.data(), text.length() - 2) ? 1 : 0;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteOfficeTag(const char* source, const char* target,
                                                         int markup, int extra, int namespaces,
                                                         int deletion) {
  return wp::GuardPass([&] {
    return wp::DeleteOfficeTag(
        source, target, static_cast<std::uint32_t>(markup), static_cast<std::uint32_t>(extra),
        static_cast<std::uint32_t>(namespaces), static_cast<std::uint32_t>(deletion));
  });
}

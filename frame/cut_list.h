// Edits as data: ranges of bytes to drop, marked into a mark buffer and then
// compacted away in one copy.
//
// Mark codes shared by every pass: ' ' keeps a byte, '1' drops it. Other codes
// belong to the pass (or compaction) that writes and reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/buffer.h"

namespace wp {

inline constexpr std::uint8_t kKeep = ' ';
inline constexpr std::uint8_t kDrop = '1';

struct CutRecord {
  std::uint8_t flag = 0;    // 0 is a plain cut; a pass may store a code of its own
  std::uint32_t first = 0;  // first byte of the range
  std::uint32_t last = 0;   // last byte, inclusive; first > last covers nothing
};

void SetCutRange(CutRecord& record, std::uint32_t first, std::uint32_t last);

// The cut records of one step, in the order they were found. Owned by the call
// that fills it, so passes can run in parallel threads.
class CutList {
 public:
  CutRecord& Add(std::uint32_t first, std::uint32_t last) {
    CutRecord& record = records_.emplace_back();
    SetCutRange(record, first, last);
    return record;
  }
  // Add() for a plain cut, written in place: for a scan that makes many.
  void AddPlain(std::uint32_t first, std::uint32_t last) {
    records_.push_back(CutRecord{0, first, last});
  }
  void Clear() { records_.clear(); }
  // Room for `count` records, so that a list expected to grow long is not
  // copied at each doubling; pages of it never written cost nothing.
  void Reserve(std::uint32_t count) { records_.reserve(count); }
  std::uint32_t count() const { return static_cast<std::uint32_t>(records_.size()); }
  bool empty() const { return records_.empty(); }
  const CutRecord& operator[](std::uint32_t i) const { return records_[i]; }
  CutRecord& operator[](std::uint32_t i) { return records_[i]; }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  std::vector<CutRecord> records_;
};

// Fills the first `length` marks with ' '.
void FillMarks(Buffer& marks, std::uint32_t length);

// Writes '1' over every record's range, in order; the flag is not read. Ranges
// are clipped to the mark buffer.
void MarkCutRanges(const CutList& cuts, Buffer& marks);

// Copies, in order, each of the first `length` source bytes whose mark is ' ',
// then two zero bytes. Returns the number copied, not counting the zeros. The
// destination needs room for length + 2 bytes.
std::uint32_t CompactMarked(const std::uint8_t* marks, const std::uint8_t* source,
                            std::uint8_t* destination, std::uint32_t length);

// Copies `count` bytes forward (the ranges may overlap when destination <= source).
void CopyBytes(std::uint32_t count, std::uint8_t* destination, const std::uint8_t* source);

}  // namespace wp

// Removes Word's "layout-grid-mode" declarations, or sets them all to one
// value.
//
// Every byte from a '<' to the next '>' is searched, comments included: Word
// wraps its style block in a comment, and this reaches the declarations of
// its rules as long as no '>' stands before them. A declaration is the name,
// the byte after it (normally the colon), an optional line break and colon,
// and the value words that follow without a blank. Each run of marked bytes
// is dropped, or replaced by one fixed declaration written where it began.
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr const char* kName = "layout-grid-mode";
constexpr std::uint32_t kNameLength = 16;
constexpr std::uint32_t kReplacementLength = 21;
// A range is the name and at least one byte more, or the name alone when it
// ends the document; its replacement is 21 bytes.
constexpr std::uint32_t kMaxGrowth = kReplacementLength - kNameLength;

// The replacement a mark ('2' to '5') stands for.
const char* Replacement(std::uint8_t mark) {
  switch (mark) {
    case '2': return "layout-grid-mode:line";
    case '3': return "layout-grid-mode:char";
    case '4': return "layout-grid-mode:both";
    default: return "layout-grid-mode:none";
  }
}

// The cut-record flag the grid mode selects: '2' to '5' replace, 0 removes.
std::uint8_t FlagFor(std::int16_t mode) {
  return (mode >= 2 && mode <= 5) ? static_cast<std::uint8_t>('0' + mode) : 0;
}

bool IsCrLfAt(ByteView text, std::uint64_t i) {
  return text.at(i) == '\r' && text.at(i + 1) == '\n';
}

// The last byte of the declaration whose name begins at `p`. `last_byte` is
// the document's last byte: the range never reaches the zero tail.
std::uint32_t DeclarationEnd(ByteView text, std::uint32_t p, std::uint32_t last_byte) {
  std::uint64_t e = std::uint64_t{p} + kNameLength;  // the name and the byte after it
  if (e > last_byte) return last_byte;
  if (IsCrLfAt(text, e + 1)) e += 2;
  if (text.at(e + 1) == ':') e += 1;
  if (IsCrLfAt(text, e + 1)) e += 2;
  // Each word at most once, in this order, so "linechar" goes whole but
  // "charline" only up to "char".
  for (const char* word : {"line", "char", "both", "none"}) {
    if (MatchExactAt(text, static_cast<std::uint32_t>(e + 1), word)) e += 4;
  }
  // Every byte matched above is a document byte (the zero tail matches
  // nothing), so e is at most the last byte.
  return static_cast<std::uint32_t>(e);
}

void FindGridDeclarations(ByteView text, std::uint8_t flag, CutList& cuts) {
  if (text.size <= 2) return;  // only the zero tail
  const std::uint32_t last_byte = text.size - 3;
  bool in_tag = false;
  // Only '<', '>' and the "la" the name begins with can act.
  ForEachTagOrName(text, 0, "la", [&](std::uint32_t p) {
    const std::uint8_t b = text.data[p];
    if (b == '<') {
      in_tag = true;
    } else if (b == '>') {
      in_tag = false;
    } else if (in_tag && MatchExactAt(text, p, kName)) {
      cuts.Add(p, DeclarationEnd(text, p, last_byte)).flag = flag;
    }
    return p + 1;
  });
}

struct Run {
  std::uint32_t first;
  std::uint32_t last;
};

// The runs of bytes the ranges cover together: ranges come in document order
// and may overlap or touch, and every range of one scan has the same flag, so
// a run is a stretch of covered bytes with none left out.
std::vector<Run> CoveredRuns(const CutList& cuts) {
  std::vector<Run> runs;
  for (const CutRecord& cut : cuts) {
    if (!runs.empty() && cut.first <= runs.back().last + 1) {
      if (cut.last > runs.back().last) runs.back().last = cut.last;
    } else {
      runs.push_back({cut.first, cut.last});
    }
  }
  return runs;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fWordHtmlChange(const char* source, const char* target,
                                                        int grid_mode, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const std::uint8_t flag = wp::FlagFor(static_cast<std::int16_t>(grid_mode));
    wp::CutList cuts;
    wp::FindGridDeclarations(doc.view(), flag, cuts);
    const std::vector<wp::Run> runs = wp::CoveredRuns(cuts);

    // Each run is dropped (flag 0) or becomes one replacement. Dropping only
    // moves the kept bytes forward, within the document itself; the zero
    // tail is never covered.
    if (flag == 0 || runs.empty()) {
      const std::uint32_t length = wp::CompactRangesInPlace(doc.data(), doc.n - 2, runs);
      return wp::WriteTarget(target, doc.data(), length) ? 1 : 0;
    }
    wp::Output out(std::uint64_t{doc.n} + std::uint64_t{wp::kMaxGrowth} * cuts.count());
    std::uint32_t from = 0;
    for (const wp::Run& run : runs) {
      out.Bytes(doc.data() + from, run.first - from);
      if (flag != 0)
        out.Bytes(reinterpret_cast<const std::uint8_t*>(wp::Replacement(flag)),
                  wp::kReplacementLength);
      from = run.last + 1;
    }
    // The zero tail is never covered, so the output ends with it.
    out.Bytes(doc.data() + from, doc.n - from);
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

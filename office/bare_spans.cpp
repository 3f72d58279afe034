// Unwraps spans without attributes: their two tags go, their content stays.
#include <bit>
#include <cstring>
#include <vector>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "office/office_markup.h"
#include "office/outside_tags.h"
#include "office/tag_bytes.h"

namespace wp {

std::uint32_t FindBareSpans(std::uint32_t extra, ByteView text, CutList& cuts) {
  cuts.Clear();
  enum class Special { kNone, kScript, kComment };
  bool in_special = false;
  Special mode = Special::kNone;
  // The last bare start tag, and how many other span start tags are open
  // inside it; its end tag is the one met with none open.
  std::uint32_t candidate_first = kNoPosition;
  std::uint32_t candidate_last = 0;
  std::uint32_t depth = 0;

  for (std::uint32_t i = 0; i < text.size; ++i) {
    if (text.at(i) != '<') {
      if (mode == Special::kComment && MatchExactAt(text, i, "-->")) {
        mode = Special::kNone;
        in_special = false;
      }
      continue;
    }
    if (in_special) {
      if (mode != Special::kScript || !MatchExactAt(text, i + 1, "/script>")) continue;
      mode = Special::kNone;
      in_special = false;
    } else if (MatchExactAt(text, i + 1, "script>")) {
      mode = Special::kScript;
      in_special = true;
      continue;
    } else if (MatchExactAt(text, i + 1, "!--")) {
      mode = Special::kComment;
      in_special = true;
      continue;
    }

    if (MatchExactAt(text, i + 1, "span")) {
      if (text.at(std::uint64_t{i} + 5) == '>') {
        candidate_first = i;
        candidate_last = i + 5;
        depth = 0;
      } else if ((extra & kExtraEmptyStyleSpans) && MatchExactAt(text, i + 5, " style=''>")) {
        candidate_first = i;
        candidate_last = i + 14;
        depth = 0;
      } else {
        ++depth;
      }
    } else if (candidate_first != kNoPosition && MatchExactAt(text, i + 1, "/span>")) {
      if (depth == 0) {
        cuts.Add(candidate_first, candidate_last);
        cuts.Add(i, i + 6);
        candidate_first = kNoPosition;
      } else {
        --depth;
      }
    }
  }
  return cuts.count();
}

bool CutsJoinOnlyOutsideTags(ByteView text, const CutList& cuts) {
  return office::JoinOnlyOutsideTags(text, cuts, [](const CutRecord&) { return true; });
}

namespace {

// The '<' among the 64 bytes from `base` that a pattern of FindAllBareSpans
// can start at: every one has an 's' or a '!' after the '<', or "/s". A '<'
// in the last two bytes of the block, whose next bytes lie in the block
// after, is taken whatever follows it.
std::uint64_t SpanStops(ByteView text, std::uint32_t base) {
  const ByteMasks64 masks(text, base);
  const std::uint64_t s = masks.Equal('s');
  const std::uint64_t next = (s | masks.Equal('!')) >> 1 | (masks.Equal('/') >> 1 & s >> 2);
  return masks.Equal('<') & (next | std::uint64_t{3} << 62);
}

}  // namespace

// Each FindBareSpans scan removes the bare start tags that are paired, as
// brackets, with an end tag and hold no other bare start tag, with their end
// tags. Removing a paired couple leaves the pairing of every other tag as it
// was, so the scans end having removed exactly the bare start tags that have
// a partner, with it. That holds as long as no removal joins bytes into a new
// tag, which CutsJoinOnlyOutsideTags checks.
bool FindAllBareSpans(std::uint32_t extra, ByteView text, CutList& cuts) {
  cuts.Clear();
  // The bare start tags and the end tags paired with them.
  struct SpanTag {
    std::uint32_t first;
    std::uint32_t last;
    bool cut;
  };
  constexpr std::uint32_t kNotBare = 0xFFFFFFFFu;
  // Room for more span tags than Word pages hold (about one to 80 bytes),
  // so that the list is not copied to fresh pages as it doubles; room never
  // written costs no memory.
  std::vector<SpanTag> tags;
  tags.reserve(text.size / 64);
  // The start tags not yet paired, innermost last: the index of a bare one
  // in `tags`, kNotBare for another.
  std::vector<std::uint32_t> open;
  enum class Special { kNone, kScript, kComment };
  Special mode = Special::kNone;
  const ByteSet comment_ends{'-'};

  std::uint32_t i = 0;
  while (i < text.size) {
    // A comment reacts only to its "-->", everything else only to a '<'
    // that can start a pattern: those of 64 bytes at a time.
    if (mode == Special::kComment) {
      i = comment_ends.Next(text.data, i, text.size);
      if (i >= text.size) break;
      if (MatchExactAt(text, i, "-->")) mode = Special::kNone;
      ++i;
      continue;
    }
    const std::uint32_t block = i;
    i = text.size - block >= 64 ? block + 64 : text.size;
    for (std::uint64_t stops = SpanStops(text, block); stops != 0; stops &= stops - 1) {
      const std::uint32_t at = block + static_cast<std::uint32_t>(std::countr_zero(stops));
      const office::TagBytes tag(text, at);
      if (mode != Special::kNone) {
        if (!tag.Has(1, "/script>")) continue;
        mode = Special::kNone;
      } else if (tag.Has(1, "script>")) {
        mode = Special::kScript;
        continue;
      } else if (tag.Has(1, "!--")) {
        mode = Special::kComment;
        i = at + 1;
        break;
      }
      if (tag.Has(1, "span")) {
        std::uint32_t last = 0;
        if (tag[5] == '>') {
          last = at + 5;
        } else if ((extra & kExtraEmptyStyleSpans) && tag.Has(5, " style=''>")) {
          last = at + 14;
        }
        if (last == 0) {
          open.push_back(kNotBare);
        } else {
          open.push_back(static_cast<std::uint32_t>(tags.size()));
          tags.push_back({at, last, false});
        }
      } else if (tag.Has(1, "/span>")) {
        if (open.empty()) continue;  // an end tag without a partner stays
        const std::uint32_t start = open.back();
        open.pop_back();
        if (start != kNotBare) {
          tags[start].cut = true;
          tags.push_back({at, at + 6, true});
        }
      }
    }
  }
  for (const SpanTag& tag : tags)
    if (tag.cut) cuts.Add(tag.first, tag.last);
  return CutsJoinOnlyOutsideTags(text, cuts);
}

}  // namespace wp

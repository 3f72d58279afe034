// Unwraps spans without attributes: their two tags go, their content stays.
#include <bit>
#include <cstring>
#include <vector>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "office/office_markup.h"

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
  std::uint8_t last_delimiter = 0;  // the last '<' or '>' before `scanned`
  std::uint32_t scanned = 0;
  std::uint64_t previous_end = 0;
  bool any = false;
  for (const CutRecord& cut : cuts) {
    if (cut.first > cut.last) continue;
    // The last delimiter before the cut: the nearest one walking back to
    // `scanned`, or the one already known when there is none.
    const std::uint32_t stop = cut.first < text.size ? cut.first : text.size;
    for (std::uint32_t j = stop; j > scanned; --j) {
      const std::uint8_t b = text.data[j - 1];
      if (b == '<' || b == '>') {
        last_delimiter = b;
        break;
      }
    }
    if (stop > scanned) scanned = stop;
    const bool starts_run = !any || previous_end + 1 != cut.first;
    if (starts_run && last_delimiter == '<') return false;
    previous_end = cut.last;
    any = true;
  }
  return true;
}

namespace {

// The sixteen bytes from a '<' on, zero past the end of the text as the
// matchers read them, so that the patterns after it are compared in place.
class TagBytes {
 public:
  TagBytes(ByteView text, std::uint32_t i) {
    if (text.size - i >= 16) {
      std::memcpy(bytes_, text.data + i, 16);
    } else {
      for (std::uint32_t k = 0; k < 16; ++k) bytes_[k] = text.at(std::uint64_t{i} + k);
    }
  }

  std::uint8_t operator[](std::size_t k) const { return bytes_[k]; }

  // Whether the literal stands at offset `from` (it must end within the sixteen).
  template <std::size_t kSize>
  bool Has(std::size_t from, const char (&literal)[kSize]) const {
    static_assert(kSize - 1 <= 11);
    return std::memcmp(bytes_ + from, literal, kSize - 1) == 0;
  }

 private:
  std::uint8_t bytes_[16];
};

// One bit for each '<' among the sixteen bytes from `from` (fewer at the
// end of the text).
unsigned OpensIn(ByteView text, std::uint32_t from) {
#ifdef WP_BYTE_SEARCH_SSE2
  if (text.size - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + from));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
  }
#endif
  unsigned opens = 0;
  for (std::uint32_t k = 0; k < 16 && from + k < text.size; ++k)
    opens |= static_cast<unsigned>(text.data[from + k] == '<') << k;
  return opens;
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
  struct SpanTag {
    std::uint32_t first;
    std::uint32_t last;
    bool bare;
    bool cut;
  };
  // Room for more span tags than Word pages hold (about one to 80 bytes),
  // so that the list is not copied to fresh pages as it doubles; room never
  // written costs no memory.
  std::vector<SpanTag> tags;
  tags.reserve(text.size / 32);
  std::vector<std::uint32_t> open;  // start tags not yet paired, innermost last
  enum class Special { kNone, kScript, kComment };
  Special mode = Special::kNone;
  const ByteSet comment_ends{'-'};

  std::uint32_t i = 0;
  while (i < text.size) {
    // A comment reacts only to its "-->", everything else only to '<': the
    // '<' of sixteen bytes at a time.
    if (mode == Special::kComment) {
      i = comment_ends.Next(text.data, i, text.size);
      if (i >= text.size) break;
      if (MatchExactAt(text, i, "-->")) mode = Special::kNone;
      ++i;
      continue;
    }
    const std::uint32_t block = i;
    i = text.size - block >= 16 ? block + 16 : text.size;
    for (unsigned opens = OpensIn(text, block); opens != 0; opens &= opens - 1) {
      const std::uint32_t at = block + static_cast<std::uint32_t>(std::countr_zero(opens));
      // Every pattern below has an 's' or a '!' after the '<', or "/s".
      const std::uint8_t second = text.at(std::uint64_t{at} + 1);
      if (second != 's' && second != '!' &&
          (second != '/' || text.at(std::uint64_t{at} + 2) != 's'))
        continue;
      const TagBytes tag(text, at);
      if (mode != Special::kNone) {
        if (mode != Special::kScript || !tag.Has(1, "/script>")) continue;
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
        SpanTag span{at, at, false, false};
        if (tag[5] == '>') {
          span = {at, at + 5, true, false};
        } else if ((extra & kExtraEmptyStyleSpans) && tag.Has(5, " style=''>")) {
          span = {at, at + 14, true, false};
        }
        open.push_back(static_cast<std::uint32_t>(tags.size()));
        tags.push_back(span);
      } else if (tag.Has(1, "/span>")) {
        if (open.empty()) continue;  // an end tag without a partner stays
        SpanTag& start = tags[open.back()];
        open.pop_back();
        if (start.bare) {
          start.cut = true;
          tags.push_back({at, at + 6, false, true});
        }
      }
    }
  }
  for (const SpanTag& tag : tags)
    if (tag.cut) cuts.Add(tag.first, tag.last);
  return CutsJoinOnlyOutsideTags(text, cuts);
}

}  // namespace wp

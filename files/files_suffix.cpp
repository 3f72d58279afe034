// Removes the folder suffix ".files" from quoted values, so that a reference
// such as images.files/pic.gif becomes images/pic.gif. No file on disk is
// touched.
//
// Only quoted values inside tags and comments are looked at (the vector
// markup Word writes inside conditional comments included); the text of the
// page and unquoted values stay. The comparison is exact: ".FILES" stays.
#include <bit>
#include <cstdint>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// Whether an odd number of bits is set.
bool OddBits(std::uint64_t bits) {
  return (std::popcount(bits) & 1) != 0;
}

// Takes every ".files" inside a quoted value out of the n bytes of `bytes`,
// in place, and returns the number of bytes left (the zero tail, which no
// suffix reaches, included). The kept bytes move down only when a suffix is
// found, and only over bytes already stepped; the scan never looks behind
// its position, so it reads only bytes that have not moved.
//
// The stops come from the masks of each block of 64 bytes: outside a tag
// only a '<'; in a tag '<', '>' and a '.' before an 'f'; in a comment '<',
// such a '.' and '-' (its end). A '.' at a block's last byte is always a
// stop, as the byte after it is in the next block. The quotes (double or
// apostrophe) are not stops: each one in a tag or comment opens or closes a
// value, so whether a value is open at a '.' is the parity of the quotes
// since the tag, the comment or the block began. A block outside comments
// with no such '.' and no "<!" is not stepped at all. A suffix skipped into
// a block holds no tag byte or quote, so that block's masks stand.
std::uint32_t RemoveFilesSuffixes(std::uint8_t* bytes, std::uint32_t n) {
  const ByteView text{bytes, n};
  bool in_tag = false;
  bool in_comment = false;
  bool in_value = false;      // a value is open at bit `counted_from` of the block
  int counted_from = 0;       // the quotes of the block from here on count
  std::uint32_t kept = 0;     // bytes[0, kept) is the output so far
  std::uint32_t pending = 0;  // bytes[pending, i) are kept and not yet moved down
  std::uint64_t resume = 0;   // where the scan goes on after a suffix
  for (std::uint64_t base = 0; base < n; base += 64) {
    const ByteMasks64 block(text, base);
    const std::uint64_t opens = block.Equal('<');
    const std::uint64_t quotes = block.EqualAny('"', '\'');
    const std::uint64_t dots = block.Equal('.') & (block.Equal('f') >> 1 | std::uint64_t{1} << 63);
    const std::uint64_t closes = block.Equal('>');
    const std::uint64_t comment_opens = opens & (block.Equal('!') >> 1 | std::uint64_t{1} << 63);
    if (!in_comment && (dots | comment_opens) == 0) {
      // Only tag bytes and quotes: the state at the block's end follows from
      // its last '>' and the first '<' after it, and the quotes from there.
      if (closes != 0) {
        const std::uint64_t entries = opens & BitsFrom(64 - std::countl_zero(closes));
        in_tag = entries != 0;
        in_value = in_tag && OddBits(quotes & BitsFrom(std::countr_zero(entries)));
      } else if (in_tag) {
        in_value = in_value != OddBits(quotes);
      } else if (opens != 0) {
        in_tag = true;
        in_value = OddBits(quotes & BitsFrom(std::countr_zero(opens)));
      }
      counted_from = 0;
      continue;
    }
    const std::uint64_t tag_stops = opens | closes | dots;
    const std::uint64_t comment_stops = opens | block.Equal('-') | dots;
    std::uint64_t ahead = resume > base ? BitsFrom(resume - base) : ~std::uint64_t{0};
    for (;;) {
      const std::uint64_t stops = ahead & (!in_tag      ? opens
                                           : in_comment ? comment_stops
                                                        : tag_stops);
      if (stops == 0) break;
      const int k = std::countr_zero(stops);
      const auto i = static_cast<std::uint32_t>(base + k);
      ahead = ~std::uint64_t{1} << k;
      const std::uint8_t b = bytes[i];
      if (b == '<') {
        // A '<' is never in the zero tail, so i + 1 is inside the buffer.
        const bool comment = bytes[i + 1] == '!' && MatchExactAt(text, i + 1, "!--");
        if (!in_tag || comment) {
          in_value = false;
          counted_from = k;
        }
        in_tag = true;
        in_comment = in_comment || comment;
      } else if (b == '>') {
        in_tag = false;
      } else if (b == '-') {
        if (MatchExactAt(text, i + 1, "->")) {
          in_comment = false;
          in_tag = false;
        }
      } else if (in_value != OddBits(quotes & BitsFrom(counted_from) & ~BitsFrom(k)) &&
                 MatchExactAt(text, i, ".files")) {
        CopyBytes(i - pending, bytes + kept, bytes + pending);
        kept += i - pending;
        pending = i + 6;
        // No quote or tag byte inside ".files".
        resume = pending;
        ahead = BitsFrom(resume - base);
      }
    }
    if (in_tag) in_value = in_value != OddBits(quotes & BitsFrom(counted_from));
    counted_from = 0;
  }
  CopyBytes(n - pending, bytes + kept, bytes + pending);
  return kept + (n - pending);
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteHtmlfiles(const char* source, const char* target,
                                                         int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const std::uint32_t length = wp::RemoveFilesSuffixes(doc.data(), doc.n);
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

// The walk over a document's tags and comments that the in-place text
// rewrites share: the stops come from the masks of each block of 64 bytes.
#pragma once

#include <bit>
#include <cstdint>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"

namespace wp::office {

// Calls `on_stop(i)` at each `text_byte` outside tags and each `tag_byte`
// inside a tag (not in a comment). Outside tags a '<' opens one ("<!--" a
// comment); in a tag '<' and '>' are followed; in a comment only a '>' that
// ends "-->", found with the two dashes before it (carried over from the
// block before), so no stop reads behind its position. `on_stop` returns
// where the stops go on (i + 1 for the next byte; a position ahead, even
// blocks ahead, to pass over bytes), and may rewrite bytes before that
// position: the masks of a block are taken before its first stop.
template <class OnStop>
void WalkTagStops(ByteView text, std::uint8_t text_byte, std::uint8_t tag_byte, OnStop on_stop) {
  TagScan scan;
  std::uint64_t resume = 0;
  std::uint64_t dashes_before = 0;  // the dashes of the block before
  for (std::uint64_t base = 0; base < text.size; base += 64) {
    const ByteMasks64 block(text, base);
    const std::uint64_t opens = block.Equal('<');
    const std::uint64_t closes = block.Equal('>');
    const std::uint64_t dashes = block.Equal('-');
    const std::uint64_t comment_ends = CommentCloseBits(closes, dashes, dashes_before);
    dashes_before = dashes;
    const std::uint64_t text_stops = opens | block.Equal(text_byte);
    const std::uint64_t tag_stops = opens | closes | block.Equal(tag_byte);
    std::uint64_t ahead = resume > base ? BitsFrom(resume - base) : ~std::uint64_t{0};
    for (;;) {
      const std::uint64_t stops = ahead & (!scan.in_tag      ? text_stops
                                           : scan.in_comment ? comment_ends
                                                             : tag_stops);
      if (stops == 0) break;
      const int k = std::countr_zero(stops);
      const auto i = static_cast<std::uint32_t>(base + k);
      ahead = ~std::uint64_t{1} << k;
      const std::uint8_t b = text.data[i];
      if (b == '<') {
        scan.in_tag = true;
        // A stop is a file byte, never in the zero tail: i + 1 is inside the buffer.
        scan.in_comment = text.data[i + 1] == '!' && MatchExactAt(text, i + 1, "!--");
        continue;
      }
      if (b == '>') {
        scan.in_tag = false;
        scan.in_comment = false;
        continue;
      }
      resume = on_stop(i);
      ahead = BitsFrom(resume - base);
    }
  }
}

}  // namespace wp::office

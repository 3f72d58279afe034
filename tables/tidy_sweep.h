// The tidying rules of fHTMLTagPutInOrder and the sweeps that apply them
// until nothing changes.
#pragma once

#include <cstdint>

#include "frame/buffer.h"

namespace wp {

// One sweep over the whole text, as the text stands: marks with '1' every
// byte it removes (the marks must hold ' ' before). True when it removed any.
bool TidySweepOnce(ByteView text, Buffer& marks);

// Later sweeps keep the scan state of the blocks they reach, of
// 2^kTidyBlockShift bytes each.
inline constexpr std::uint32_t kTidyBlockShift = 12;

// Marks every byte that repeated sweeps remove until a sweep removes
// nothing: the same bytes as compacting and sweeping again after each
// TidySweepOnce, but later sweeps only look again where the sweep before
// changed the text, so the work stays near linear when each sweep removes
// little. A smaller block_shift only changes how the state is kept.
void MarkTidyRemovals(ByteView text, Buffer& marks, std::uint32_t block_shift = kTidyBlockShift);

// Where the kept bytes stand after RemoveTidyLitter: `count` bytes from
// text + first.
struct TidyKept {
  std::uint32_t first;
  std::uint32_t count;
};

// Removes those bytes from the `size` bytes at `text`, moving the kept ones
// together in place (towards whichever end moves fewer bytes).
TidyKept RemoveTidyLitter(std::uint8_t* text, std::uint32_t size);

}  // namespace wp

// Inline elements that hold nothing a reader sees.
#pragma once

#include <cstdint>

#include "frame/buffer.h"
#include "frame/cut_list.h"

namespace wp {

// Finds every element of twenty inline kinds (font, em, strong, b, i, span
// and the like; lower-case tags only) whose start and end tags enclose no
// text and no image, and cuts both tags; what lies between them (white
// space, other tags) stays. Clears the cut list, appends two records per
// element found and returns their number. Nested elements of different kinds
// are all found in one scan; a repeated kind only its innermost pair, so the
// caller repeats the step until it finds nothing.
std::uint32_t FindEmptyInlineElements(ByteView text, CutList& cuts);

}  // namespace wp

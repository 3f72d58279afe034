// The empty rows at the end of a document's last table.
#pragma once

#include <cstdint>

#include "frame/buffer.h"
#include "frame/cut_list.h"

namespace wp {

// Matches a pattern stored reversed and in lower case so that it ends at
// `position`: pattern byte k is compared with the byte at position - k, a
// document letter 'A' to 'Z' as its lower-case letter. A match that would
// need a byte before the start of the text is no match.
[[nodiscard]] bool MatchBackwardNoCaseAt(ByteView text, std::uint32_t position,
                                         const char* reversed);

// Walks from the end of the text towards its start and cuts every table row
// that holds no visible text (only markup, white space, &nbsp; or &#160;),
// from the blanks before its <tr to the end of its </tr> and up to two line
// break bytes after it. Stops at the first visible text met once a closing
// table tag has been seen; text after the last table does not count. A row
// that holds a table goes whole, with the rows inside it. Clears the cut
// list, appends one record per row (last row first) and returns their number.
std::uint32_t FindTrailingEmptyRows(ByteView text, CutList& cuts);

}  // namespace wp

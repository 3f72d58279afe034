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

// Every cut that running FindEmptyInlineElements until it finds nothing would
// make, in one scan: between two pieces of text (or images), start and end
// tags of each kind are paired as brackets. False on input where that does
// not hold (a tag left open by a '<' before its '>', or a removal that could
// join bytes into a new tag); the caller then repeats the step instead. The
// list keeps a record, in order, for each inline tag met; those of the tags
// that stay cover nothing (first > last).
bool FindAllEmptyInlineElements(ByteView text, CutList& cuts);

// The cuts of FindAllBareSpans (see office_markup.h) together with those
// FindAllEmptyInlineElements then finds in the text it leaves, in one scan
// of the text before. False wherever either of the two would refuse, or
// where a bare span cannot be told apart from the empty elements around it;
// the caller then runs the two steps one after the other. Records that cover
// nothing are among the cuts, as there.
bool FindAllBareSpansAndEmptyInlineElements(std::uint32_t extra, ByteView text, CutList& cuts);

}  // namespace wp

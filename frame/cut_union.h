// Marking cut ranges that may overlap or nest, in time linear in the bytes
// they cover.
#pragma once

#include <cstdint>

#include "frame/buffer.h"
#include "frame/cut_list.h"

namespace wp {

// Writes kDrop over the union of the records' ranges among the first
// `length` marks: the same marks as MarkCutRanges, but each byte is written
// once, so nested or overlapping ranges cost no more than the bytes they
// cover. Records covering nothing are passed over.
void MarkCutUnion(const CutList& cuts, Buffer& marks, std::uint32_t length);

}  // namespace wp

// The depth-by-depth rebuild behind the two paragraph-to-division passes,
// open to the tests so that its two ways of working can be compared.
#pragma once

#include <cstdint>

#include "frame/buffer.h"
#include "frame/work_file.h"

namespace wp {

enum class ParagraphChange {
  kRunsToDivisions,  // runs of equal paragraph styles go onto one division
  kImageParagraphs,  // paragraphs with an image and a span get an inner division
};

enum class DepthOrder {
  kAuto,     // all depths in one rebuild where that gives the same text (kAllAtOnce, else kChains),
             // else as kByTopParagraph
  kByDepth,  // one rebuild per depth, from the deepest: the reference
  kAllAtOnce,  // only the single rebuild; fails (kNotApplicable) where it would differ
  // Only the single rebuild that follows the paragraphs whose start tags hold
  // the "<p" of others; fails (kNotApplicable) where it could differ.
  kChains,
  // The deeper depths of each paragraph at depth 0 on their own (the single
  // rebuild where it applies, else the same one depth down, else one rebuild
  // per depth), then depth 0; where that could differ, as kByDepth. Unlike
  // kAuto it takes apart even shallow paragraphs, so that tests reach it.
  kByTopParagraph,
};

enum class RebuildResult { kDone, kNotApplicable, kFailed };

// Rebuilds the loaded work text (its bytes and zero tail). `result` views the
// rebuilt text, in one of the two work buffers. kFailed when memory runs out,
// the text would pass the 32-bit length, or broken markup would make the
// depth by depth rebuild rescan more than 64 times the text and 1 GB.
RebuildResult RebuildParagraphs(WorkFile& work, ParagraphChange change, float left_offset,
                                float top_offset, DepthOrder order, ByteView& result);

}  // namespace wp

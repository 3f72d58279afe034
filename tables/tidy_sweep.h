// The tidying rules of fHTMLTagPutInOrder and the sweeps that apply them
// until nothing changes.
#pragma once

#include "frame/buffer.h"

namespace wp {

// One sweep over the whole text, as the text stands: marks with '1' every
// byte it removes (the marks must hold ' ' before). True when it removed any.
bool TidySweepOnce(ByteView text, Buffer& marks);

// Marks every byte that repeated sweeps remove until a sweep removes
// nothing: the same bytes as compacting and sweeping again after each
// TidySweepOnce, but later sweeps only look again where the sweep before
// changed the text, so the work stays near linear when each sweep removes
// little.
void MarkTidyRemovals(ByteView text, Buffer& marks);

}  // namespace wp

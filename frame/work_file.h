// A document loaded together with an output buffer of its own growth room,
// for passes that rebuild the text into a second buffer.
#pragma once

#include <cstdint>

#include "frame/buffer.h"
#include "frame/output.h"
#include "frame/pass_frame.h"

namespace wp {

struct WorkFile {
  Document text;     // the file and its zero tail
  Output output{0};  // n + growth room bytes, zero-filled
  std::uint32_t n() const { return text.n; }
};

// Reads the file at `path` as a source and allocates the work output with
// `growth` bytes of room beyond n. Returns n, or -1 on failure.
std::int64_t LoadWorkFile(const char* path, std::uint64_t growth, WorkFile& work);

// Releases both work buffers; harmless when nothing is loaded.
void FreeWorkFile(WorkFile& work);

}  // namespace wp

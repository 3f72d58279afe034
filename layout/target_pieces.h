// Writing a target from a few pieces in order, such as the kept stretches of
// the document and the text put between them, without copying them into one
// buffer first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace wp {

struct Piece {
  const void* data;
  std::size_t size;
};

// Opens or creates the target, writes the pieces one after another from its
// start and cuts it to their length: what WriteTarget does with the pieces
// joined. False when it cannot be opened, fully written or cut.
[[nodiscard]] inline bool WriteTargetPieces(const char* path, std::span<const Piece> pieces) {
  platform::File file;
  if (!file.Open(path, platform::File::Mode::kOpenAlways)) return false;
  std::uint64_t length = 0;
  for (const Piece& piece : pieces) {
    if (piece.size == 0) continue;
    if (!file.WriteAll(piece.data, piece.size)) return false;
    length += piece.size;
  }
  return file.Truncate(length);
}

}  // namespace wp

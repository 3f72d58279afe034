// Compaction that also inserts valign attributes, for passes that move
// vertical alignment onto a tag.
#pragma once

#include <cstdint>

#include "frame/output.h"

namespace wp {

// Mark codes: insert " valign=<value> " before the byte, then keep it.
inline constexpr std::uint8_t kValignTop = 'a';
inline constexpr std::uint8_t kValignMiddle = 'b';
inline constexpr std::uint8_t kValignBottom = 'c';
inline constexpr std::uint8_t kValignBaseline = 'd';

// The most bytes one mark can insert (" valign=baseline ").
inline constexpr std::uint32_t kValignMaxInsert = 17;

// For each of the first `length` bytes by its mark: ' ' copies it; 'a' to 'd'
// write " valign=top ", " valign=middle ", " valign=bottom " or
// " valign=baseline " and then the byte; any other mark drops it. Two zero
// bytes follow. Returns the count written without the zeros. The destination
// is sized by the caller for length + 2 plus its insertions; when it is too
// small the output reports failure.
std::uint32_t CompactMarkedValign(const std::uint8_t* marks, const std::uint8_t* source,
                                  Output& destination, std::uint32_t length);

}  // namespace wp

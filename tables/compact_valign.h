// The codes of the valign attributes that table passes move onto a tag.
#pragma once

#include <cstdint>

namespace wp {

// The codes: " valign=<value> " goes before the marked byte.
inline constexpr std::uint8_t kValignTop = 'a';
inline constexpr std::uint8_t kValignMiddle = 'b';
inline constexpr std::uint8_t kValignBottom = 'c';
inline constexpr std::uint8_t kValignBaseline = 'd';

// The most bytes one mark can insert (" valign=baseline ").
inline constexpr std::uint32_t kValignMaxInsert = 17;

}  // namespace wp

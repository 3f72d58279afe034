// Removing the bytes that a list of cuts covers, in place.
#pragma once

#include <cstdint>

#include "frame/cut_list.h"

namespace wp {

// Drops from the first `length` bytes of `data`, in place, every byte that
// some cut covers, and keeps the others in their order. The cuts may come in
// any order, overlap or nest; each is clipped to the `length` bytes, and a
// cut with first > last covers nothing. The bytes from `length` on are not
// touched. Returns the number of bytes kept.
std::uint32_t DropCutBytes(const CutList& cuts, std::uint8_t* data, std::uint32_t length);

}  // namespace wp

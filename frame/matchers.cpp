#include "frame/matchers.h"

namespace wp {
namespace {

bool IsSpaceBefore(std::uint8_t b) {
  return IsSpaceTabCrLf(b);
}

}  // namespace

bool MatchCountedAt(ByteView text, std::uint32_t position, const char* pattern,
                    std::uint32_t count) {
  std::uint32_t k = 0;
  do {
    const auto p = static_cast<std::uint8_t>(pattern[k]);
    if (p == 0) return k == count - 1;
    if (text.at(std::uint64_t{position} + k) != p) return false;
    ++k;
  } while (k < count);
  return true;
}

bool IsAttributeStart(ByteView text, std::uint32_t position) {
  if (position == 0) return false;
  const std::uint8_t b = text.at(position);
  const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
  return letter && IsSpaceBefore(text.before(position));
}

double ParseDecimal(ByteView text, std::uint32_t first, std::uint32_t last) {
  std::int64_t from = first;
  std::int64_t to = last;
  if (first == 0 && last == 0) {
    std::int64_t length = 0;
    while (length < text.size && text.data[length] != 0) ++length;
    to = length - 1;
  }
  if (to >= static_cast<std::int64_t>(text.size)) to = static_cast<std::int64_t>(text.size) - 1;
  if (from > to) return 0.0;
  double value = 0.0;
  double scale = 1.0;
  bool fraction = false;
  bool minus = false;
  for (std::int64_t i = from; i <= to; ++i) {
    const std::uint8_t b = text.data[i];
    if (b == '.') {
      fraction = true;
    } else if (b >= '0' && b <= '9') {
      if (fraction) {
        scale *= 10.0;
        value += (b - '0') / scale;
      } else {
        value = value * 10.0 + (b - '0');
      }
    } else if (b == '-') {
      minus = true;
    }
  }
  return minus ? -value : value;
}

}  // namespace wp

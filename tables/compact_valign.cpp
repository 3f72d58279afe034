#include "tables/compact_valign.h"

namespace wp {

std::uint32_t CompactMarkedValign(const std::uint8_t* marks, const std::uint8_t* source,
                                  Output& destination, std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) {
    switch (marks[i]) {
      case ' ': break;
      case kValignTop: destination.Text(" valign=top "); break;
      case kValignMiddle: destination.Text(" valign=middle "); break;
      case kValignBottom: destination.Text(" valign=bottom "); break;
      case kValignBaseline: destination.Text(" valign=baseline "); break;
      default: continue;  // dropped
    }
    destination.Byte(source[i]);
  }
  const std::uint32_t count = destination.size();
  destination.Byte(0);
  destination.Byte(0);
  return count;
}

}  // namespace wp

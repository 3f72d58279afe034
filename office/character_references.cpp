// Replaces selected character references in the text of a document by
// Shift_JIS characters or short ASCII forms. Tags and comments keep theirs.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "office/tag_stops.h"
#include "webprep.h"

namespace wp {
namespace {

struct Conversion {
  std::uint32_t bit;
  const char* reference;  // matched with letters in any case
  const char* replacement;
};

// In the order they are tried.
constexpr std::array<Conversion, 8> kConversions = {{
    {0x01, "&nbsp;", "\x81\x40"},  // ideographic space
    {0x02, "&quot;", "\x81\x68"},  // right double quotation mark
    {0x04, "&amp;", "\x81\x95"},   // full-width ampersand
    {0x08, "&apos;", "\x81\x66"},  // right single quotation mark
    {0x10, "&lt;", "\x81\x83"},    // full-width less-than sign
    {0x20, "&gt;", "\x81\x84"},    // full-width greater-than sign
    {0x40, "&copy;", "(C)"},
    {0x80, "&reg;", "(R)"},
}};

// Runs of three or more &nbsp; keep their first and last reference and turn
// each one between into an ordinary space.
constexpr std::uint32_t kNbspRuns = 0x100;
constexpr std::uint32_t kNbspLength = 6;

// Replaces the selected references of the text of the n bytes of `bytes`
// in place; returns the length left, zero tail included.
//
// A reference is replaced where it starts; a run of three or more &nbsp;
// keeps its first reference (converted when the table asks for it), gives
// one space for each reference between, and goes on at its last reference,
// which the table may still convert. Every replacement is shorter than what
// it replaces, and the kept bytes move down only at a replacement, so every
// write lands before the bytes the scan still reads.
//
// The walk stops at each '&' outside tags and comments.
std::uint32_t ConvertReferences(std::uint8_t* bytes, std::uint32_t n, std::uint32_t options) {
  const ByteView text{bytes, n};
  std::uint32_t out = 0;      // bytes[0, out) is the output so far
  std::uint32_t pending = 0;  // bytes[pending, i) are kept and not yet moved down
  office::WalkTagStops(text, '&', '>', [&](std::uint32_t i) -> std::uint64_t {
    std::uint32_t run = 1;  // &nbsp; references in a row from here
    if ((options & kNbspRuns) && MatchNoCaseAt(text, i, "&nbsp;"))
      while (MatchNoCaseAt(text, i + run * kNbspLength, "&nbsp;")) ++run;
    const Conversion* conversion = nullptr;
    for (const Conversion& candidate : kConversions) {
      if ((options & candidate.bit) && MatchNoCaseAt(text, i, candidate.reference)) {
        conversion = &candidate;
        break;
      }
    }
    if (conversion == nullptr && run < 3) return i + 1;  // the '&' stays
    CopyBytes(i - pending, bytes + out, bytes + pending);
    out += i - pending;
    std::uint32_t consumed = 0;
    if (conversion != nullptr) {
      for (const char* r = conversion->replacement; *r != 0; ++r)
        bytes[out++] = static_cast<std::uint8_t>(*r);
      consumed = static_cast<std::uint32_t>(std::strlen(conversion->reference));
    }
    if (run >= 3) {
      if (consumed == 0) {  // the first reference stays as it is
        CopyBytes(kNbspLength, bytes + out, bytes + i);
        out += kNbspLength;
      }
      for (std::uint32_t r = 1; r + 1 < run; ++r) bytes[out++] = ' ';
      i += (run - 1) * kNbspLength;  // onto the last reference, a stop again
    } else {
      i += consumed;
    }
    pending = i;
    return i;
  });
  CopyBytes(n - pending, bytes + out, bytes + pending);
  return out + (n - pending);
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeCodeLargeString(const char* source,
                                                                   const char* target, int options,
                                                                   int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const auto bits = static_cast<std::uint32_t>(options);
    // Without a reference to replace the text is written back as it is.
    const bool any = (bits & (wp::kNbspRuns | 0xFF)) != 0;
    const std::uint32_t length = any ? wp::ConvertReferences(doc.data(), doc.n, bits) : doc.n;
    // `length` counts the zero tail, which no reference can reach.
    return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
  });
}

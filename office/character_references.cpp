// Replaces selected character references in the text of a document by
// Shift_JIS characters or short ASCII forms. Tags and comments keep theirs.
#include <array>
#include <cstring>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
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

// Copies the text to `out` with the selected references of its text
// replaced; returns the length written, zero tail included.
//
// Only '<', '>' and '&' can change anything: the bytes between them are
// copied in bulk. A reference is replaced where it starts; a run of three
// or more &nbsp; keeps its first reference (converted when the table asks
// for it), gives one space for each reference between, and goes on at its
// last reference, which the table may still convert.
std::uint32_t ConvertReferences(ByteView text, std::uint32_t options, std::uint8_t* out) {
  // Outside tags '<' and '&' can matter, in a tag '<' and '>', in a
  // comment its '>'.
  const ByteSet outside{'<', '&'};
  const ByteSet in_tag{'<', '>'};
  const ByteSet in_comment{'>'};
  TagScan scan;
  std::uint32_t length = 0;
  std::uint32_t i = 0;
  while (i < text.size) {
    if (scan.in_comment) {
      i = in_comment.CopyToNext(text.data, i, text.size, out, length);
    } else if (scan.in_tag) {
      i = in_tag.CopyToNext(text.data, i, text.size, out, length);
    } else {
      i = outside.CopyToNext(text.data, i, text.size, out, length);
    }
    if (i >= text.size) break;
    const std::uint8_t c = text.data[i];
    if (c != '&' || scan.in_tag || scan.in_comment) {
      if ((c == '<' && !scan.in_comment) || (c == '>' && scan.in_tag)) scan.Step(text, i);
      out[length++] = c;
      ++i;
      continue;
    }
    std::uint32_t run = 1;  // &nbsp; references in a row from here
    if ((options & kNbspRuns) && MatchNoCaseAt(text, i, "&nbsp;"))
      while (MatchNoCaseAt(text, i + run * kNbspLength, "&nbsp;")) ++run;
    std::uint32_t consumed = 0;
    for (const Conversion& conversion : kConversions) {
      if (!(options & conversion.bit) || !MatchNoCaseAt(text, i, conversion.reference)) continue;
      for (const char* r = conversion.replacement; *r != 0; ++r)
        out[length++] = static_cast<std::uint8_t>(*r);
      consumed = static_cast<std::uint32_t>(std::strlen(conversion.reference));
      break;
    }
    if (run >= 3) {
      if (consumed == 0) {  // the first reference stays as it is
        std::memcpy(out + length, text.data + i, kNbspLength);
        length += kNbspLength;
      }
      for (std::uint32_t k = 1; k + 1 < run; ++k) out[length++] = ' ';
      i += (run - 1) * kNbspLength;
    } else if (consumed > 0) {
      i += consumed;
    } else {
      out[length++] = c;
      ++i;
    }
  }
  return length;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeCodeLargeString(const char* source,
                                                                   const char* target, int options,
                                                                   int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer out(doc.n);  // every replacement is shorter than its reference
    if (!out) return 0;
    const std::uint32_t length =
        wp::ConvertReferences(doc.view(), static_cast<std::uint32_t>(options), out.data());
    // `length` counts the zero tail, which no reference can reach.
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

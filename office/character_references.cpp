// Replaces selected character references in the text of a document by
// Shift_JIS characters or short ASCII forms. Tags and comments keep theirs.
#include <array>
#include <cstring>

#include "frame/cut_list.h"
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

// Mark codes of this pass: byte k of conversion r is written for the code
// kFirstCode + 3 r + k; kSpaceCode writes one space.
constexpr std::uint8_t kFirstCode = 'A';
constexpr std::uint8_t kSpaceCode = 'z';

std::uint8_t ReplacementByte(std::uint8_t code) {
  if (code == kSpaceCode) return ' ';
  const std::uint32_t index = code - kFirstCode;
  return static_cast<std::uint8_t>(kConversions[index / 3].replacement[index % 3]);
}

bool IsReplacementCode(std::uint8_t code) {
  return code == kSpaceCode || (code >= kFirstCode && code < kFirstCode + 3 * kConversions.size());
}

// Marks the reference of length `length` at `at`: its first bytes carry the
// codes of the replacement, the rest are dropped.
void MarkConversion(Buffer& marks, std::uint32_t at, std::uint32_t length, std::size_t row) {
  const std::size_t kept = std::strlen(kConversions[row].replacement);
  for (std::uint32_t k = 0; k < length; ++k)
    marks[at + k] = k < kept ? static_cast<std::uint8_t>(kFirstCode + 3 * row + k) : kDrop;
}

void MarkReferences(ByteView text, std::uint32_t options, Buffer& marks) {
  TagScan scan;
  std::uint32_t skip = 0;  // bytes of a reference already marked
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t c = text.at(i);
    if ((c == '<' && !scan.in_comment) || (c == '>' && scan.in_tag)) {
      scan.Step(text, i);
      continue;
    }
    if (scan.in_tag || scan.in_comment) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    std::uint32_t run_skip = 0;
    if ((options & kNbspRuns) && MatchNoCaseAt(text, i, "&nbsp;")) {
      std::uint32_t count = 1;
      while (MatchNoCaseAt(text, i + count * kNbspLength, "&nbsp;")) ++count;
      if (count >= 3) {
        for (std::uint32_t k = 1; k + 1 < count; ++k) {
          const std::uint32_t at = i + k * kNbspLength;
          marks[at] = kSpaceCode;
          for (std::uint32_t j = 1; j < kNbspLength; ++j) marks[at + j] = kDrop;
        }
        // Go on at the last reference, which the table may still convert.
        run_skip = (count - 1) * kNbspLength - 1;
      }
    }
    for (std::size_t row = 0; row < kConversions.size(); ++row) {
      const Conversion& conversion = kConversions[row];
      if (!(options & conversion.bit) || !MatchNoCaseAt(text, i, conversion.reference)) continue;
      const auto length = static_cast<std::uint32_t>(std::strlen(conversion.reference));
      MarkConversion(marks, i, length, row);
      skip = length - 1;
      break;
    }
    if (run_skip > 0) skip = run_skip;
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeCodeLargeString(const char* source,
                                                                   const char* target, int options,
                                                                   int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    wp::Buffer out(doc.n);  // every replacement is shorter than its reference
    if (!marks || !out) return 0;
    wp::FillMarks(marks, doc.n);
    wp::MarkReferences(doc.view(), static_cast<std::uint32_t>(options), marks);
    std::uint32_t length = 0;
    for (std::uint32_t i = 0; i < doc.n; ++i) {
      const std::uint8_t mark = marks[i];
      if (mark == wp::kKeep) {
        out[length++] = doc.data()[i];
      } else if (wp::IsReplacementCode(mark)) {
        out[length++] = wp::ReplacementByte(mark);
      }
    }
    // `length` counts the zero tail, which no reference can reach.
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

// Removes Word's "layout-grid-mode" declarations, or sets them all to one
// value.
//
// Every byte from a '<' to the next '>' is searched, comments included: Word
// wraps its style block in a comment, and this reaches the declarations of
// its rules as long as no '>' stands before them. A declaration is the name,
// the byte after it (normally the colon), an optional line break and colon,
// and the value words that follow without a blank. Each run of marked bytes
// is dropped, or replaced by one fixed declaration written where it began.
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr const char* kName = "layout-grid-mode";
constexpr std::uint32_t kNameLength = 16;
constexpr std::uint32_t kReplacementLength = 21;
// A range is the name and at least one byte more, or the name alone when it
// ends the document; its replacement is 21 bytes.
constexpr std::uint32_t kMaxGrowth = kReplacementLength - kNameLength;

// The replacement a mark ('2' to '5') stands for.
const char* Replacement(std::uint8_t mark) {
  switch (mark) {
    case '2': return "layout-grid-mode:line";
    case '3': return "layout-grid-mode:char";
    case '4': return "layout-grid-mode:both";
    default: return "layout-grid-mode:none";
  }
}

// The cut-record flag the grid mode selects: '2' to '5' replace, 0 removes.
std::uint8_t FlagFor(std::int16_t mode) {
  return (mode >= 2 && mode <= 5) ? static_cast<std::uint8_t>('0' + mode) : 0;
}

bool IsCrLfAt(ByteView text, std::uint64_t i) {
  return text.at(i) == '\r' && text.at(i + 1) == '\n';
}

// The last byte of the declaration whose name begins at `p`. `last_byte` is
// the document's last byte: the range never reaches the zero tail.
std::uint32_t DeclarationEnd(ByteView text, std::uint32_t p, std::uint32_t last_byte) {
  std::uint64_t e = std::uint64_t{p} + kNameLength;  // the name and the byte after it
  if (e > last_byte) return last_byte;
  if (IsCrLfAt(text, e + 1)) e += 2;
  if (text.at(e + 1) == ':') e += 1;
  if (IsCrLfAt(text, e + 1)) e += 2;
  // Each word at most once, in this order, so "linechar" goes whole but
  // "charline" only up to "char".
  for (const char* word : {"line", "char", "both", "none"}) {
    if (MatchExactAt(text, static_cast<std::uint32_t>(e + 1), word)) e += 4;
  }
  // Every byte matched above is a document byte (the zero tail matches
  // nothing), so e is at most the last byte.
  return static_cast<std::uint32_t>(e);
}

void FindGridDeclarations(ByteView text, std::uint8_t flag, CutList& cuts) {
  if (text.size <= 2) return;  // only the zero tail
  const std::uint32_t last_byte = text.size - 3;
  bool in_tag = false;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    const std::uint8_t b = text.at(p);
    if (b == '<') {
      in_tag = true;
    } else if (b == '>') {
      in_tag = false;
      continue;
    }
    if (!in_tag || !MatchExactAt(text, p, kName)) continue;
    cuts.Add(p, DeclarationEnd(text, p, last_byte)).flag = flag;
  }
}

// Marks each range with '1' (flag 0) or its flag's digit. Ranges come in
// document order and overlap by at most a few bytes, so this is linear.
void MarkGridRanges(const CutList& cuts, Buffer& marks) {
  for (const CutRecord& cut : cuts) {
    const std::uint8_t mark = cut.flag == 0 ? kDrop : cut.flag;
    for (std::uint32_t i = cut.first; i <= cut.last && i < marks.size(); ++i) marks[i] = mark;
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fWordHtmlChange(const char* source, const char* target,
                                                        int grid_mode, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    if (!marks) return 0;
    wp::CutList cuts;
    wp::FindGridDeclarations(doc.view(), wp::FlagFor(static_cast<std::int16_t>(grid_mode)), cuts);
    wp::FillMarks(marks, doc.n);
    wp::MarkGridRanges(cuts, marks);

    wp::Output out(std::uint64_t{doc.n} + std::uint64_t{wp::kMaxGrowth} * cuts.count());
    bool inserted = false;  // the current run of replaced bytes has its text
    for (std::uint32_t i = 0; i < doc.n; ++i) {
      const std::uint8_t mark = marks[i];
      if (mark == wp::kKeep) {
        out.Byte(doc.data()[i]);
        inserted = false;
      } else if (mark == wp::kDrop) {
        inserted = false;
      } else if (!inserted) {
        out.Bytes(reinterpret_cast<const std::uint8_t*>(wp::Replacement(mark)),
                  wp::kReplacementLength);
        inserted = true;
      }
    }
    // The zero tail is never marked, so the output ends with it.
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

// Sets the horizontal alignment of a page saved from a spreadsheet.
//
// Excel wraps the sheet in a division whose start tag carries align=; the
// first " align=" after the first "<div " gets the chosen word. Nothing else
// of the file changes, and only one value is ever rewritten.
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// The words by the two low bits of the alignment argument; 0 keeps the value.
constexpr const char* kAlignWords[4] = {nullptr, "left", "right", "center"};

// The longest word that can replace an (even empty) old value.
constexpr std::uint32_t kMaxGrowth = 6;

void ChangeAlignment(ByteView text, unsigned alignment, Output& out) {
  const char* word = kAlignWords[alignment & 3u];
  bool division_found = false;
  bool done = false;
  std::uint32_t i = 0;
  while (i < text.size) {
    if (!division_found) {
      division_found = MatchExactAt(text, i, "<div ");
    } else if (!done && MatchExactAt(text, i, " align=")) {
      done = true;
      out.Bytes(text.data + i, 7);
      i += 7;
      if (word != nullptr) {
        out.Text(word);
        // The old value runs to the first space or '>'; the document's last
        // byte ends it too, so the zero tail is never dropped.
        while (i < text.size - 2 && text.at(i) != ' ' && text.at(i) != '>') ++i;
      }
      continue;
    }
    out.Byte(text.at(i));
    ++i;
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fExcelHtmlChange(const char* source, const char* target,
                                                         int alignment, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Output out(std::uint64_t{doc.n} + wp::kMaxGrowth);
    if (!out.ok()) return 0;
    wp::ChangeAlignment(doc.view(), static_cast<unsigned>(alignment), out);
    if (!out.ok()) return 0;
    // The output ends with the copied zero tail, which is not written.
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

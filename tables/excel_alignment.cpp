// Sets the horizontal alignment of a page saved from a spreadsheet.
//
// Excel wraps the sheet in a division whose start tag carries align=; the
// first " align=" after the first "<div " gets the chosen word. Nothing else
// of the file changes, and only one value is ever rewritten.
#include <cstring>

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

// The position of the first occurrence of `pattern` at or after `from`, or
// text.size when there is none. The pattern holds no zero byte, so it never
// matches into the zero tail.
std::uint32_t Find(ByteView text, std::uint32_t from, const char* pattern) {
  const std::size_t length = std::strlen(pattern);
  while (from < text.size && text.size - from >= length) {
    // Only where the first byte is, and only starts that leave room for the rest.
    const void* hit = std::memchr(text.data + from, pattern[0], text.size - from - length + 1);
    if (hit == nullptr) break;
    const auto at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - text.data);
    if (std::memcmp(text.data + at, pattern, length) == 0) return at;
    from = at + 1;
  }
  return text.size;
}

// The value to rewrite: the bytes after the first " align=" that follows the
// first "<div " (which may share that tag's space), up to the first space or
// '>'; the document's last byte ends it too, so the zero tail is never
// dropped. False when there is nothing to rewrite.
bool FindAlignValue(ByteView text, std::uint32_t& first, std::uint32_t& end) {
  const std::uint32_t division = Find(text, 0, "<div ");
  if (division >= text.size) return false;
  const std::uint32_t align = Find(text, division + 1, " align=");
  if (align >= text.size) return false;
  first = align + 7;
  end = first;
  while (end < text.size - 2 && text.at(end) != ' ' && text.at(end) != '>') ++end;
  return true;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fExcelHtmlChange(const char* source, const char* target,
                                                         int alignment, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const char* word = wp::kAlignWords[static_cast<unsigned>(alignment) & 3u];
    std::uint32_t first = 0, end = 0;
    // Without a word or a value the file is written back as it was read.
    if (word == nullptr || !wp::FindAlignValue(doc.view(), first, end)) {
      return wp::WriteTarget(target, doc.data(), doc.n - 2) ? 1 : 0;
    }
    wp::Output out(std::uint64_t{doc.n} + wp::kMaxGrowth);
    if (!out.ok()) return 0;
    out.Bytes(doc.data(), first);
    out.Text(word);
    out.Bytes(doc.data() + end, doc.n - end);
    if (!out.ok()) return 0;
    // The output ends with the copied zero tail, which is not written.
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

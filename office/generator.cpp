// Tells which Office application wrote a document, from the generator meta
// element in its head. Reads the file only.
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr int kNoOffice = 0;
constexpr int kWord = 1;
constexpr int kExcel = 2;
constexpr int kPowerPoint = 3;

int FindGenerator(ByteView text) {
  bool in_tag = false;
  bool in_comment = false;
  // Progress through <meta ... name ... = ... generator ... content ... =,
  // in this order within one tag.
  int progress = 0;
  int quotes = 0;  // double quotes met in the content value

  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t c = text.at(i);
    if (c == '<') {
      in_tag = true;
      if (MatchExactAt(text, i + 1, "!--")) {
        in_comment = true;
      } else if (MatchNoCaseAt(text, i, "</head>")) {
        return kNoOffice;  // only the head is looked at
      }
    } else if (!in_tag) {
      continue;
    }
    if (MatchExactAt(text, i + 1, "-->")) {
      in_comment = false;
    } else if (in_comment) {
      continue;
    }
    if (c == '>') {
      in_tag = false;
      progress = 0;
      quotes = 0;
      continue;
    }
    switch (progress) {
      case 0: progress += MatchNoCaseAt(text, i, "meta ") ? 1 : 0; break;
      case 1: progress += MatchNoCaseAt(text, i, "name") ? 1 : 0; break;
      case 2: progress += c == '=' ? 1 : 0; break;
      case 3: progress += MatchNoCaseAt(text, i, "generator") ? 1 : 0; break;
      case 4: progress += MatchNoCaseAt(text, i, "content") ? 1 : 0; break;
      case 5: progress += c == '=' ? 1 : 0; break;
      default: break;
    }
    if (progress < 6) continue;
    if (c == '"') ++quotes;
    if (quotes >= 2) continue;  // past the closing quote of the value
    if (MatchNoCaseAt(text, i, "word")) return kWord;
    if (MatchNoCaseAt(text, i, "excel")) return kExcel;
    if (MatchNoCaseAt(text, i, "powerpoint")) return kPowerPoint;
  }
  return kNoOffice;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fCheckOfficeApp(const char* path) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(path, doc, wp::OpenMode::kExistingReadOnly)) return wp::kNoOffice;
    return wp::FindGenerator(doc.view());
  });
}

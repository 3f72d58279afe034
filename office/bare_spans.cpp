// Unwraps spans without attributes: their two tags go, their content stays.
#include "frame/matchers.h"
#include "office/office_markup.h"

namespace wp {

std::uint32_t FindBareSpans(std::uint32_t extra, ByteView text, CutList& cuts) {
  cuts.Clear();
  enum class Special { kNone, kScript, kComment };
  bool in_special = false;
  Special mode = Special::kNone;
  // The last bare start tag, and how many other span start tags are open
  // inside it; its end tag is the one met with none open.
  std::uint32_t candidate_first = kNoPosition;
  std::uint32_t candidate_last = 0;
  std::uint32_t depth = 0;

  for (std::uint32_t i = 0; i < text.size; ++i) {
    if (text.at(i) != '<') {
      if (mode == Special::kComment && MatchExactAt(text, i, "-->")) {
        mode = Special::kNone;
        in_special = false;
      }
      continue;
    }
    if (in_special) {
      if (mode != Special::kScript || !MatchExactAt(text, i + 1, "/script>")) continue;
      mode = Special::kNone;
      in_special = false;
    } else if (MatchExactAt(text, i + 1, "script>")) {
      mode = Special::kScript;
      in_special = true;
      continue;
    } else if (MatchExactAt(text, i + 1, "!--")) {
      mode = Special::kComment;
      in_special = true;
      continue;
    }

    if (MatchExactAt(text, i + 1, "span")) {
      if (text.at(std::uint64_t{i} + 5) == '>') {
        candidate_first = i;
        candidate_last = i + 5;
        depth = 0;
      } else if ((extra & kExtraEmptyStyleSpans) && MatchExactAt(text, i + 5, " style=''>")) {
        candidate_first = i;
        candidate_last = i + 14;
        depth = 0;
      } else {
        ++depth;
      }
    } else if (candidate_first != kNoPosition && MatchExactAt(text, i + 1, "/span>")) {
      if (depth == 0) {
        cuts.Add(candidate_first, candidate_last);
        cuts.Add(i, i + 6);
        candidate_first = kNoPosition;
      } else {
        --depth;
      }
    }
  }
  return cuts.count();
}

}  // namespace wp

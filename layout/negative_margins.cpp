// Replaces Word's negative top and left margins by 0.
//
// Every byte from a '<' to the next '>' is searched, comments included, so
// the rules of Word's style block are reached as long as no '>' stands before
// them. A name matches as a plain prefix, also inside longer names such as
// "mso-para-margin-left". After the name and any run of CR, LF and ':', a '-'
// starts a negative value; it runs up to the next double quote, apostrophe,
// ';' or '>', and the whole value becomes one '0'.
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr int kTop = 1;   // handle "margin-top"
constexpr int kLeft = 2;  // handle "margin-left"

bool EndsValue(std::uint8_t b) {
  return b == '"' || b == '\'' || b == ';' || b == '>';
}

// Finds the byte that ends a value starting at a given position. Values are
// asked for in increasing order, and no ending byte lies between one search's
// start and what it found, so a later start before that point reuses it: the
// document is searched once however many values share an end.
class ValueEnds {
 public:
  explicit ValueEnds(ByteView text) : text_(text) {}

  // The last byte of the value that starts at `start`: the byte before its
  // ending byte, or the document's last byte when none follows.
  std::uint32_t LastOf(std::uint32_t start) {
    if (start >= searched_from_ && start <= found_) return found_ - 1;
    std::uint32_t i = start;
    const std::uint32_t end_of_document = text_.size - 2;  // the first zero of the tail
    while (i < end_of_document && !EndsValue(text_.at(i))) ++i;
    searched_from_ = start;
    found_ = i;
    return i - 1;
  }

 private:
  ByteView text_;
  std::uint32_t searched_from_ = 1;
  std::uint32_t found_ = 0;  // empty: no search yet
};

void FindNegativeMargins(ByteView text, int which, CutList& cuts) {
  ValueEnds ends(text);
  bool in_tag = false;
  // Only '<', '>' and the "ma" that both names begin with can act.
  ForEachTagOrName(text, 0, "ma", [&](std::uint32_t p) {
    const std::uint8_t b = text.data[p];
    if (b == '<') {
      in_tag = true;
    } else if (b == '>') {
      in_tag = false;
    } else if (in_tag) {
      std::uint32_t after = 0;
      if ((which & kTop) && MatchExactAt(text, p, "margin-top")) {
        after = p + 10;
      } else if ((which & kLeft) && MatchExactAt(text, p, "margin-left")) {
        after = p + 11;
      } else {
        return p + 1;
      }
      while (text.at(after) == '\n' || text.at(after) == '\r' || text.at(after) == ':') ++after;
      if (text.at(after) == '-') cuts.Add(after, ends.LastOf(after));
    }
    return p + 1;
  });
}

struct Run {
  std::uint32_t first;
  std::uint32_t last;
};

// The runs of bytes the ranges cover together. Ranges come in order of their
// first byte but may nest (a value can hold another name and value before its
// end) or touch; each run is a stretch of covered bytes with none left out.
std::vector<Run> CoveredRuns(const CutList& cuts) {
  std::vector<Run> runs;
  for (const CutRecord& cut : cuts) {
    if (!runs.empty() && cut.first <= runs.back().last + 1) {
      if (cut.last > runs.back().last) runs.back().last = cut.last;
    } else {
      runs.push_back({cut.first, cut.last});
    }
  }
  return runs;
}

// Replaces each run by one '0', moving the kept bytes forward within `data`
// (a run is at least one byte, so nothing overtakes what it has not read).
// Returns the new length.
std::uint32_t ReplaceRunsInPlace(std::uint8_t* data, std::uint32_t length,
                                 const std::vector<Run>& runs) {
  std::uint32_t write = 0;
  std::uint32_t read = 0;
  for (const Run& run : runs) {
    const std::uint32_t keep = run.first - read;
    if (write != read) CopyBytes(keep, data + write, data + read);
    write += keep;
    data[write++] = '0';
    read = run.last + 1;
  }
  if (write != read) CopyBytes(length - read, data + write, data + read);
  return write + (length - read);
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fWordHtmlChangeMargin(const char* source,
                                                              const char* target, int flags, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::CutList cuts;
    wp::FindNegativeMargins(doc.view(), flags & 0xFF, cuts);
    // No range reaches the zero tail; the text only shrinks.
    const std::uint32_t length =
        wp::ReplaceRunsInPlace(doc.data(), doc.n - 2, wp::CoveredRuns(cuts));
    return wp::WriteTarget(target, doc.data(), length) ? 1 : 0;
  });
}

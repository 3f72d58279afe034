// Replaces Word's negative top and left margins by 0.
//
// Every byte from a '<' to the next '>' is searched, comments included, so
// the rules of Word's style block are reached as long as no '>' stands before
// them. A name matches as a plain prefix, also inside longer names such as
// "mso-para-margin-left". After the name and any run of CR, LF and ':', a '-'
// starts a negative value; it runs up to the next double quote, apostrophe,
// ';' or '>', and the whole value becomes one '0'.
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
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
  for (std::uint32_t p = 0; p < text.size; ++p) {
    const std::uint8_t b = text.at(p);
    if (b == '<') {
      in_tag = true;
    } else if (b == '>') {
      in_tag = false;
      continue;
    }
    if (!in_tag) continue;
    std::uint32_t after = 0;
    if ((which & kTop) && MatchExactAt(text, p, "margin-top")) {
      after = p + 10;
    } else if ((which & kLeft) && MatchExactAt(text, p, "margin-left")) {
      after = p + 11;
    } else {
      continue;
    }
    while (text.at(after) == '\n' || text.at(after) == '\r' || text.at(after) == ':') ++after;
    if (text.at(after) == '-') cuts.Add(after, ends.LastOf(after));
  }
}

// Marks every range with '1'. Ranges come in order of their first byte but
// may nest (a value can hold another name and value before its end), so each
// byte is marked once.
void MarkRanges(const CutList& cuts, Buffer& marks) {
  std::uint32_t marked_to = 0;  // bytes before this are marked already
  for (const CutRecord& cut : cuts) {
    for (std::uint32_t i = cut.first > marked_to ? cut.first : marked_to; i <= cut.last; ++i)
      marks[i] = kDrop;
    if (cut.last + 1 > marked_to) marked_to = cut.last + 1;
  }
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fWordHtmlChangeMargin(const char* source,
                                                              const char* target, int flags, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Buffer marks(doc.n);
    if (!marks) return 0;
    wp::CutList cuts;
    wp::FindNegativeMargins(doc.view(), flags & 0xFF, cuts);
    wp::FillMarks(marks, doc.n);
    wp::MarkRanges(cuts, marks);

    // Each range of one byte or more becomes one byte: never longer.
    wp::Output out(doc.n);
    bool replaced = false;  // the current run of dropped bytes has its '0'
    for (std::uint32_t i = 0; i < doc.n; ++i) {
      if (marks[i] == wp::kKeep) {
        out.Byte(doc.data()[i]);
        replaced = false;
      } else if (!replaced) {
        out.Byte('0');
        replaced = true;
      }
    }
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

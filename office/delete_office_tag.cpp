// Strips the markup that only Office reads and leaves plain HTML.
//
// A chain of finder steps over one text: each step scans the current text and
// lists cuts, which are compacted away before the next step scans. The tidy
// steps repeat until they find nothing, since each removal can leave new
// litter behind (a span that lost its only attribute is now bare, and so on).
#include "frame/cut_list.h"
#include "frame/cut_union.h"
#include "frame/pass_frame.h"
#include "office/empty_inline.h"
#include "office/office_markup.h"
#include "tables/empty_rows.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr int kFullLitterScans = 8;

// The current text of the pass and the buffers its compactions use.
class CurrentText {
 public:
  explicit CurrentText(Document& doc)
      : doc_(doc), marks_(doc.n), out_(std::uint64_t{doc.n} + 2), length_(doc.n) {}

  bool ok() const { return marks_ && out_; }
  ByteView view() const { return {doc_.data(), length_}; }
  std::uint8_t* data() { return doc_.data(); }
  std::uint32_t length() const { return length_; }
  void set_length(std::uint32_t length) { length_ = length; }

  // Drops the cut ranges, compacts into the output buffer and copies the
  // result back, so that the next step scans the new text. False when no
  // byte went (a step that repeats would then find the same cuts again).
  bool Apply(const CutList& cuts) {
    if (cuts.empty()) return false;
    FillMarks(marks_, length_);
    MarkCutUnion(cuts, marks_, length_);  // cuts may nest: rows in rows, attributes in tags
    marks_[length_ - 2] = kKeep;          // the zero tail always stays
    marks_[length_ - 1] = kKeep;
    const std::uint32_t kept = CompactMarked(marks_.data(), doc_.data(), out_.data(), length_);
    CopyBytes(kept, doc_.data(), out_.data());
    const bool changed = kept != length_;
    length_ = kept;
    return changed;
  }

 private:
  Document& doc_;
  Buffer marks_;
  Buffer out_;
  std::uint32_t length_;
};

int DeleteOfficeTag(const char* source, const char* target, std::uint32_t markup,
                    std::uint32_t extra, std::uint32_t namespaces, std::uint32_t deletion) {
  Document doc;
  if (!ReadSource(source, doc)) return 0;
  CurrentText text(doc);
  if (!text.ok()) return 0;
  CutList cuts;

  if (extra & kExtraTrailingRows) {
    FindTrailingEmptyRows(text.view(), cuts);
    text.Apply(cuts);
  }
  FindOfficeMarkup(markup, extra, namespaces, deletion, text.view(), cuts);
  text.Apply(cuts);
  FindTagLitter(text.view(), cuts);
  text.Apply(cuts);
  // A run of blanks loses one byte per scan. Real pages are done within a
  // few scans; past that, the repetition rescans only around its changes.
  for (int scans = 1;
       FindStyleAndTagLitter(text.data(), text.length(), cuts) > 0 && text.Apply(cuts); ++scans) {
    if (scans == kFullLitterScans) {
      text.set_length(RepeatStyleAndTagLitter(text.data(), text.length()));
      break;
    }
  }
  // Nested spans and inline elements would take one scan per level; where
  // the result is known to be the same, one scan finds every level.
  if (FindAllBareSpans(extra, text.view(), cuts)) {
    text.Apply(cuts);
  } else {
    while (FindBareSpans(extra, text.view(), cuts) > 0 && text.Apply(cuts)) {
    }
  }
  if (markup & kMarkupEmptyInline) {
    if (FindAllEmptyInlineElements(text.view(), cuts)) {
      text.Apply(cuts);
    } else {
      while (FindEmptyInlineElements(text.view(), cuts) > 0 && text.Apply(cuts)) {
      }
    }
  }
  return WriteTarget(target, text.data(), text.length() - 2) ? 1 : 0;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteOfficeTag(const char* source, const char* target,
                                                         int markup, int extra, int namespaces,
                                                         int deletion) {
  return wp::GuardPass([&] {
    return wp::DeleteOfficeTag(
        source, target, static_cast<std::uint32_t>(markup), static_cast<std::uint32_t>(extra),
        static_cast<std::uint32_t>(namespaces), static_cast<std::uint32_t>(deletion));
  });
}

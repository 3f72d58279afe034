// Removes styled spans whose style can live on a neighbouring tag instead.
//
// Two kinds of span go, with their start and end tags; the content stays:
// - a span that holds only text and is the whole content of the element around
//   it: its style goes onto that element's start tag (the enclosing tag),
//   replacing the enclosing declarations of the same names;
// - a span that holds one image and nothing else but white space: its style,
//   without its width and height, goes onto the image tag.
// Every other span stays as it is. Style values are read only when quoted
// with apostrophes, as Word writes them, and split at ';' into at most 30
// property slots per tag.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "frame/buffer.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "layout/mark_writes.h"
#include "layout/target_pieces.h"
#include "webprep.h"

namespace wp {
namespace {

// Insertion marks of this pass; each also copies the byte it stands on.
constexpr std::uint8_t kInsertStyleAttribute = 'B';  // a blank and the span's style attribute
constexpr std::uint8_t kAppendProperties = '2';      // ';' and each span property
constexpr std::uint8_t kAppendToImage = '3';         // the same without width and height
constexpr std::uint8_t kNewImageStyle = 'I';         // " style='", those properties, "'"

constexpr int kSlots = 30;

// The words the scan compares, letters in either case.
constexpr FoldedWord kCommentOpen("<!--");
constexpr FoldedWord kSpanOpen("<span");
constexpr FoldedWord kSpanClose("</span");
constexpr FoldedWord kImageOpen("<img");
constexpr FoldedWord kStyleEquals("style=");
constexpr FoldedWord kWidthProperty("width:");
constexpr FoldedWord kHeightProperty("height:");

// The tag name stands at p, followed by a space, '>', TAB, CR or LF.
template <std::size_t N>
bool TagNameAt(ByteView text, std::uint32_t p, const FoldedWord<N>& name) {
  if (!name.At(text, p)) return false;
  const std::uint8_t after = text.at(std::uint64_t{p} + name.kLength);
  return after == ' ' || after == '>' || after == '\t' || after == '\r' || after == '\n';
}
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The bytes first..last of one property; an empty slot has none.
struct Slot {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool filled = false;
};

// Follows the style attribute of one tag, byte by byte as the scan feeds it.
struct StyleCapture {
  bool style = false;
  int quotes = 0;
  std::uint32_t attribute = 0;  // the 's' of "style"
  std::uint32_t close = 0;      // the closing apostrophe
  int count = 0;
  std::array<Slot, kSlots> slots{};

  void Feed(ByteView text, std::uint32_t p) {
    const std::uint8_t c = text.at(p);
    if (!style) {
      // Only the first style attribute of a tag is read; a second one would
      // otherwise move the attribute's start past its closing quote.
      if (quotes == 0 && p != 0 && kStyleEquals.At(text, p) && IsSpaceTabCrLf(text.before(p))) {
        style = true;
        attribute = p;
      }
      return;
    }
    if (c == '\'') {
      if (quotes == 1) {
        close = p;
        style = false;
      }
      ++quotes;
      return;
    }
    if (quotes != 1 || count >= kSlots) return;
    if (text.before(p) == '\'' || count == 0) {
      slots[count++] = {p, p, true};
    } else if (c == ';') {
      slots[count++] = {};
    } else {
      Slot& slot = slots[count - 1];
      if (!slot.filled) slot = {p, p, true};
      slot.last = p;
    }
  }

  // Back to an empty capture. The slots from `count` on are never read, so
  // they are left as they are.
  void Reset() {
    style = false;
    quotes = 0;
    attribute = 0;
    close = 0;
    count = 0;
  }

  // Properties were read and the value was closed where it began.
  bool HasProperties() const { return count > 0 && close != 0; }
};

// One tag the scan follows: its '<', its '>' and its style.
struct TagTrack {
  std::uint32_t open = 0;
  std::uint32_t close = 0;
  StyleCapture capture;

  void Reset() {
    open = close = 0;
    capture.Reset();
  }
};

// The property name stands at p, after a blank, an apostrophe or a ';'.
template <std::size_t N>
bool PropertyAt(ByteView text, std::uint32_t p, const FoldedWord<N>& name) {
  if (p == 0 || !name.At(text, p)) return false;
  const std::uint8_t b = text.before(p);
  return IsSpaceTabCrLf(b) || b == '\'' || b == ';';
}

// What the rebuild writes at one insertion mark: the bytes [begin, end) of
// the inserted text.
struct Insertion {
  std::uint32_t position;
  std::uint8_t mark;
  std::size_t begin;
  std::size_t end;
};

// The bytes the scan can act on, by its step.
constexpr ByteTable kTagBytes("<>");
constexpr ByteTable kQuoteBytes("<>'");
constexpr ByteTable kValueBytes("<>';");
constexpr ByteTable kBlankBytes(" \t\r\n");

class SpanScan {
 public:
  SpanScan(ByteView text, std::vector<MarkWrite>& marks) : text_(text), marks_(marks) {}

  void Run() {
    std::uint32_t p = 0;
    while (p < text_.size) {
      if (TagBytesOnly()) {
        p = WalkTagBytes(p);
        continue;
      }
      const std::uint32_t q = NextActive(p);
      if (q >= text_.size) break;
      Step(q);
      p = q + 1;
    }
  }

  const std::vector<Insertion>& insertions() const { return insertions_; }
  const std::vector<std::uint8_t>& inserted() const { return inserted_; }

 private:
  // What the scan does at a byte it looks at.
  void Step(std::uint32_t p) {
    const std::uint8_t c = text_.data[p];
    if (c == '<' && !in_comment_) {
      OpenTag(p);
    } else if (c == '>' && in_tag_ && (!in_comment_ || EndsComment(p))) {
      CloseTag(p);
    } else if (in_tag_ && in_span_) {
      Capture().Feed(text_, p);
    }
    if (c == '>' && span_end_) {
      span_end_ = false;
      ExamineSpan();
    }
  }

  // Whether the scan, in its present state, looks at no bytes but '<' and
  // '>', and at any of them without effect where it would pass it over
  // (a '>' outside a tag, a '<' in a comment, either in a tag whose style
  // is not being read): then it walks the blocks' masks of those two.
  bool TagBytesOnly() {
    if (!in_span_ || !in_tag_) return true;
    const StyleCapture& capture = Capture();
    return !capture.style && capture.quotes != 0;
  }

  // Steps at each '<' and '>' from p on, found from the masks of blocks of 64
  // bytes, while the scan looks at those alone. Returns where it goes on:
  // past the byte that changed that, or the text's end.
  std::uint32_t WalkTagBytes(std::uint32_t p) {
    std::uint64_t from = p & 63u;  // the bits before p are done
    for (std::uint64_t base = p - from; base < text_.size; base += 64, from = 0) {
      const ByteMasks64 block(text_, base);
      std::uint64_t stops = block.EqualAny('<', '>') & BitsFrom(from);
      for (; stops != 0; stops &= stops - 1) {
        const auto q =
            static_cast<std::uint32_t>(base + static_cast<unsigned>(std::countr_zero(stops)));
        // Outside spans and comments most tags only move the enclosing tag
        // on: those steps are taken here as OpenTag and CloseTag take them.
        if (!in_span_ && !in_comment_) {
          if (text_.data[q] == '>') {
            if (in_tag_) {
              in_tag_ = false;
              if (has_enclosing_ && enclosing_.close == 0) enclosing_.close = q;
            }
            continue;
          }
          const std::uint8_t next = text_.at(std::uint64_t{q} + 1);
          if (next == '/') {
            in_tag_ = true;
            has_enclosing_ = false;
            continue;
          }
          if (next != '!' && (next | 0x20) != 's') {
            in_tag_ = true;
            enclosing_.Reset();
            enclosing_.open = q;
            has_enclosing_ = true;
            continue;
          }
        }
        Step(q);
        if (!TagBytesOnly()) return q + 1;
      }
    }
    return text_.size;
  }

  // The next byte at or after p that the scan must look at in its present
  // state. Every byte passed over would leave the state as it is, except
  // inside a quoted style value, where each byte that neither ends a tag nor
  // starts a property becomes its property's last: that run is taken whole.
  std::uint32_t NextActive(std::uint32_t p) {
    if (!in_tag_) return span_end_ ? SkipTo(text_, p, kTagBytes) : FindByte(text_, p, '<');
    // Outside a span only the tag's end counts: its style is read when a
    // span turns out to be the whole content of the element.
    if (!in_span_) return in_comment_ ? FindByte(text_, p, '>') : SkipTo(text_, p, kTagBytes);
    StyleCapture& capture = Capture();
    if (!capture.style) {
      return capture.quotes == 0 ? SkipToTagOrName(text_, p, "style") : SkipTo(text_, p, kTagBytes);
    }
    if (capture.quotes != 1 || capture.count >= kSlots) return SkipTo(text_, p, kQuoteBytes);
    if (capture.count == 0 || text_.before(p) == '\'') return p;
    const std::uint32_t q = SkipTo(text_, p, kValueBytes);
    if (q > p) {
      Slot& slot = capture.slots[capture.count - 1];
      if (!slot.filled) slot = {p, p, true};
      slot.last = q - 1;
    }
    return q;
  }

  bool EndsComment(std::uint32_t p) const { return p >= 2 && MatchNoCaseAt(text_, p - 2, "-->"); }

  void OpenTag(std::uint32_t p) {
    in_tag_ = true;
    const bool comment = text_.at(std::uint64_t{p} + 1) == '!' && kCommentOpen.At(text_, p);
    if (comment) in_comment_ = true;
    const bool end_tag = text_.at(std::uint64_t{p} + 1) == '/';
    // The byte after the '<' tells which of the names can begin here.
    const std::uint8_t name = Fold(text_.at(std::uint64_t{p} + 1));
    if (in_span_) {
      if (!comment && !end_tag) ++start_tags_;
      if (end_tag && TagNameAt(text_, p, kSpanClose)) {
        end_open_ = p;
        end_close_ = NextGreater(p);
        span_end_ = true;
      }
      if (!in_image_ && name == 'i' && TagNameAt(text_, p, kImageOpen)) {
        image_.Reset();
        image_.open = p;
        has_image_ = true;
        in_image_ = true;
      }
    } else if (name == 's' && TagNameAt(text_, p, kSpanOpen)) {
      in_span_ = true;
      span_.Reset();
      span_.open = p;
      start_tags_ = 0;
      end_open_ = end_close_ = 0;
      image_.Reset();
      has_image_ = in_image_ = false;
    } else if (!end_tag) {
      // A start tag, a comment's "<!--" included: the element the next span
      // may be the whole content of.
      enclosing_.Reset();
      enclosing_.open = p;
      has_enclosing_ = true;
    } else {
      has_enclosing_ = false;
    }
  }

  void CloseTag(std::uint32_t p) {
    in_tag_ = false;
    if (in_comment_) {
      in_comment_ = false;
    } else if (in_span_) {
      if (span_.close == 0) {
        span_.close = p;
      } else if (in_image_) {
        image_.close = p;
        in_image_ = false;
      }
    } else if (has_enclosing_ && enclosing_.close == 0) {
      enclosing_.close = p;
    }
  }

  StyleCapture& Capture() {
    if (in_image_) return image_.capture;
    if (in_span_) return span_.capture;
    return enclosing_.capture;
  }

  // The first '>' at or after p, or 0. Remembers how far it looked, so that a
  // run of span end tags without '>' is searched once.
  std::uint32_t NextGreater(std::uint32_t p) {
    if (greater_known_ && p >= greater_from_ && (greater_at_ == kNone || p <= greater_at_))
      return greater_at_ == kNone ? 0 : greater_at_;
    const std::uint32_t q = FindByte(text_, p, '>');
    greater_known_ = true;
    greater_from_ = p;
    greater_at_ = q < text_.size ? q : kNone;
    return greater_at_ == kNone ? 0 : greater_at_;
  }

  // Every byte from the enclosing tag's '<' up to the span's '<' that lies
  // outside '<' ... '>' is white space. Later spans of the same enclosing tag
  // go on from where the last check stopped.
  bool SpanComesFirst() {
    if (lead_.open != enclosing_.open) lead_ = {enclosing_.open, enclosing_.open, false, true};
    for (; lead_.ok && lead_.to < span_.open; ++lead_.to) {
      // Inside a tag only its '>' counts: go straight to it.
      if (lead_.inside) lead_.to = FindByte({text_.data, span_.open}, lead_.to, '>');
      if (lead_.to >= span_.open) break;
      const std::uint8_t b = text_.at(lead_.to);
      if (b == '<') {
        lead_.inside = true;
      } else if (b == '>') {
        lead_.inside = false;
      } else if (!lead_.inside && !IsSpaceTabCrLf(b)) {
        lead_.ok = false;
      }
    }
    return lead_.ok;
  }

  // After the span, past white space and past end tags that repeat the
  // enclosing tag whole, the next thing is the end tag of the enclosing tag.
  bool SpanComesLast() const {
    std::uint64_t q = std::uint64_t{end_close_} + 1;
    const std::uint32_t length = enclosing_.close - enclosing_.open;
    while (true) {
      const std::uint8_t b = text_.at(q);
      if (IsSpaceTabCrLf(b)) {
        ++q;
        continue;
      }
      if (b != '<' || text_.at(q + 1) != '/') return false;
      std::uint32_t k = 0;
      for (;; ++k) {
        const std::uint8_t e = text_.at(std::uint64_t{enclosing_.open} + 1 + k);
        const std::uint8_t t = text_.at(q + 2 + k);
        if (IsSpaceTabCrLf(e) && t == '>') return true;
        if (e != t || k >= length) return false;
        if (e == '>') break;  // the same tag without attributes: look further
      }
      q += 3 + k;
    }
  }

  // Between the span's tags there are only tags and white space.
  bool SpanHoldsOnlyTags() const {
    bool inside = false;
    for (std::uint32_t q = span_.open; q < end_open_; ++q) {
      // Inside a tag only its '>' counts: go straight to it.
      if (inside) q = FindByte({text_.data, end_open_}, q, '>');
      if (q >= end_open_) break;
      const std::uint8_t b = text_.at(q);
      if (b == '<') {
        inside = true;
      } else if (b == '>') {
        inside = false;
      } else if (!inside && !IsSpaceTabCrLf(b)) {
        return false;
      }
    }
    return true;
  }

  // The style of the enclosing tag, fed as the scan would have fed it: every
  // byte between its '<' and its '>'.
  void ReadEnclosingStyle() {
    for (std::uint32_t q = enclosing_.open + 1; q < enclosing_.close; ++q)
      enclosing_.capture.Feed(text_, q);
  }

  // 1 when the span's last attribute is its style attribute, 2 otherwise.
  int LastAttributeKind() const {
    int kind = 0;
    const ByteView tag{text_.data, span_.close + 1};
    // An attribute starts after a blank: only the bytes after one are tested.
    for (std::uint32_t blank = SkipTo(tag, span_.open, kBlankBytes); blank < span_.close;
         blank = SkipTo(tag, blank + 1, kBlankBytes)) {
      std::uint32_t q = blank + 1;
      if (!IsAttributeStart(text_, q)) continue;
      if (!kStyleEquals.At(text_, q)) {
        kind = 2;
        continue;
      }
      kind = 1;
      // Past the value: to its second apostrophe, or to the tag's '>'.
      for (int quotes = 0; quotes < 2 && q < span_.close; ++quotes) {
        q = FindByte(tag, q + 1, '\'');
        if (q >= tag.size) q = span_.close;
      }
      blank = q;
    }
    return kind;
  }

  void ExamineSpan() {
    // The span is over, and so is an image tag in it that never closed.
    in_span_ = false;
    in_image_ = false;
    const StyleCapture& span = span_.capture;
    if (!span.HasProperties()) return;
    if (start_tags_ == 0) {
      if (!has_enclosing_ || enclosing_.close == 0) return;
      if (!SpanComesFirst() || !SpanComesLast()) return;
    } else if (start_tags_ != 1 || !SpanHoldsOnlyTags()) {
      return;
    }
    if (LastAttributeKind() == 1) {
      if (start_tags_ == 0) ReadEnclosingStyle();
      MarkSpan();
    }
    // The span is done, and with it the element around it.
    const bool in_tag = in_tag_;
    const bool in_comment = in_comment_;
    ResetScanState();
    in_tag_ = in_tag;
    in_comment_ = in_comment;
  }

  void ResetScanState() {
    in_tag_ = in_comment_ = in_span_ = in_image_ = span_end_ = false;
    has_enclosing_ = has_image_ = false;
    enclosing_.Reset();
    span_.Reset();
    image_.Reset();
    start_tags_ = 0;
    end_open_ = end_close_ = 0;
  }

  void Mark(std::uint32_t position, std::uint8_t mark) {
    if (position < text_.size) marks_.push_back({position, position, mark});
  }

  // Drops bytes first..last, clipped to the text.
  void MarkRange(std::uint32_t first, std::uint32_t last) {
    if (first > last || first >= text_.size) return;
    marks_.push_back({first, std::min(last, text_.size - 1), kDrop});
  }

  // Queues the span properties for an insertion at `position`; `skip_size`
  // leaves out the span's width and height.
  void Insert(std::uint32_t position, std::uint8_t mark, bool skip_size) {
    const StyleCapture& span = span_.capture;
    int width = -1;
    int height = -1;
    if (skip_size) {
      for (int i = 0; i < span.count; ++i) {
        if (!span.slots[i].filled) continue;
        if (PropertyAt(text_, span.slots[i].first, kWidthProperty)) width = i;
        if (PropertyAt(text_, span.slots[i].first, kHeightProperty)) height = i;
      }
    }
    // The properties are appended after a ';' each, or make a new style
    // attribute with ';' between them.
    static constexpr char kStyleOpen[] = " style='";
    Insertion insertion{position, mark, inserted_.size(), 0};
    if (mark == kNewImageStyle) inserted_.insert(inserted_.end(), kStyleOpen, kStyleOpen + 8);
    bool first = true;
    for (int i = 0; i < span.count; ++i) {
      const Slot& slot = span.slots[i];
      if (!slot.filled || i == width || i == height) continue;
      if (mark != kNewImageStyle || !first) inserted_.push_back(';');
      inserted_.insert(inserted_.end(), text_.data + slot.first, text_.data + slot.last + 1);
      first = false;
    }
    if (mark == kNewImageStyle) inserted_.push_back('\'');
    insertion.end = inserted_.size();
    insertions_.push_back(insertion);
    Mark(position, mark);
  }

  void MarkSpan() {
    const StyleCapture& span = span_.capture;
    if (start_tags_ == 0) {
      const StyleCapture& outer = enclosing_.capture;
      if (outer.count == 0) {
        // A blank and the span's style attribute.
        Insertion insertion{enclosing_.close, kInsertStyleAttribute, inserted_.size(), 0};
        inserted_.push_back(' ');
        inserted_.insert(inserted_.end(), text_.data + span.attribute, text_.data + span.close + 1);
        insertion.end = inserted_.size();
        insertions_.push_back(insertion);
        Mark(enclosing_.close, kInsertStyleAttribute);
      } else {
        if (outer.close == 0) return;  // a style value that never closes: leave it
        for (int i = 0; i < outer.count; ++i) {
          if (IsPaired(outer.slots[i])) MarkRange(outer.slots[i].first, outer.slots[i].last);
        }
        Insert(outer.close, kAppendProperties, false);
      }
    } else if (has_image_) {
      const bool append = image_.capture.count > 0;
      const std::uint32_t position = append ? image_.capture.close : image_.close;
      if (position == 0) return;
      const std::uint8_t mark = append ? kAppendToImage : kNewImageStyle;
      if (span_.close < position && position < end_open_) {
        // The image lies between the span's tags: the writes, which then
        // cannot meet, go in the order of their bytes.
        MarkRange(span_.open, span_.close);
        Insert(position, mark, true);
        MarkRange(end_open_, end_close_);
        return;
      }
      Insert(position, mark, true);
    } else {
      return;
    }
    MarkRange(span_.open, span_.close);
    MarkRange(end_open_, end_close_);
  }

  // An enclosing property is paired when a span property begins with the
  // same bytes up to and including its first ':'.
  bool IsPaired(const Slot& property) const {
    if (!property.filled) return false;
    std::uint32_t colon = property.first;
    while (colon <= property.last && text_.at(colon) != ':') ++colon;
    if (colon > property.last) return false;
    const std::uint32_t length = colon - property.first + 1;
    const StyleCapture& span = span_.capture;
    for (int i = 0; i < span.count; ++i) {
      const Slot& s = span.slots[i];
      if (!s.filled || s.last - s.first + 1 < length) continue;
      std::uint32_t k = 0;
      while (k < length && text_.at(s.first + k) == text_.at(property.first + k)) ++k;
      if (k == length) return true;
    }
    return false;
  }

  ByteView text_;
  std::vector<MarkWrite>& marks_;
  std::vector<Insertion> insertions_;
  std::vector<std::uint8_t> inserted_;

  bool in_tag_ = false;
  bool in_comment_ = false;
  bool in_span_ = false;
  bool in_image_ = false;
  bool span_end_ = false;
  bool has_enclosing_ = false;
  bool has_image_ = false;
  TagTrack enclosing_;  // the last start tag seen outside a span
  TagTrack span_;
  TagTrack image_;
  int start_tags_ = 0;  // start tags inside the span
  std::uint32_t end_open_ = 0;
  std::uint32_t end_close_ = 0;

  struct {
    std::uint32_t open = kNone;  // the enclosing tag checked
    std::uint32_t to = 0;        // checked up to here
    bool inside = false;
    bool ok = true;
  } lead_;
  bool greater_known_ = false;
  std::uint32_t greater_from_ = 0;
  std::uint32_t greater_at_ = kNone;
};

// Whether the writes come in the order of their bytes and none meets
// another, as they mostly do: then they are the final marks as they are.
bool InOrder(const std::vector<MarkWrite>& writes) {
  for (std::size_t k = 1; k < writes.size(); ++k)
    if (writes[k].first <= writes[k - 1].last) return false;
  return true;
}

// Rewrites a text in its own buffer, front to back: bytes are read at a
// position that only goes forward and written at one that stays behind it.
// Inserted text can run ahead of the bytes still to be read; those bytes wait
// in `ahead` until later cuts make room, or until the end.
class InPlaceRewrite {
 public:
  explicit InPlaceRewrite(std::uint8_t* data) : data_(data) {}

  // The next `count` bytes read go to the output.
  void Keep(std::uint32_t count) {
    if (count == 0) return;
    if (Waiting() == 0) {
      if (write_ != read_) std::memmove(data_ + write_, data_ + read_, count);
      write_ += count;
    } else {
      ahead_.insert(ahead_.end(), data_ + read_, data_ + read_ + count);
    }
    read_ += count;
    Flush();
  }
  // The next `count` bytes read are dropped.
  void Skip(std::uint32_t count) {
    read_ += count;
    Flush();
  }
  // Bytes that are not read from the buffer go to the output.
  void Insert(const std::uint8_t* bytes, std::size_t count) {
    if (Waiting() == 0 && count <= read_ - write_) {
      std::memcpy(data_ + write_, bytes, count);
      write_ += static_cast<std::uint32_t>(count);
      return;
    }
    ahead_.insert(ahead_.end(), bytes, bytes + count);
    Flush();
  }

  // The output: the first `written()` bytes of the buffer, then `waiting()`.
  std::uint32_t written() const { return write_; }
  std::span<const std::uint8_t> waiting() const {
    return {ahead_.data() + head_, ahead_.size() - head_};
  }

 private:
  std::size_t Waiting() const { return ahead_.size() - head_; }
  // Moves waiting bytes into the room that reading has freed.
  void Flush() {
    const std::size_t count = std::min<std::size_t>(Waiting(), read_ - write_);
    if (count == 0) return;
    std::memcpy(data_ + write_, ahead_.data() + head_, count);
    write_ += static_cast<std::uint32_t>(count);
    head_ += count;
    if (head_ == ahead_.size()) {
      ahead_.clear();
      head_ = 0;
    } else if (head_ >= 4096 && head_ >= ahead_.size() - head_) {
      // The bytes that wait stay few: the ones written go once they are the most.
      ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

  std::uint8_t* data_;
  std::uint32_t read_ = 0;
  std::uint32_t write_ = 0;
  std::vector<std::uint8_t> ahead_;
  std::size_t head_ = 0;
};

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLSpanTagStyleMoveAndCut(const char* source,
                                                                    const char* target, int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    std::vector<wp::MarkWrite> writes;
    wp::SpanScan scan(text, writes);
    scan.Run();
    const auto& insertions = scan.insertions();
    const std::vector<std::uint8_t>& inserted = scan.inserted();
    if (std::uint64_t{doc.n} + inserted.size() > 0xFFFFFFFFu) return 0;

    // The inserted text was put together from the document first: the
    // rewrite goes over the document's own bytes.
    wp::InPlaceRewrite out(doc.data());
    const auto rewrite = [&](const auto& stretches) {
      std::size_t next = 0;
      std::uint32_t p = 0;  // the bytes before p are done
      for (const auto& stretch : stretches) {
        // The kept bytes before the stretch go in one copy.
        out.Keep(stretch.first - p);
        p = stretch.last + 1;
        if (stretch.mark == wp::kDrop) {
          out.Skip(stretch.last + 1 - stretch.first);
          continue;
        }
        for (std::uint32_t q = stretch.first; q <= stretch.last; ++q) {
          while (next < insertions.size() && insertions[next].position < q) ++next;
          if (next < insertions.size() && insertions[next].position == q &&
              insertions[next].mark == stretch.mark) {
            out.Insert(inserted.data() + insertions[next].begin,
                       insertions[next].end - insertions[next].begin);
            ++next;
          }
          out.Keep(1);
        }
      }
      out.Keep(doc.n - p);
    };
    if (wp::InOrder(writes)) {
      rewrite(writes);
    } else {
      rewrite(wp::ResolveMarks(writes));
    }
    // The zero tail is never marked, so the output ends with it.
    const std::span<const std::uint8_t> waiting = out.waiting();
    if (waiting.empty()) return wp::WriteTarget(target, doc.data(), out.written() - 2) ? 1 : 0;
    // Bytes still wait when the output came out longer than the document:
    // they follow the buffer's, and the zero tail ends them.
    const std::size_t tail = waiting.size() >= 2 ? waiting.size() - 2 : 0;
    const std::size_t head = out.written() - (2 - (waiting.size() - tail));
    const wp::Piece pieces[] = {{doc.data(), head}, {waiting.data(), tail}};
    return wp::WriteTargetPieces(target, pieces) ? 1 : 0;
  });
}

// Shifts the left offsets of the body's elements by amounts given per unit and
// writes every number it touches in one normal form.
//
// Two rebuilds run one after the other: the first looks for "margin-left" in
// style attributes, the second (over the first one's result) for "left". In
// both, the "margin-left" declarations of the head's style rules are found as
// well; those are never shifted, only rewritten. A value is shifted when it
// comes from a style attribute and either every value is to be adjusted or it
// is negative; its unit (pt, mm or px, lower case only) chooses the amount.
// Numbers are written with "%.3f" and lose their trailing zeros and point.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
#include "webprep.h"

namespace wp {
namespace {

enum class ValueKind : std::uint8_t { kAttribute, kRule };
enum class Unit : std::uint8_t { kNone, kPt, kMm, kPx };

// One number found by a rebuild's scan: bytes first..last (inclusive).
struct ValueRecord {
  ValueKind kind;
  Unit unit;
  std::uint32_t first;
  std::uint32_t last;
};

struct ShiftOptions {
  float pt = 0;
  float mm = 0;
  float px = 0;
  bool adjust_all = false;
  bool tables_only = false;
};

bool IsNumberByte(std::uint8_t b) {
  return (b >= '0' && b <= '9') || b == '.' || b == '-';
}

Unit UnitAt(ByteView text, std::uint32_t p) {
  const std::uint8_t a = text.at(p);
  const std::uint8_t b = text.at(std::uint64_t{p} + 1);
  if (a == 'p' && b == 't') return Unit::kPt;
  if (a == 'm' && b == 'm') return Unit::kMm;
  if (a == 'p' && b == 'x') return Unit::kPx;
  return Unit::kNone;
}

// The bytes the scan can act on inside a tag, by its step.
constexpr ByteTable kTagBytes("<>");
constexpr ByteTable kColonBytes("<>:");
constexpr ByteTable kRuleOpenBytes("<>{");
constexpr ByteTable kRuleNameBytes("<>}mM");
constexpr ByteTable kRuleColonBytes("<>}:");

// The scan of one rebuild. `wanted` is the property looked for in style
// attributes; style rules are always searched for "margin-left".
class ValueScan {
 public:
  ValueScan(ByteView text, const char* wanted, bool tables_only, std::vector<ValueRecord>& records)
      : text_(text), wanted_(wanted), tables_only_(tables_only), records_(records) {}

  void Run() {
    for (std::uint32_t p = NextActive(0); p < text_.size; p = NextActive(p + 1)) {
      const std::uint8_t c = text_.at(p);
      if (c == '<' && !in_comment_) {
        in_tag_ = true;
        if (text_.at(std::uint64_t{p} + 1) == '!' && MatchNoCaseAt(text_, p, "<!--")) {
          in_comment_ = true;
          in_rule_ = false;
          rule_property_ = false;
        }
        style_attribute_ = false;
        property_ = false;
        ClearValue();
        Examine(p);
      } else if (c == '>' && in_tag_) {
        if (!in_comment_) {
          in_tag_ = false;
          table_tag_ = false;
        } else if (p >= 2 && MatchNoCaseAt(text_, p - 2, "-->")) {
          in_comment_ = false;
          in_tag_ = false;
        } else {
          Examine(p);
        }
      } else if (c != '>' && in_tag_) {
        // Inside a comment '<' is an ordinary byte, so a style block wrapped
        // in a comment is examined byte by byte.
        Examine(p);
      }
    }
  }

 private:
  // The next byte at or after p that the scan can act on in its present
  // state; every byte passed over would leave the state as it is.
  std::uint32_t NextActive(std::uint32_t p) const {
    if (!in_tag_) return FindByte(text_, p, '<');
    if (!in_head_) {
      if (!style_attribute_) return SkipToTagOrName(text_, p, "style");
      if (!property_) return SkipToTagOrName(text_, p, wanted_);
      return colon_ ? p : SkipTo(text_, p, kColonBytes);
    }
    if (tables_only_ || !in_style_block_ || !in_comment_) return SkipTo(text_, p, kTagBytes);
    if (!in_rule_) return SkipTo(text_, p, kRuleOpenBytes);
    if (!rule_property_) return SkipTo(text_, p, kRuleNameBytes);
    return colon_ ? p : SkipTo(text_, p, kRuleColonBytes);
  }

  void ClearValue() {
    colon_ = false;
    has_number_ = false;
  }

  // The matchers run only where the byte at p (and, for tag names, the one
  // after the '<') can begin their pattern.
  void Examine(std::uint32_t p) {
    const std::uint8_t c = text_.at(p);
    const bool open = c == '<';
    const std::uint8_t second = open ? Fold(text_.at(std::uint64_t{p} + 1)) : 0;
    if (second == 't' && !table_tag_ && Fold(text_.at(std::uint64_t{p} + 2)) == 'a' &&
        MatchTagNameAt(text_, p, "<table"))
      table_tag_ = true;
    if (!in_head_) {
      if (second == 'h' && MatchTagNameAt(text_, p, "<head")) {
        in_head_ = true;
        return;
      }
      if (!style_attribute_) {
        if (Fold(c) == 's' && MatchAttributeAt(text_, p, "style")) {
          style_attribute_ = !tables_only_ || table_tag_;
          property_ = false;
        }
        return;
      }
      if (!property_) {
        if (MatchPropertyAt(text_, p, wanted_)) {
          property_ = true;
          ClearValue();
        }
        return;
      }
      ReadValue(p, ValueKind::kAttribute);
      return;
    }

    // In the head: the rules of a style block, inside its comment.
    if (second == '/' && MatchTagNameAt(text_, p, "</head")) in_head_ = false;
    if (tables_only_) return;
    if (!in_style_block_) {
      if (second != 's' || !MatchTagNameAt(text_, p, "<style")) return;
      in_style_block_ = true;
      in_rule_ = false;
    } else if (second == '/' && MatchTagNameAt(text_, p, "</style")) {
      in_style_block_ = false;
      return;
    }
    if (!in_comment_) return;
    if (!in_rule_) {
      if (c == '{') {
        in_rule_ = true;
        rule_property_ = false;
      }
      return;
    }
    if (c == '}') in_rule_ = false;  // and the byte may still end a value
    if (!rule_property_) {
      if (MatchRulePropertyAt(text_, p, "margin-left")) {
        rule_property_ = true;
        ClearValue();
      }
      return;
    }
    ReadValue(p, ValueKind::kRule);
  }

  // The value after the property's name: a ':' and then, without any blank,
  // the number's bytes. The first other byte ends it.
  void ReadValue(std::uint32_t p, ValueKind kind) {
    const std::uint8_t c = text_.at(p);
    if (!colon_) {
      if (c == ':') colon_ = true;
      return;
    }
    if (IsNumberByte(c)) {
      if (!has_number_) {
        has_number_ = true;
        first_ = p;
      }
      last_ = p;
      return;
    }
    if (has_number_) records_.push_back({kind, UnitAt(text_, p), first_, last_});
    if (kind == ValueKind::kAttribute) {
      property_ = false;
    } else {
      rule_property_ = false;
    }
    ClearValue();
  }

  ByteView text_;
  const char* wanted_;
  bool tables_only_;
  std::vector<ValueRecord>& records_;

  bool in_tag_ = false;
  bool in_comment_ = false;
  bool in_head_ = false;
  bool in_style_block_ = false;
  bool in_rule_ = false;
  bool style_attribute_ = false;
  bool table_tag_ = false;
  bool property_ = false;
  bool rule_property_ = false;
  bool colon_ = false;
  bool has_number_ = false;
  std::uint32_t first_ = 0;
  std::uint32_t last_ = 0;
};

// Room for "%.3f" of any double: up to 309 integer digits, a sign, the point,
// three decimals and the terminator.
constexpr std::size_t kNumberRoom = 400;

// Appends the new text of one number to `texts`.
void FormatValue(ByteView text, const ValueRecord& record, const ShiftOptions& options,
                 std::string& texts) {
  double value = ParseDecimal(text, record.first, record.last);
  if (record.kind == ValueKind::kAttribute && (options.adjust_all || value < 0)) {
    switch (record.unit) {
      case Unit::kPt: value += options.pt; break;
      case Unit::kMm: value += options.mm; break;
      case Unit::kPx: value += options.px; break;
      case Unit::kNone: break;
    }
  }
  if (!std::isfinite(value)) {
    // Only a number of more than 300 digits gets here; it stays as it was.
    texts.append(reinterpret_cast<const char*>(text.data) + record.first,
                 record.last - record.first + 1);
    return;
  }
  char number[kNumberRoom];
  int length = std::snprintf(number, sizeof number, "%.3f", value);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof number) length = 0;
  while (length > 0 && number[length - 1] == '0') --length;
  if (length > 0 && number[length - 1] == '.') --length;
  texts.append(number, static_cast<std::size_t>(length));
}

// The text a rebuild wrote: in place, in a buffer of its own, or in the
// spare buffer it was given.
struct Rebuilt {
  Output own{0};
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

// One rebuild: finds the values of `wanted` in the `size` bytes at `bytes`
// and writes the text with every value replaced by its new form. The new
// numbers are all formatted before anything is written. When no prefix of
// the text grows, the result is written over the text itself (each write
// then ends before what is still to be read); otherwise into `spare` (which
// must not hold the text) when it fits there, else into a fresh buffer sized
// from what replaces the numbers. False when memory runs out or the text
// would pass the 32-bit length.
bool RebuildValues(std::uint8_t* bytes, std::uint32_t size, const char* wanted,
                   const ShiftOptions& options, Buffer* spare, Rebuilt& result) {
  const ByteView text{bytes, size};
  std::vector<ValueRecord> records;
  ValueScan(text, wanted, options.tables_only, records).Run();

  std::string texts;  // the new numbers, one after another
  std::vector<std::uint32_t> ends;
  ends.reserve(records.size());
  std::uint64_t length = text.size;
  bool in_place = true;  // no prefix of the result is longer than its source
  for (const ValueRecord& record : records) {
    FormatValue(text, record, options, texts);
    ends.push_back(static_cast<std::uint32_t>(texts.size()));
    length = length - (record.last - record.first + 1);
    if (length + texts.size() > text.size) in_place = false;
  }
  length += texts.size();
  if (length > 0xFFFFFFFFu) return false;

  std::uint8_t* destination = nullptr;
  std::size_t capacity = 0;
  if (in_place) {
    destination = bytes;
    capacity = size;
  } else if (spare != nullptr && *spare && length <= spare->size()) {
    destination = spare->data();
    capacity = spare->size();
  } else {
    result.own = Output(length);
    if (!result.own.ok()) return false;
    destination = result.own.data();
    capacity = result.own.capacity();
  }
  std::size_t written = 0;
  bool fits = true;
  auto put = [&](const std::uint8_t* from_bytes, std::size_t count) {
    if (count == 0) return;
    if (count > capacity - written) {
      fits = false;
      return;
    }
    if (destination + written != from_bytes) std::memmove(destination + written, from_bytes, count);
    written += count;
  };
  std::uint32_t from = 0;
  std::uint32_t text_from = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    put(bytes + from, records[i].first - from);
    put(reinterpret_cast<const std::uint8_t*>(texts.data()) + text_from, ends[i] - text_from);
    text_from = ends[i];
    from = records[i].last + 1;
  }
  put(bytes + from, text.size - from);
  if (!fits || written != length) return false;
  result.data = destination;
  result.size = static_cast<std::uint32_t>(written);
  return true;
}

float Amount(const char* text) {
  if (text == nullptr) return 0;
  const ByteView view{reinterpret_cast<const std::uint8_t*>(text),
                      static_cast<std::uint32_t>(std::strlen(text))};
  return static_cast<float>(ParseDecimal(view, 0, 0));
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLChangeMarginLeft(const char* source,
                                                              const char* target, const char* point,
                                                              const char* millimetre,
                                                              const char* pixel, int,
                                                              int adjust_all, int tables_only) {
  return wp::GuardPass([&] {
    wp::ShiftOptions options;
    options.pt = wp::Amount(point);
    options.mm = wp::Amount(millimetre);
    options.px = wp::Amount(pixel);
    options.adjust_all = (adjust_all & 0xFFFF) != 0;
    options.tables_only = (tables_only & 1) != 0;

    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Rebuilt first;
    if (!wp::RebuildValues(doc.data(), doc.n, "margin-left", options, nullptr, first)) return 0;
    // The first result is the text from here on. When it was not written in
    // place, the document's buffer is free for the second.
    wp::Buffer* spare = first.data == doc.data() ? nullptr : &doc.bytes;
    wp::Rebuilt second;
    if (!wp::RebuildValues(first.data, first.size, "left", options, spare, second)) return 0;
    // Both lengths count the zero tail, which no record touches.
    return wp::WriteTarget(target, second.data, second.size - 2) ? 1 : 0;
  });
}

// Replaces the picture of a text box by an inline frame.
//
// Word saves a text box as a vector shape with a picture of it as fallback:
// an image tag whose alt text names the text box and whose v:shapes names the
// shape. The host has made a page of the text box's content; this pass puts
// an <iframe> showing that page in place of the picture, and hands back the
// picture's width and height attributes and its source address in two small
// side files of fixed length.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "platform/platform.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::size_t kSizeTextLength = 50;
constexpr std::size_t kSourceTextLength = 255;

// The in-tag and in-comment flags of this pass's scans: '<' opens a tag (and
// a comment before "!--"), "-->" ends a comment at its first '-', and '>'
// outside a comment ends the tag.
struct BoxScan {
  bool in_tag = false;
  bool in_comment = false;

  // Steps over byte i; true when it ends a tag.
  bool Step(ByteView text, std::uint32_t i) {
    const std::uint8_t b = text.at(i);
    if (b == '<') {
      in_tag = true;
      if (MatchExactAt(text, i + 1, "!--")) in_comment = true;
    } else if (b == '-' && in_comment && MatchExactAt(text, i + 1, "->")) {
      in_comment = false;
    } else if (b == '>' && !in_comment) {
      in_tag = false;
      return true;
    }
    return false;
  }
};

// Attribute names are looked for one byte after a space, LF or CR (not TAB).
bool IsNameSpace(std::uint8_t b) {
  return b == ' ' || b == '\n' || b == '\r';
}

// One attribute of the picture, from the white-space byte before its name to
// the last byte of its value. Only the first occurrence in a tag counts.
struct Attribute {
  enum class End { kNameEnd, kSecondQuote, kSecondApostrophe };

  const char* name;  // with its '='
  End end_kind;
  bool seen = false;
  bool done = false;  // `last` is known
  std::uint32_t space = 0;
  std::uint32_t from = 0;  // the first byte after the '='
  std::uint32_t last = 0;
  int quotes = 0;

  void Reset() {
    seen = done = false;
    quotes = 0;
  }
  void Begin(std::uint32_t i) {
    seen = true;
    space = i;
    from = i + 1 + static_cast<std::uint32_t>(std::strlen(name));
  }
  // Byte i of the tag, before its '>'.
  void Feed(std::uint8_t b, std::uint32_t i) {
    if (!seen || done || i < from) return;
    switch (end_kind) {
      case End::kNameEnd:
        if (IsNameEnd(b)) {
          last = i - 1;
          done = true;
        }
        break;
      case End::kSecondQuote:
      case End::kSecondApostrophe:
        if (b == (end_kind == End::kSecondQuote ? '"' : '\'') && ++quotes == 2) {
          last = i;
          done = true;
        }
        break;
    }
  }
  // The tag's '>' at i: a value running to a name end ends here.
  void Close(std::uint32_t i) {
    if (seen && !done && end_kind == End::kNameEnd && i >= from) {
      last = i - 1;
      done = true;
    }
  }
  bool known() const { return seen && done; }
};

// The attributes kept, in the order the frame takes them.
enum Kept { kWidth, kHeight, kShapes, kClass, kDpi, kStyle, kSrc, kKeptCount };

struct Picture {
  bool found = false;
  std::uint32_t start = 0;  // its '<'
  std::uint32_t end = 0;    // its '>'
  std::vector<Attribute> attributes;
  // The src value: the bytes after its first double quote, up to the second.
  bool src_quoted = false;  // its first double quote was seen
  bool src_open = false;    // and its second not yet
  std::uint32_t src_first = 0;
  std::uint32_t src_last = 0;
};

std::vector<Attribute> KeptAttributes() {
  using End = Attribute::End;
  return {{"width=", End::kNameEnd},        {"height=", End::kNameEnd},
          {"v:shapes=", End::kSecondQuote}, {"class=", End::kNameEnd},
          {"v:dpi=", End::kSecondQuote},    {"style=", End::kSecondApostrophe},
          {"src=", End::kSecondQuote}};
}

struct AltText {
  const std::uint8_t* bytes;
  std::uint32_t length;
};

// The alt value begins after the '=' unless that is a quote, or after an
// opening double quote; it matches when it starts with the alt text and the
// text is followed by a quote, white space or '>'. Values in apostrophes
// never match.
bool AltMatchesAt(ByteView text, std::uint32_t equals, const AltText& alt) {
  std::uint64_t value = std::uint64_t{equals} + 1;
  if (text.at(value) == '\'') return false;
  if (text.at(value) == '"') ++value;
  if (value >= text.size) return false;
  const auto at = static_cast<std::uint32_t>(value);
  if (alt.length > 0 &&
      !MatchCountedAt(text, at, reinterpret_cast<const char*>(alt.bytes), alt.length))
    return false;
  const std::uint8_t after = text.at(value + alt.length);
  return after == '"' || after == '\'' || after == ' ' || after == '\t' || after == '\n' ||
         after == '\r' || after == '>';
}

// Finds the first image tag outside comments whose alt value matches, and
// the positions of its attributes.
Picture FindPicture(ByteView text, const AltText& alt) {
  Picture picture;
  picture.attributes = KeptAttributes();
  BoxScan scan;
  bool in_image = false;
  bool alt_seen = false;
  bool alt_matches = false;
  const ByteSet image_stops{'<', '>', '-', ' ', '\n', '\r', '"', '\''};
  for (std::uint32_t i = 0; i < text.size; ++i) {
    // Outside an image tag only the comment flag and a new image tag matter:
    // in a comment nothing but a '-' can end it, elsewhere only a '<' can
    // open a comment or an image tag.
    if (!in_image) {
      if (scan.in_comment) {
        i = FindByte(text, i, '-');
      } else {
        // Only a '<' that opens a comment ("<!") or may open an image tag
        // ("<i") can change anything; the state of any other tag is not read.
        for (i = FindByte(text, i, '<'); i < text.size; i = FindByte(text, i + 1, '<')) {
          const std::uint8_t next = text.at(std::uint64_t{i} + 1);
          if (next == '!' || (next | 0x20) == 'i') break;
        }
      }
      if (i >= text.size) break;
    } else {
      // In an image tag only these bytes can end the tag, a comment or a
      // value, begin a name or count as a quote.
      i = image_stops.Next(text.data, i, text.size);
      if (i >= text.size) break;
    }
    const bool was_in_comment = scan.in_comment;
    const bool tag_ended = scan.Step(text, i);
    const std::uint8_t b = text.at(i);
    if (b == '<' && !was_in_comment && MatchNoCaseAt(text, i, "<img")) {
      in_image = true;
      alt_seen = alt_matches = false;
      for (Attribute& a : picture.attributes) a.Reset();
      picture.src_quoted = picture.src_open = false;
      picture.start = i;
      continue;
    }
    if (!in_image) continue;
    if (tag_ended) {
      in_image = false;
      if (!alt_matches) continue;
      for (Attribute& a : picture.attributes) a.Close(i);
      if (picture.src_open) picture.src_last = i - 1;
      picture.end = i;
      picture.found = true;
      return picture;
    }
    for (Attribute& a : picture.attributes) a.Feed(b, i);
    Attribute& src = picture.attributes[kSrc];
    if (src.seen && i >= src.from && b == '"') {
      if (src.quotes == 1) {
        picture.src_quoted = picture.src_open = true;
        picture.src_first = i + 1;
        picture.src_last = i;  // empty so far
      } else if (src.quotes == 2 && picture.src_open) {
        picture.src_last = i - 1;
        picture.src_open = false;
      }
    }
    if (!IsNameSpace(b)) continue;
    for (Attribute& a : picture.attributes)
      if (!a.seen && MatchNoCaseAt(text, i + 1, a.name)) a.Begin(i);
    if (!alt_seen && MatchNoCaseAt(text, i + 1, "alt=")) {
      alt_seen = true;
      alt_matches = AltMatchesAt(text, i + 4, alt);
    }
  }
  return Picture{};  // no image tag matched, or the picture's tag never ends
}

// True when a shape tag ("<v:shape" and a space, LF or CR) has, as its first
// id=, the picture's v:shapes value with its two double quotes. Shapes inside
// comments count: Word writes them there.
bool FindShape(ByteView text, const Attribute& shapes) {
  if (!shapes.known()) return false;
  // The v:shapes value with its quotes: from the first quote after the '='.
  std::uint32_t open = shapes.from;
  while (open < shapes.last && text.at(open) != '"') ++open;
  const std::uint32_t length = shapes.last - open + 1;
  const ByteSet comment_stops{'<', '-'};
  BoxScan scan;
  bool in_shape = false;
  bool id_seen = false;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    // Until a shape tag without its id yet, only a '<' can change anything,
    // and in a comment a '-' that ends it.
    if (!in_shape || id_seen) {
      i = scan.in_comment ? comment_stops.Next(text.data, i, text.size) : FindByte(text, i, '<');
      if (i >= text.size) break;
    }
    if (scan.Step(text, i)) {
      in_shape = false;
      continue;
    }
    const std::uint8_t b = text.at(i);
    if (b == '<' && MatchNoCaseAt(text, i, "<v:shape") && IsNameSpace(text.at(i + 8))) {
      in_shape = true;
      id_seen = false;
      continue;
    }
    if (!in_shape || id_seen || !IsNameSpace(b) || !MatchNoCaseAt(text, i + 1, "id=")) continue;
    id_seen = true;
    std::uint32_t k = 0;
    while (k < length && text.at(std::uint64_t{i} + 4 + k) == text.at(std::uint64_t{open} + k)) ++k;
    if (k == length) return true;
  }
  return false;
}

using Span = std::pair<std::uint32_t, std::uint32_t>;  // first and last byte

// A fixed-length text: the spans one after another, cut at `length` bytes,
// then spaces up to it.
std::vector<std::uint8_t> FixedText(ByteView text, std::size_t length,
                                    const std::vector<Span>& spans) {
  std::vector<std::uint8_t> out;
  out.reserve(length);
  for (auto [first, last] : spans)
    for (std::uint64_t k = first; k <= last && out.size() < length; ++k) out.push_back(text.at(k));
  out.resize(length, ' ');
  return out;
}

bool WriteSideFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  // Written from the start and not cut: a longer old file keeps its tail.
  platform::File file;
  return file.Open(path, platform::File::Mode::kOpenAlways) &&
         file.WriteAll(bytes.data(), bytes.size());
}

void Append(std::vector<std::uint8_t>& out, const char* s) {
  out.insert(out.end(), s, s + std::strlen(s));
}

// Reads the low 16 bits of a length argument as a signed number.
int Length16(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL
fHTMLChangeTextBoxIframe(const char* source, const char* target, const char* size_file,
                         const char* source_file, const char* frame, int frame_length,
                         const char* alt, int alt_length, int scrolling, int border, int, int) {
  return wp::GuardPass([&] {
    const int frame_bytes = wp::Length16(frame_length);
    const int alt_bytes = wp::Length16(alt_length);
    if (frame_bytes < 0 || alt_bytes < 0) return 0;
    if ((frame == nullptr && frame_bytes > 0) || (alt == nullptr && alt_bytes > 0)) return 0;

    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    const wp::AltText alt_text{reinterpret_cast<const std::uint8_t*>(alt),
                               static_cast<std::uint32_t>(alt_bytes)};
    const wp::Picture picture = wp::FindPicture(text, alt_text);
    if (!picture.found) return 0;
    const bool shape_found = wp::FindShape(text, picture.attributes[wp::kShapes]);

    // The frame element that takes the picture's place.
    std::vector<std::uint8_t> element;
    wp::Append(element, "<iframe ");
    for (int kept = wp::kWidth; kept <= wp::kStyle; ++kept) {
      const wp::Attribute& a = picture.attributes[kept];
      const bool shape_attribute = kept == wp::kShapes || kept == wp::kClass || kept == wp::kDpi;
      if (!a.known() || (shape_attribute && !shape_found)) continue;
      // An attribute on a line of its own keeps a CR LF line end.
      if (text.at(a.space) == '\n' && element.back() != '\r') element.push_back('\r');
      for (std::uint64_t k = a.space; k <= a.last; ++k) element.push_back(text.at(k));
      element.push_back(' ');
    }
    const auto scroll = static_cast<std::uint16_t>(scrolling);
    if (scroll == 1) wp::Append(element, "scrolling=\"yes\" ");
    if (scroll == 2) wp::Append(element, "scrolling=\"no\" ");
    if (static_cast<std::uint16_t>(border) == 1) wp::Append(element, "frameborder=\"0\" ");
    wp::Append(element, "src=\"");
    element.insert(element.end(), frame, frame + frame_bytes);
    wp::Append(element, "\"></iframe>");

    const std::uint64_t capacity = std::uint64_t{doc.n} + element.size();
    if (capacity > std::numeric_limits<std::uint32_t>::max()) return 0;
    wp::Output out(capacity);
    out.Bytes(doc.data(), picture.start);
    out.Bytes(element.data(), element.size());
    out.Bytes(doc.data() + picture.end + 1, doc.n - picture.end - 1);
    if (!out.ok()) return 0;
    if (!wp::WriteTarget(target, out.data(), out.size() - 2)) return 0;

    // The side files: the width and height attributes as they stand, in
    // their order, and the source address.
    const wp::Attribute& width = picture.attributes[wp::kWidth];
    const wp::Attribute& height = picture.attributes[wp::kHeight];
    std::vector<wp::Span> sizes;
    if (width.known()) sizes.emplace_back(width.space, width.last);
    if (height.known()) sizes.emplace_back(height.space, height.last);
    std::sort(sizes.begin(), sizes.end());
    if (!wp::WriteSideFile(size_file, wp::FixedText(text, wp::kSizeTextLength, sizes))) return 0;
    std::vector<wp::Span> address;
    if (picture.src_quoted) address.emplace_back(picture.src_first, picture.src_last);
    if (!wp::WriteSideFile(source_file, wp::FixedText(text, wp::kSourceTextLength, address)))
      return 0;
    return 1;
  });
}

// Fits the size of each vector shape to its fallback image.
//
// Word saves a picture twice: as a shape (`<v:shape id=... style='width:225pt;
// height:150pt'>`) and, for browsers without vector support, as an image tag
// whose v:shapes attribute names the shape and whose width and height give
// its size in pixels. Each shape paired with an image gets the image's width
// and height plus one, as bare numbers, in place of its style's width and
// height values, so that both renderings take the same room.
//
// Comments are not skipped: Word writes its shapes inside conditional comments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

#include "frame/buffer.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

// Bytes first..last of the document, inclusive; first == last + 1 is empty.
struct Range {
  bool known = false;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

struct ImageRecord {
  std::uint32_t start = 0;  // the image tag's '<'
  std::uint32_t end = 0;    // its '>'
  Range shapes;             // the v:shapes value
  Range width;
  Range height;
  bool shaped = false;  // a shape paired with it was closed and its style read
  std::uint32_t shape_start = 0;
  std::uint32_t shape_end = 0;
  Range style_width;
  Range style_height;
};

bool IsValueEnd(std::uint8_t b) {
  return b == ' ' || b == '\r' || b == '\n';
}

/*** The image scan ***/

// Reads the width, height and v:shapes values of every image tag. A name
// (any case) followed by '=' or a space starts its attribute; the value
// begins at the first byte after the '=' that is not a space, CR or LF, and
// ends before the next of them or the tag's '>'. v:shapes values also stop
// at double quotes, so their quotes are not part of them. A later occurrence
// of a name inside the same tag replaces the earlier value.
std::vector<ImageRecord> ScanImageTags(ByteView text) {
  enum class Attribute { kNone, kWidth, kHeight, kShapes };
  enum class Phase { kName, kAfterEquals, kValue };
  std::vector<ImageRecord> images;
  ImageRecord image;
  bool in_image = false;
  Attribute attribute = Attribute::kNone;
  Phase phase = Phase::kName;

  auto value_of = [&](Attribute a) -> Range& {
    return a == Attribute::kWidth    ? image.width
           : a == Attribute::kHeight ? image.height
                                     : image.shapes;
  };
  auto name_at = [&](std::uint32_t i, const char* name, std::uint32_t length) {
    if (!MatchNoCaseAt(text, i, name)) return false;
    const std::uint8_t next = text.at(std::uint64_t{i} + length);
    return next == '=' || next == ' ';
  };

  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t b = text.at(i);
    if (b == '<' && MatchNoCaseAt(text, i + 1, "img")) {
      // A new image tag, even inside an unclosed one; any other '<' is a plain byte.
      image = ImageRecord{};
      image.start = i;
      in_image = true;
      attribute = Attribute::kNone;
      i += 3;
      continue;
    }
    if (!in_image) continue;
    if (b == '>') {
      if (attribute != Attribute::kNone && phase == Phase::kValue) value_of(attribute).last = i - 1;
      image.end = i;
      images.push_back(image);
      in_image = false;
      continue;
    }
    if (attribute != Attribute::kNone) {
      const bool quotes_too = attribute == Attribute::kShapes;
      if (phase == Phase::kName) {
        if (b == '=') {
          phase = Phase::kAfterEquals;
          continue;
        }
        if (IsSpaceTabCrLf(b)) continue;
        attribute = Attribute::kNone;  // a name without '=': look for another here
      } else if (phase == Phase::kAfterEquals) {
        if (IsValueEnd(b) || (quotes_too && b == '"')) continue;
        Range& value = value_of(attribute);
        value = Range{true, i, i};
        phase = Phase::kValue;
        continue;
      } else {
        if (IsValueEnd(b) || (quotes_too && b == '"')) {
          value_of(attribute).last = i - 1;
          attribute = Attribute::kNone;
        }
        continue;
      }
    }
    if (name_at(i, "width", 5)) {
      attribute = Attribute::kWidth;
      i += 4;
    } else if (name_at(i, "height", 6)) {
      attribute = Attribute::kHeight;
      i += 5;
    } else if (name_at(i, "v:shapes", 8)) {
      attribute = Attribute::kShapes;
      i += 7;
    } else {
      continue;
    }
    phase = Phase::kName;
  }
  return images;
}

/*** Pairing shapes with images ***/

// The v:shapes values of the images, as a byte trie. A shape's id pairs with
// the first unpaired image (in document order) whose value the id begins
// with; walking the id through the trie finds every such value at once, so
// pairing costs the length of the ids rather than images times shapes.
class ShapeNames {
 public:
  ShapeNames(ByteView text, const std::vector<ImageRecord>& images) : text_(text) {
    nodes_.emplace_back();
    for (std::uint32_t r = 0; r < images.size(); ++r) {
      const Range& value = images[r].shapes;
      if (!value.known || value.first > value.last) continue;  // no v:shapes: never paired
      std::uint32_t node = 0;
      for (std::uint64_t k = value.first; k <= value.last; ++k) node = Child(node, text.at(k));
      nodes_[node].waiting.push_back(r);
    }
  }

  // The image to pair with the id whose bytes begin at `position`, taken off
  // its queue; -1 when none.
  std::int64_t Take(std::uint32_t position) {
    std::uint32_t node = 0;
    Node* best = nullptr;
    for (std::uint64_t k = position;; ++k) {
      auto child = edges_.find(Key(node, text_.at(k)));
      if (child == edges_.end()) break;
      node = child->second;
      Node& here = nodes_[node];
      if (here.next < here.waiting.size() &&
          (best == nullptr || here.waiting[here.next] < best->waiting[best->next]))
        best = &here;
    }
    if (best == nullptr) return -1;
    return best->waiting[best->next++];
  }

 private:
  struct Node {
    std::vector<std::uint32_t> waiting;  // unpaired images with this value, in order
    std::size_t next = 0;                // the first of them not yet paired
  };
  static std::uint64_t Key(std::uint32_t node, std::uint8_t b) {
    return std::uint64_t{node} << 8 | b;
  }
  std::uint32_t Child(std::uint32_t node, std::uint8_t b) {
    auto [it, added] = edges_.try_emplace(Key(node, b), static_cast<std::uint32_t>(nodes_.size()));
    if (added) nodes_.emplace_back();
    return it->second;
  }

  ByteView text_;
  std::vector<Node> nodes_;
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;
};

// Pairs each shape tag with an image and gives the image the shape's style
// width and height values. A shape tag is "<v:shape" (any case) followed by
// white space, so shape types are not shapes. Its first id= (after white
// space) pairs it; its style= (after white space) is read between the first
// two apostrophes that follow, where the first "width:" and the first
// "height:" each begin a value that ends before the next ';' or apostrophe,
// unit included. A value still open at the tag's '>' ends there.
void PairShapes(ByteView text, std::vector<ImageRecord>& images) {
  ShapeNames names(text, images);
  struct {
    bool in_shape = false;
    std::uint32_t start = 0;
    std::int64_t image = -1;  // the image paired with this shape
    bool id_seen = false;
    bool in_style = false;
    int apostrophes = 0;
    Range width;
    Range height;
    Range* open = nullptr;  // the style value being read
  } shape;

  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t b = text.at(i);
    if (b == '<' && MatchNoCaseAt(text, i + 1, "v:shape") && IsSpaceTabCrLf(text.at(i + 8))) {
      shape = {};
      shape.in_shape = true;
      shape.start = i;
      i += 7;
      continue;
    }
    if (!shape.in_shape) continue;
    if (b == '>') {
      if (shape.open != nullptr) shape.open->last = i - 1;
      if (shape.image >= 0) {
        ImageRecord& image = images[static_cast<std::size_t>(shape.image)];
        image.shaped = true;
        image.shape_start = shape.start;
        image.shape_end = i;
        image.style_width = shape.width;
        image.style_height = shape.height;
      }
      shape.in_shape = false;
      continue;
    }
    if (shape.in_style) {
      if (b == '\'') {
        if (shape.open != nullptr) shape.open->last = i - 1;
        shape.open = nullptr;
        if (++shape.apostrophes == 2) shape.in_style = false;
        continue;
      }
      if (shape.apostrophes == 1) {
        if (shape.open != nullptr) {
          if (b == ';') {
            shape.open->last = i - 1;
            shape.open = nullptr;
          }
          continue;
        }
        if (!shape.width.known && MatchNoCaseAt(text, i, "width:")) {
          shape.width = Range{true, i + 6, i + 5};
          shape.open = &shape.width;
          i += 5;
          continue;
        }
        if (!shape.height.known && MatchNoCaseAt(text, i, "height:")) {
          shape.height = Range{true, i + 7, i + 6};
          shape.open = &shape.height;
          i += 6;
          continue;
        }
      }
    } else if (IsSpaceTabCrLf(text.before(i)) && MatchNoCaseAt(text, i, "style=")) {
      shape.in_style = true;
      shape.apostrophes = 0;
      i += 5;
      continue;
    }
    if (!shape.id_seen && IsSpaceTabCrLf(text.before(i)) && MatchNoCaseAt(text, i, "id=")) {
      shape.id_seen = true;
      std::uint64_t p = std::uint64_t{i} + 3;
      while (text.at(p) == '"') ++p;
      if (p < text.size) {
        shape.image = names.Take(static_cast<std::uint32_t>(p));
      }
      i += 2;
    }
  }
}

/*** The output ***/

// Reads an attribute value as an integer: an optional sign, then digits,
// hexadecimal after "0x", octal after a leading 0; reading stops at the first
// other byte, and a value that does not begin with a number is 0. The result
// is held to the 32-bit range.
std::int64_t ReadInteger(ByteView text, const Range& value) {
  std::uint64_t i = value.first;
  const std::uint64_t end = std::uint64_t{value.last} + 1;
  auto at = [&](std::uint64_t k) -> std::uint8_t { return k < end ? text.at(k) : 0; };
  bool minus = false;
  if (at(i) == '+' || at(i) == '-') minus = at(i++) == '-';
  int base = 10;
  if (at(i) == '0') {
    base = 8;
    const std::uint8_t x = at(i + 1);
    const std::uint8_t h = Fold(at(i + 2));
    if ((x == 'x' || x == 'X') && ((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f'))) {
      base = 16;
      i += 2;
    }
  }
  std::int64_t v = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (;; ++i) {
    const std::uint8_t c = Fold(at(i));
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0 || digit >= base) break;
    v = std::min(v * base + digit, kLimit);
  }
  if (minus) return -v;
  return std::min(v, kLimit - 1);
}

struct Replacement {
  std::uint32_t first;
  std::uint32_t last;
  std::int64_t number;
};

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fIMGFrameSizeAdjust(const char* source, const char* target,
                                                            int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    std::vector<wp::ImageRecord> images = wp::ScanImageTags(text);
    wp::PairShapes(text, images);

    std::vector<wp::Replacement> replacements;
    for (const wp::ImageRecord& image : images) {
      if (!image.shaped) continue;
      if (image.style_width.known && image.width.known)
        replacements.push_back({image.style_width.first, image.style_width.last,
                                wp::ReadInteger(text, image.width) + 1});
      if (image.style_height.known && image.height.known)
        replacements.push_back({image.style_height.first, image.style_height.last,
                                wp::ReadInteger(text, image.height) + 1});
    }
    std::sort(replacements.begin(), replacements.end(),
              [](const wp::Replacement& a, const wp::Replacement& b) { return a.first < b.first; });

    // A number takes at most 11 bytes ("-2147483647"), so 12 per value is room.
    const std::uint64_t capacity = std::uint64_t{doc.n} + 12 * std::uint64_t{replacements.size()};
    if (capacity > std::numeric_limits<std::uint32_t>::max()) return 0;
    wp::Output out(capacity);
    std::uint32_t copied = 0;  // bytes before this index are in the output
    for (const wp::Replacement& r : replacements) {
      if (r.first < copied) continue;  // cannot happen: values never overlap
      out.Bytes(doc.data() + copied, r.first - copied);
      char number[24];
      std::snprintf(number, sizeof number, "%lld", static_cast<long long>(r.number));
      out.Text(number);
      copied = r.last + 1;
    }
    out.Bytes(doc.data() + copied, doc.n - copied);
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}

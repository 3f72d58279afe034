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
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "layout/byte_scan.h"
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
  Range shapes;  // the v:shapes value
  Range width;
  Range height;
  bool shaped = false;  // a shape paired with it was closed and its style read
  Range style_width;
  Range style_height;
};

// Records are kept in chunks, so that a growing list is never copied.
using Images = std::deque<ImageRecord>;

// The words the scans compare, letters in either case.
constexpr FoldedWord kImg("img");
constexpr FoldedWord kWidthName("width");
constexpr FoldedWord kHeightName("height");
constexpr FoldedWord kShapesName("v:shapes");
constexpr FoldedWord kShape("v:shape");
constexpr FoldedWord kWidthValue("width:");
constexpr FoldedWord kHeightValue("height:");
constexpr FoldedWord kStyle("style=");
constexpr FoldedWord kId("id=");

bool IsValueEnd(std::uint8_t b) {
  return b == ' ' || b == '\r' || b == '\n';
}

// The bytes a scan inside a tag stops at: some bytes as they are, and some
// letters in either case (given in lower case). Sixteen bytes a step where
// SSE2 is there: setting bit 5 folds only the letters, so one fold serves
// every letter of the set.
template <std::size_t kBytes, std::size_t kLetters>
class TagStops {
 public:
  constexpr TagStops(const std::array<std::uint8_t, kBytes>& bytes,
                     const std::array<std::uint8_t, kLetters>& letters)
      : bytes_(bytes), letters_(letters) {}

  // The first position from `i` on whose byte is in the set; the view's
  // size when there is none.
  std::uint32_t Next(ByteView text, std::uint32_t i) const {
    const std::uint8_t* data = text.data;
#ifdef WP_BYTE_SEARCH_SSE2
    const __m128i lower = _mm_set1_epi8(0x20);
    while (i < text.size && text.size - i >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i folded = _mm_or_si128(v, lower);
      __m128i hit = _mm_setzero_si128();
      for (std::uint8_t b : bytes_)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))));
      for (std::uint8_t letter : letters_)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(letter))));
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0)
        return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
      i += 16;
    }
#endif
    for (; i < text.size; ++i) {
      const std::uint8_t v = data[i];
      for (std::uint8_t b : bytes_)
        if (v == b) return i;
      for (std::uint8_t letter : letters_)
        if ((v | 0x20) == letter) return i;
    }
    return text.size;
  }

 private:
  std::array<std::uint8_t, kBytes> bytes_;
  std::array<std::uint8_t, kLetters> letters_;
};

// Inside an image tag, away from an attribute: a new tag, its end and the
// first letters of the names read.
constexpr TagStops<2, 3> kImageStops({'<', '>'}, {'w', 'h', 'v'});
// Inside an image attribute's value: the bytes that may end it, the tag's end
// and a new tag.
constexpr TagStops<6, 0> kValueStops({'<', '>', ' ', '\r', '\n', '"'}, {});
// Inside a shape tag, in any of its states: a new tag, the tag's end, the
// style's apostrophes and ';', and the first letters of style=, id=, width:
// and height:.
constexpr TagStops<4, 4> kShapeStops({'<', '>', '\'', ';'}, {'s', 'i', 'w', 'h'});

/*** The image scan ***/

// Reads the width, height and v:shapes values of every image tag. A name
// (any case) followed by '=' or a space starts its attribute; the value
// begins at the first byte after the '=' that is not a space, CR or LF, and
// ends before the next of them or the tag's '>'. v:shapes values also stop
// at double quotes, so their quotes are not part of them. A later occurrence
// of a name inside the same tag replaces the earlier value.
//
// The scan goes on from tag to tag as the document scan hands it each '<'
// before an 'i' that it meets outside an image tag.
struct ImageScan {
  enum class Attribute { kNone, kWidth, kHeight, kShapes };
  enum class Phase { kName, kAfterEquals, kValue };

  explicit ImageScan(ByteView document) : text(document) {}

  ByteView text;
  Images images;
  ImageRecord image;
  bool in_image = false;
  Attribute attribute = Attribute::kNone;
  Phase phase = Phase::kName;

  // Scans from the '<' at `start` to the end of the image tag it opens, if it
  // opens one; returns where the scan needs the next '<' before an 'i'.
  std::uint32_t From(std::uint32_t start);
  // After From: the first '<' past the start that it stepped on, or where it
  // stopped. It steps on every '<' of a tag, so there is none before.
  std::uint32_t next_open = 0;
};

std::uint32_t ImageScan::From(std::uint32_t start) {
  auto value_of = [&](Attribute a) -> Range& {
    return a == Attribute::kWidth    ? image.width
           : a == Attribute::kHeight ? image.height
                                     : image.shapes;
  };
  auto name_at = [&](std::uint32_t i, const auto& name) {
    if (!name.At(text, i)) return false;
    const std::uint8_t next = text.at(std::uint64_t{i} + name.kLength);
    return next == '=' || next == ' ';
  };

  next_open = text.size;
  for (std::uint32_t i = start; i < text.size; ++i) {
    // Outside an image tag only a '<' before an 'i' can change anything;
    // inside one, away from an attribute, only a '<', a '>' or the first
    // letter of a name; in a value only a '<', a '>' or a byte that ends it.
    if (!in_image) {
      if (i != start) {
        next_open = std::min(next_open, i);
        return i;
      }
    } else if (attribute == Attribute::kNone) {
      if ((i = kImageStops.Next(text, i)) >= text.size) break;
    } else if (phase == Phase::kValue) {
      if ((i = kValueStops.Next(text, i)) >= text.size) break;
    }
    const std::uint8_t b = text.data[i];
    if (b == '<' && i != start && next_open > i) next_open = i;
    if (b == '<' && kImg.At(text, i + 1)) {
      // A new image tag, even inside an unclosed one; any other '<' is a plain byte.
      image = ImageRecord{};
      in_image = true;
      attribute = Attribute::kNone;
      i += 3;
      continue;
    }
    if (!in_image) continue;
    if (b == '>') {
      if (attribute != Attribute::kNone && phase == Phase::kValue) value_of(attribute).last = i - 1;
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
    // The first letter tells which name alone can start here.
    const std::uint8_t first = Fold(b);
    if (first == 'w' && name_at(i, kWidthName)) {
      attribute = Attribute::kWidth;
      i += 4;
    } else if (first == 'h' && name_at(i, kHeightName)) {
      attribute = Attribute::kHeight;
      i += 5;
    } else if (first == 'v' && name_at(i, kShapesName)) {
      attribute = Attribute::kShapes;
      i += 7;
    } else {
      continue;
    }
    phase = Phase::kName;
    // Mostly the '=' comes right after the name and the value right after
    // it or its quote: both are taken here, as the steps above would take
    // them. A '<' or '>' where the value would begin is left to those steps.
    if (text.at(std::uint64_t{i} + 1) != '=') continue;
    phase = Phase::kAfterEquals;
    ++i;  // onto the '='
    const bool quotes_too = attribute == Attribute::kShapes;
    std::uint32_t j = i + 1;
    while (j < text.size && (IsValueEnd(text.data[j]) || (quotes_too && text.data[j] == '"'))) ++j;
    if (j >= text.size || text.data[j] == '<' || text.data[j] == '>') {
      i = j - 1;
      continue;
    }
    Range& value = value_of(attribute);
    value = Range{true, j, j};
    phase = Phase::kValue;
    // The value's end is mostly the next stop (past quotes that do not end
    // it): taken here too. A '<' or '>' there is left to the steps above.
    std::uint32_t k = kValueStops.Next(text, j + 1);
    while (!quotes_too && k < text.size && text.data[k] == '"') k = kValueStops.Next(text, k + 1);
    if (k < text.size && (IsValueEnd(text.data[k]) || text.data[k] == '"')) {
      value.last = k - 1;
      attribute = Attribute::kNone;
      i = k;
    } else {
      i = k - 1;
    }
  }
  return text.size;
}

/*** Pairing shapes with images ***/

// A shape's id pairs with the first unpaired image, in document order, whose
// v:shapes value the bytes at the id begin with. Comparing each id with
// every image, or even walking each id down a trie of the values, costs
// images times shapes on a document whose ids run into each other, so the
// values are matched the other way round: an automaton of the reversed
// values (Aho-Corasick), run once backwards over the document, ends at each
// id in a state whose chain of suffix links holds exactly the values that
// the id begins with. The first unpaired image among those is then a
// minimum over the state's ancestors in the suffix-link tree, kept in a
// segment tree over that tree's preorder. Linear in the document and the
// values, and log-linear in the images and shapes.
class IdMatcher {
 public:
  IdMatcher(ByteView text, const Images& images) : text_(text) {
    nodes_.emplace_back();
    root_child_.fill(kNone);
    std::vector<std::uint32_t> terminal(images.size(), kNone);
    // Values mostly repeat: one seen before ends where it ended then. The
    // last few values are compared first, which spares most lookups.
    std::unordered_map<std::string_view, std::uint32_t> seen;
    struct Recent {
      std::string_view value;
      std::uint32_t node;
    };
    std::array<Recent, 4> recent{};
    std::size_t oldest = 0;
    std::uint32_t r = 0;
    for (auto image = images.begin(); image != images.end(); ++image, ++r) {
      const Range& value = image->shapes;
      if (!value.known || value.first > value.last) continue;  // no v:shapes: never paired
      std::uint32_t* known = nullptr;
      if (value.last < text.size) {
        const std::string_view bytes(reinterpret_cast<const char*>(text.data) + value.first,
                                     value.last - value.first + 1);
        const auto hit = std::find_if(recent.begin(), recent.end(),
                                      [&](const Recent& entry) { return entry.value == bytes; });
        if (hit != recent.end()) {
          terminal[r] = hit->node;
          continue;
        }
        const auto [it, fresh] = seen.try_emplace(bytes, kNone);
        if (!fresh) {
          terminal[r] = it->second;
          recent[oldest] = {bytes, it->second};
          oldest = (oldest + 1) % recent.size();
          continue;
        }
        known = &it->second;
      }
      std::uint32_t node = 0;
      for (std::int64_t k = value.last; k >= std::int64_t{value.first}; --k)
        node = AddChild(node, text.at(static_cast<std::uint64_t>(k)));
      terminal[r] = node;
      if (known != nullptr) {
        *known = node;
        recent[oldest] = {std::string_view(reinterpret_cast<const char*>(text.data) + value.first,
                                           value.last - value.first + 1),
                          node};
        oldest = (oldest + 1) % recent.size();
      }
      depth_ = std::max<std::uint64_t>(depth_, value.last - value.first + 1);
    }
    LinkSuffixes();
    NumberSuffixTree();
    BuildStabbingTree(terminal);
    paired_.assign(images.size(), false);
  }

  // For ids at the given positions (ascending), the image each pairs with,
  // taken in order; -1 for none.
  std::vector<std::int64_t> Pair(const std::vector<std::uint32_t>& ids) {
    if (nodes_.size() == 1) return std::vector<std::int64_t>(ids.size(), -1);  // no values
    // The automaton's state at each id, reading the document backwards.
    // The state at a position is the longest reversed trie path that the
    // bytes from there on begin with, so it depends on no more bytes than the
    // longest value has. The run therefore starts afresh, at the root, that
    // far after an id whenever the bytes read so far end farther off; every
    // byte is still read at most once.
    // An id whose window of that many bytes repeats the window last read
    // afresh (ids mostly repeat) takes its state without reading it again.
    std::vector<std::uint32_t> states(ids.size(), 0);
    std::size_t next = ids.size();
    std::uint32_t state = 0;
    std::uint64_t fresh = kNoPosition;  // the id whose window is being read afresh
    std::uint64_t known = kNoPosition;  // the last id read so, and its state
    std::uint32_t known_state = 0;
    for (std::uint64_t i = text_.size; next > 0 && i > 0;) {
      // Bytes from i on have been read.
      const std::uint64_t id = ids[next - 1];
      const std::uint64_t window = id + depth_;
      if (i > window) {
        const bool whole = window <= text_.size;
        if (whole && known != kNoPosition &&
            std::memcmp(text_.data + id, text_.data + known, depth_) == 0) {
          state = known_state;
          i = id;
          while (next > 0 && ids[next - 1] == i) states[--next] = state;
          continue;
        }
        state = 0;
        i = window;
        fresh = whole ? id : kNoPosition;
      }
      const std::uint8_t b = text_.at(--i);
      std::uint32_t child = Child(state, b);
      while (child == kNone && state != 0) {
        state = nodes_[state].link;
        child = Child(state, b);
      }
      state = child == kNone ? 0 : child;
      if (i == fresh) {
        known = fresh;
        known_state = state;
      }
      while (next > 0 && ids[next - 1] == i) states[--next] = state;
    }
    std::vector<std::int64_t> pairs(ids.size(), -1);
    for (std::size_t k = 0; k < ids.size(); ++k) pairs[k] = Take(nodes_[states[k]].order);
    return pairs;
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();

  // The trie's edges below the root: open addressing at most half full, so
  // lookups take one or two probes. It doubles as edges are added; sizing
  // it from the value bytes instead would take room for every byte of
  // values that mostly repeat one another.
  class EdgeTable {
   public:
    EdgeTable() { Resize(4); }
    std::uint32_t Find(std::uint64_t key) const {
      for (std::size_t s = Slot(key);; s = (s + 1) & (keys_.size() - 1)) {
        if (keys_[s] == key) return values_[s];
        if (keys_[s] == kEmpty) return kNone;
      }
    }
    void Add(std::uint64_t key, std::uint32_t value) {
      if (2 * (count_ + 1) > keys_.size()) {
        std::vector<std::uint64_t> keys;
        std::vector<std::uint32_t> values;
        keys.swap(keys_);
        values.swap(values_);
        Resize(bits_ + 1);
        for (std::size_t s = 0; s < keys.size(); ++s)
          if (keys[s] != kEmpty) Put(keys[s], values[s]);
      }
      Put(key, value);
      ++count_;
    }

   private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    void Resize(int bits) {
      bits_ = bits;
      keys_.assign(std::size_t{1} << bits_, kEmpty);
      values_.assign(keys_.size(), kNone);
    }
    void Put(std::uint64_t key, std::uint32_t value) {
      std::size_t s = Slot(key);
      while (keys_[s] != kEmpty) s = (s + 1) & (keys_.size() - 1);
      keys_[s] = key;
      values_[s] = value;
    }
    std::size_t Slot(std::uint64_t key) const {
      return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    int bits_ = 4;
    std::size_t count_ = 0;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
  };

  struct Node {
    std::uint32_t link = 0;  // the longest proper suffix that is also a node
    std::uint32_t first_child = kNone;
    std::uint32_t next_sibling = kNone;
    std::uint32_t order = 0;  // preorder index in the suffix-link tree
    std::uint32_t last = 0;   // the last preorder index of its subtree there
  };

  static std::uint64_t Key(std::uint32_t node, std::uint8_t b) {
    return std::uint64_t{node} << 8 | b;
  }
  std::uint32_t Child(std::uint32_t node, std::uint8_t b) const {
    return node == 0 ? root_child_[b] : edges_.Find(Key(node, b));
  }
  std::uint32_t AddChild(std::uint32_t node, std::uint8_t b) {
    const std::uint32_t found = Child(node, b);
    if (found != kNone) return found;
    const auto child = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_[child].next_sibling = nodes_[node].first_child;
    nodes_[node].first_child = child;
    labels_.resize(nodes_.size());
    labels_[child] = b;
    if (node == 0) {
      root_child_[b] = child;
    } else {
      edges_.Add(Key(node, b), child);
    }
    return child;
  }

  // Breadth first, so a node's suffix is linked before the node.
  void LinkSuffixes() {
    std::vector<std::uint32_t> queue;
    queue.reserve(nodes_.size());
    for (std::uint32_t c = nodes_[0].first_child; c != kNone; c = nodes_[c].next_sibling)
      queue.push_back(c);
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t node = queue[q];
      for (std::uint32_t c = nodes_[node].first_child; c != kNone; c = nodes_[c].next_sibling) {
        std::uint32_t link = nodes_[node].link;
        std::uint32_t to = Child(link, labels_[c]);
        while (to == kNone && link != 0) {
          link = nodes_[link].link;
          to = Child(link, labels_[c]);
        }
        nodes_[c].link = to == kNone ? 0 : to;
        queue.push_back(c);
      }
    }
  }

  // Preorder numbers of the suffix-link tree: a node's suffixes that are
  // values are exactly the nodes whose range holds its number.
  void NumberSuffixTree() {
    const std::size_t count = nodes_.size();
    std::vector<std::uint32_t> first(count, kNone);
    std::vector<std::uint32_t> next(count, kNone);
    for (std::uint32_t v = 1; v < count; ++v) {
      next[v] = first[nodes_[v].link];
      first[nodes_[v].link] = v;
    }
    std::vector<std::pair<std::uint32_t, bool>> stack = {{0, false}};
    std::uint32_t number = 0;
    while (!stack.empty()) {
      auto [v, done] = stack.back();
      stack.pop_back();
      if (done) {
        nodes_[v].last = number - 1;
        continue;
      }
      nodes_[v].order = number++;
      stack.push_back({v, true});
      for (std::uint32_t c = first[v]; c != kNone; c = next[c]) stack.push_back({c, false});
    }
  }

  // Each image sits, in document order, on the O(log) segment-tree nodes
  // that cover its value's preorder range.
  template <class Visit>
  void Cover(std::uint32_t first, std::uint32_t last, Visit visit) const {
    for (std::uint64_t l = first + size_, r = std::uint64_t{last} + 1 + size_; l < r;
         l >>= 1, r >>= 1) {
      if (l & 1) visit(l++);
      if (r & 1) visit(--r);
    }
  }
  void BuildStabbingTree(const std::vector<std::uint32_t>& terminal) {
    size_ = static_cast<std::uint32_t>(nodes_.size());
    start_.assign(2 * std::size_t{size_} + 1, 0);
    for (std::uint32_t t : terminal)
      if (t != kNone)
        Cover(nodes_[t].order, nodes_[t].last, [&](std::uint64_t s) { ++start_[s + 1]; });
    for (std::size_t s = 1; s < start_.size(); ++s) start_[s] += start_[s - 1];
    images_.resize(start_.back());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t r = 0; r < terminal.size(); ++r)
      if (terminal[r] != kNone)
        Cover(nodes_[terminal[r]].order, nodes_[terminal[r]].last,
              [&](std::uint64_t s) { images_[fill[s]++] = r; });
    head_.assign(start_.begin(), start_.end() - 1);
  }

  // The first unpaired image whose range holds `order`, marked paired.
  std::int64_t Take(std::uint32_t order) {
    std::int64_t best = -1;
    for (std::uint64_t s = std::uint64_t{order} + size_; s >= 1; s >>= 1) {
      std::uint32_t& h = head_[s];
      while (h < start_[s + 1] && paired_[images_[h]]) ++h;
      if (h < start_[s + 1] && (best < 0 || images_[h] < best)) best = images_[h];
    }
    if (best >= 0) paired_[static_cast<std::size_t>(best)] = true;
    return best;
  }

  ByteView text_;
  std::uint64_t depth_ = 0;  // the longest value's length
  std::vector<Node> nodes_;
  std::vector<std::uint8_t> labels_;  // the byte on the edge into each node
  std::array<std::uint32_t, 256> root_child_{};
  EdgeTable edges_;                    // below the root
  std::uint32_t size_ = 0;             // leaves of the segment tree
  std::vector<std::uint32_t> start_;   // each segment-tree node's images in `images_`
  std::vector<std::uint32_t> images_;  // ascending within each node
  std::vector<std::uint32_t> head_;    // the first not known to be paired
  std::vector<bool> paired_;
};

struct ShapeTag {
  bool closed = false;
  bool has_id = false;
  std::uint32_t id = 0;  // the first byte of its id, past any double quotes
  Range width;
  Range height;
};

using Shapes = std::deque<ShapeTag>;

// Reads every shape tag: "<v:shape" (any case) followed by white space, so
// shape types are not shapes. Its first id= (after white space) names it;
// its style= (after white space) is read between the first two apostrophes
// that follow, where the first "width:" and the first "height:" each begin a
// value that ends before the next ';' or apostrophe, unit included. A value
// still open at the tag's '>' ends there. A shape tag that a new one
// interrupts is never closed.
//
// The scan goes on from tag to tag as the document scan hands it each '<'
// before a 'v' that it meets outside a shape tag.
struct ShapeScan {
  explicit ShapeScan(ByteView document) : text(document) {}

  ByteView text;
  Shapes shapes;
  ShapeTag shape;
  bool in_shape = false;
  bool in_style = false;
  int apostrophes = 0;
  Range* open = nullptr;  // the style value being read

  // Scans from the '<' at `start` to the end of the shape tag it opens, if it
  // opens one; returns where the scan needs the next '<' before a 'v'.
  std::uint32_t From(std::uint32_t start);
  // After From: the first '<' past the start that it stepped on, or where it
  // stopped. It steps on every '<' of a tag, so there is none before.
  std::uint32_t next_open = 0;
  // Keeps a shape tag still open at the end of the text.
  void Finish() {
    if (in_shape) shapes.push_back(shape);
  }
};

std::uint32_t ShapeScan::From(std::uint32_t start) {
  auto finish = [&] { Finish(); };
  next_open = text.size;
  for (std::uint32_t i = start; i < text.size; ++i) {
    // Outside a shape tag only a '<' before a 'v' can change anything; inside
    // one only the stops of the set.
    if (!in_shape) {
      if (i != start) {
        next_open = std::min(next_open, i);
        return i;
      }
    } else {
      if ((i = kShapeStops.Next(text, i)) >= text.size) break;
    }
    const std::uint8_t b = text.data[i];
    if (b == '<' && i != start && next_open > i) next_open = i;
    if (b == '<' && kShape.At(text, i + 1) && IsSpaceTabCrLf(text.at(i + 8))) {
      finish();
      shape = ShapeTag{};
      in_shape = true;
      in_style = false;
      open = nullptr;
      i += 7;
      continue;
    }
    if (!in_shape) continue;
    if (b == '>') {
      if (open != nullptr) open->last = i - 1;
      open = nullptr;
      shape.closed = true;
      finish();
      in_shape = false;
      continue;
    }
    if (in_style) {
      if (b == '\'') {
        if (open != nullptr) open->last = i - 1;
        open = nullptr;
        if (++apostrophes == 2) in_style = false;
        continue;
      }
      if (apostrophes == 1) {
        if (open != nullptr) {
          if (b == ';') {
            open->last = i - 1;
            open = nullptr;
          }
          continue;
        }
        if (!shape.width.known && kWidthValue.At(text, i)) {
          shape.width = Range{true, i + 6, i + 5};
          open = &shape.width;
          i += 5;
          continue;
        }
        if (!shape.height.known && kHeightValue.At(text, i)) {
          shape.height = Range{true, i + 7, i + 6};
          open = &shape.height;
          i += 6;
          continue;
        }
      }
    } else if (IsSpaceTabCrLf(text.before(i)) && kStyle.At(text, i)) {
      in_style = true;
      apostrophes = 0;
      i += 5;
      continue;
    }
    if (!shape.has_id && IsSpaceTabCrLf(text.before(i)) && kId.At(text, i)) {
      std::uint64_t p = std::uint64_t{i} + 3;
      while (text.at(p) == '"') ++p;
      if (p < text.size) {
        shape.has_id = true;
        shape.id = static_cast<std::uint32_t>(p);
      }
      i += 2;
    }
  }
  return text.size;
}

// The first position from `from` on where a '<' stands before an 'i' or a
// 'v' in either case; the view's size when there is none.
std::uint32_t FindImageOrShape(ByteView text, std::uint32_t from) {
  std::uint32_t i = from;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i open = _mm_set1_epi8('<');
  const __m128i lower = _mm_set1_epi8(0x20);  // bit 5 folds only letters onto lower case
  const __m128i image = _mm_set1_epi8('i');
  const __m128i shape = _mm_set1_epi8('v');
  const auto hits_at = [&](std::uint32_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at));
    const __m128i next =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at + 1)), lower);
    const __m128i hit =
        _mm_and_si128(_mm_cmpeq_epi8(here, open),
                      _mm_or_si128(_mm_cmpeq_epi8(next, image), _mm_cmpeq_epi8(next, shape)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  // Thirty-two positions a round, then sixteen, while the byte after the
  // last is inside the view.
  while (std::uint64_t{i} + 33 <= text.size) {
    const std::uint32_t mask = hits_at(i) | hits_at(i + 16) << 16;
    if (mask != 0) return i + static_cast<std::uint32_t>(std::countr_zero(mask));
    i += 32;
  }
  if (std::uint64_t{i} + 17 <= text.size) {
    const unsigned mask = hits_at(i);
    if (mask != 0) return i + static_cast<std::uint32_t>(std::countr_zero(mask));
    i += 16;
  }
#endif
  for (; i < text.size && text.size - i >= 2; ++i) {
    const std::uint8_t next = text.data[i + 1] | 0x20;
    if (text.data[i] == '<' && (next == 'i' || next == 'v')) return i;
  }
  return text.size;
}

// Runs both scans in one pass: outside their tags they need only the '<'
// before an 'i' (images) or a 'v' (shapes), and inside one each reads on by
// itself, so the other still gets every '<' of its own in that stretch.
void ScanTags(ByteView text, ImageScan& images, ShapeScan& shapes) {
  std::uint32_t image_from = 0;  // where each scan needs its next '<'
  std::uint32_t shape_from = 0;
  std::uint32_t i = FindImageOrShape(text, 0);
  while (i < text.size) {
    // No '<' lies between i and `quiet`: the search goes on past both.
    std::uint32_t quiet = i + 1;
    if ((text.data[i + 1] | 0x20) == 'i') {
      if (i >= image_from) {
        image_from = images.From(i);
        quiet = images.next_open;
      }
    } else if (i >= shape_from) {
      shape_from = shapes.From(i);
      quiet = shapes.next_open;
    }
    i = FindImageOrShape(text, std::max(quiet, std::min(image_from, shape_from)));
  }
  shapes.Finish();
}

// Gives each image paired with a closed shape that shape's style values.
void PairShapes(ByteView text, Images& images, const Shapes& shapes) {
  std::vector<std::uint32_t> ids;
  for (const ShapeTag& shape : shapes)
    if (shape.has_id) ids.push_back(shape.id);
  const std::vector<std::int64_t> pairs = IdMatcher(text, images).Pair(ids);
  std::size_t k = 0;
  for (const ShapeTag& shape : shapes) {
    if (!shape.has_id) continue;
    const std::int64_t r = pairs[k++];
    if (r < 0 || !shape.closed) continue;
    ImageRecord& image = images[static_cast<std::size_t>(r)];
    image.shaped = true;
    image.style_width = shape.width;
    image.style_height = shape.height;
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
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  // Mostly a plain decimal number ("160"): read by the steps below for base
  // 10 without sign, all inside the text.
  if (i < end && end <= text.size && text.data[i] >= '1' && text.data[i] <= '9') {
    std::int64_t v = 0;
    for (; i < end; ++i) {
      const auto digit = static_cast<std::uint8_t>(text.data[i] - '0');
      if (digit > 9) break;
      v = std::min(v * 10 + digit, kLimit);
    }
    return std::min(v, kLimit - 1);
  }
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

// The value at first..last and the number written in its place.
struct Replacement {
  std::uint32_t first;
  std::uint32_t last;
  char digits[11];  // at most "-2147483647"
  std::uint8_t length;
};

// `number` is written in decimal, a '-' first when it is negative; it lies
// within one of the 32-bit range, as ReadInteger gives it.
Replacement Replace(const Range& value, std::int64_t number) {
  Replacement replacement{value.first, value.last, {}, 0};
  char digits[sizeof replacement.digits];
  std::size_t first = sizeof digits;  // written from the end backwards
  auto magnitude = static_cast<std::uint32_t>(number < 0 ? -number : number);
  do {
    digits[--first] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) digits[--first] = '-';
  replacement.length = static_cast<std::uint8_t>(sizeof digits - first);
  std::memcpy(replacement.digits, digits + first, replacement.length);
  return replacement;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fIMGFrameSizeAdjust(const char* source, const char* target,
                                                            int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    wp::ImageScan image_scan(text);
    wp::ShapeScan shape_scan(text);
    wp::ScanTags(text, image_scan, shape_scan);
    wp::Images& images = image_scan.images;
    wp::PairShapes(text, images, shape_scan.shapes);

    std::vector<wp::Replacement> replacements;
    for (const wp::ImageRecord& image : images) {
      if (!image.shaped) continue;
      if (image.style_width.known && image.width.known)
        replacements.push_back(
            wp::Replace(image.style_width, wp::ReadInteger(text, image.width) + 1));
      if (image.style_height.known && image.height.known)
        replacements.push_back(
            wp::Replace(image.style_height, wp::ReadInteger(text, image.height) + 1));
    }
    // No two replaced values start at one byte; they mostly come in order already.
    const auto by_first = [](const wp::Replacement& a, const wp::Replacement& b) {
      return a.first < b.first;
    };
    if (!std::is_sorted(replacements.begin(), replacements.end(), by_first))
      std::sort(replacements.begin(), replacements.end(), by_first);

    // A number takes at most 11 bytes ("-2147483647"), so 12 per value is room.
    const std::uint64_t capacity = std::uint64_t{doc.n} + 12 * std::uint64_t{replacements.size()};
    if (capacity > std::numeric_limits<std::uint32_t>::max()) return 0;
    // Mostly a number is no longer than the value it replaces ("150pt"
    // becomes "201"): while the output stays behind the input, the document
    // is rewritten in its own buffer.
    std::int64_t growth = 0;
    bool in_place = true;
    std::uint32_t copied = 0;  // bytes before this index are written
    for (const wp::Replacement& r : replacements) {
      if (r.first < copied) continue;  // cannot happen: values never overlap
      growth += std::int64_t{r.length} - (std::int64_t{r.last} + 1 - r.first);
      in_place = in_place && growth <= 0;
      copied = r.last + 1;
    }
    wp::Buffer room(in_place ? 0 : capacity);
    if (!in_place && !room) return 0;
    std::uint8_t* out = in_place ? doc.data() : room.data();
    std::uint32_t length = 0;
    copied = 0;
    for (const wp::Replacement& r : replacements) {
      if (r.first < copied) continue;
      wp::CopyBytes(r.first - copied, out + length, doc.data() + copied);
      length += r.first - copied;
      std::memcpy(out + length, r.digits, r.length);
      length += r.length;
      copied = r.last + 1;
    }
    wp::CopyBytes(doc.n - copied, out + length, doc.data() + copied);
    length += doc.n - copied;
    return wp::WriteTarget(target, out, length - 2) ? 1 : 0;
  });
}

// The page splitter's first two scans: the survey (head, tail, header and
// footer divisions, page-break declarations) and the tag scan (one record per
// start tag of the body, one per vector shape element, and the page breaks),
// made one after the other or in one walk.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "pages/page_split.h"

namespace wp::pages {
namespace {

// [first, last) of a document.
struct Span {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// A comment ends at a '>' with "--" before it.
bool EndsComment(ByteView text, std::uint32_t gt) {
  return gt >= 2 && text.at(gt - 1) == '-' && text.at(gt - 2) == '-';
}

// The vector shape a tag name at `name` (after the '<' or "</") names:
// v:shapetype, v:shape, or neither (kOrdinary), in any case, the name ended
// by a space, '>', TAB, CR or LF.
TagKind ShapeKindAt(ByteView text, std::uint32_t name) {
  if (!MatchNoCaseAt(text, name, "v:shape")) return TagKind::kOrdinary;
  const auto ends_at = [&](std::uint64_t at) {
    const std::uint8_t b = text.at(at);
    return b == ' ' || b == '>' || b == '\t' || b == '\r' || b == '\n';
  };
  if (ends_at(std::uint64_t{name} + 7)) return TagKind::kShape;
  if (MatchNoCaseAt(text, name + 7, "type") && ends_at(std::uint64_t{name} + 11))
    return TagKind::kShapeType;
  return TagKind::kOrdinary;
}
// A v:shapetype or v:shape start tag at `lt`.
bool IsShapeStartTag(ByteView text, std::uint32_t lt) {
  return ShapeKindAt(text, lt + 1) != TagKind::kOrdinary;
}
// A start or end tag of a vector shape: the tags recorded inside comments too,
// since Word writes its vector markup in conditional comments.
bool IsVectorTag(ByteView text, std::uint32_t lt) {
  // Most tags are told apart by the byte after the '<' (or "</").
  const std::uint8_t first = Fold(text.at(std::uint64_t{lt} + 1));
  if (first == 'v') return IsShapeStartTag(text, lt);
  return first == '/' && Fold(text.at(std::uint64_t{lt} + 2)) == 'v' &&
         ShapeKindAt(text, lt + 2) != TagKind::kOrdinary;
}

// The value of the attribute whose '=' stands at `eq`, inside the tag that
// ends at `tag_end`: a quoted value without its quotes (up to the closing
// quote), an unquoted one up to white space.
Span AttributeValue(ByteView text, std::uint32_t eq, std::uint32_t tag_end) {
  const std::uint32_t v = eq + 1;
  const std::uint8_t quote = text.at(v);
  std::uint32_t e = v;
  if (quote == '\'' || quote == '"') {
    e = v + 1 < tag_end ? FindByte(text, v + 1, tag_end, quote) : v + 1;
    return {v + 1 < tag_end ? v + 1 : tag_end, e};
  }
  while (e < tag_end && !IsSpaceTabCrLf(text.at(e))) ++e;
  return {v < tag_end ? v : tag_end, e};
}

// Calls `on(value)` for every style attribute of the tag bytes [from, tag_end).
// A name matches only before an '=' inside the tag ("style" holds no '>'), so
// the scan goes from one '=' to the next and looks back at the name.
template <class On>
void ForEachStyleValue(ByteView text, std::uint32_t from, std::uint32_t tag_end, On&& on) {
  constexpr std::uint32_t kName = 5;  // "style"
  for (std::uint32_t j = from; j + kName < tag_end;) {
    const std::uint32_t eq = FindByte(text, j + kName, tag_end, '=');
    if (eq >= tag_end) return;
    const std::uint32_t name = eq - kName;
    if (!MatchAttributeAt(text, name, "style")) {
      j = name + 1;
      continue;
    }
    const Span value = AttributeValue(text, eq, tag_end);
    on(value);
    j = value.last + 1;  // on past the value (and its closing quote)
  }
}

// Calls `on(always)` for every page-break-before declaration of a style value;
// `always` tells whether "always" stands before the next ';' or apostrophe.
// The value ends at a quote, white space or the tag's '>', none of which the
// property name holds, so its ':' lies inside the value: the scan goes from
// one ':' to the next.
template <class On>
void ForEachPageBreak(ByteView text, Span value, On&& on) {
  constexpr std::uint32_t kProperty = 17;  // "page-break-before"
  for (std::uint32_t k = value.first; k + kProperty < value.last;) {
    const std::uint32_t colon = FindByte(text, k + kProperty, value.last, ':');
    if (colon >= value.last) return;
    const std::uint32_t name = colon - kProperty;
    if (!MatchPropertyAt(text, name, "page-break-before")) {
      k = name + 1;
      continue;
    }
    std::uint32_t v = name + kProperty + 1;
    bool always = false;
    for (; v < value.last; ++v) {
      const std::uint8_t b = text.at(v);
      if (b == ';' || b == '\'') break;
      if (MatchNoCaseAt(text, v, "always")) {
        always = true;
        break;
      }
    }
    on(always);
    k = v + 1;  // the next declaration starts after this one
  }
}

// The tag name from `first` up to TAB, LF, CR, space, '/' or the tag's '>'
// (which lies inside the text).
constexpr ByteTable kNameEnds("\t\n\r /");
std::uint32_t NameEnd(ByteView text, std::uint32_t first, std::uint32_t tag_end) {
  std::uint32_t k = first;
  while (k < tag_end && !kNameEnds.Has(text.data[k])) ++k;
  return k;
}

// The lengths and first letters of the void names, which most names fail.
constexpr std::uint32_t kVoidLengths = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 7 | 1u << 8;
constexpr ByteTable kVoidInitials("abcfhilmpABCFHILMP");

// A void name of `length` bytes at `first`, whose first byte is one a void
// name can start with.
bool MatchVoidName(ByteView text, std::uint32_t first, std::uint32_t length) {
  // Told apart by length and first letter before a whole name is matched.
  const std::uint8_t f = Fold(text.data[first]);
  auto is = [&](const char* name) {
    return f == static_cast<std::uint8_t>(name[0]) && MatchNoCaseAt(text, first, name);
  };
  switch (length) {
    case 2: return is("br") || is("hr");
    case 3: return is("col") || is("img");
    case 4: return is("area") || is("base") || is("link") || is("meta");
    case 5: return is("frame") || is("input") || is("param");
    case 7: return is("isindex");
    case 8: return is("basefont");
    default: return false;
  }
}

// The name lies inside its tag, so inside the text.
inline bool IsVoidName(ByteView text, std::uint32_t first, std::uint32_t length) {
  return length <= 8 && (kVoidLengths >> length & 1) != 0 && kVoidInitials.Has(text.data[first]) &&
         MatchVoidName(text, first, length);
}

// Where the property name "page-break-before" (any case) begins, found on
// demand from the "-b" pairs, which are few. A tag that holds none has no
// declaration, so its styles need not be read for one. Asked with positions
// that never go back, the searches together read the document once.
class PropertyNames {
 public:
  explicit PropertyNames(ByteView text) : text_(text), next_(text.size) {}

  // The first position from `from` on where the name begins; the text's size when none.
  std::uint32_t From(std::uint32_t from) {
    if (searched_ && from >= searched_from_ && from <= next_) return next_;
    searched_ = true;
    searched_from_ = from;
    next_ = text_.size;
    // A name that begins at `from` or later has its "-b" four bytes on.
    if (std::uint64_t{from} + 4 >= text_.size) return next_;
    for (std::uint32_t p = FindBeforeLetter(text_, from + 4, '-', 'b'); p < text_.size;
         p = FindBeforeLetter(text_, p + 1, '-', 'b')) {
      if (MatchNoCaseAt(text_, p - 4, "page-break-before")) {
        next_ = p - 4;
        break;
      }
    }
    return next_;
  }

 private:
  ByteView text_;
  bool searched_ = false;
  std::uint32_t searched_from_ = 0;
  std::uint32_t next_;
};

/*** The survey ***/

// The header division ends the head and the footer division starts the tail,
// so that both are written into every file.
class Surveyor {
 public:
  explicit Surveyor(ByteView text) : text_(text) {}

  Survey Run() {
    for (std::uint32_t i = FindByte(text_, 0, '<'); i < text_.size; i = FindByte(text_, i, '<')) {
      if (text_.at(i + 1) == '!' && MatchExactAt(text_, i, "<!--")) {
        i = Comment(i);
        continue;
      }
      const std::uint32_t gt = FindByte(text_, i + 1, '>');
      if (gt >= text_.size) break;
      Tag(i, gt);
      i = gt + 1;
    }
    survey_.tags = static_cast<std::uint32_t>(CountByte(text_, '<'));
    return Finish();
  }

  // The survey of the tags met so far, but for the counts of tags.
  Survey Finish() {
    survey_.head_limit = HeadLimit();
    survey_.tail_start = body_end_ ? TailStart() : 0;
    return survey_;
  }

  // The head limit the tags met so far give. It only grows, and only at the
  // end of a tag.
  std::uint32_t HeadLimit() const {
    std::uint32_t limit = body_ ? body_gt_ + 1 : 0;
    if (header_closed_ && header_end_ + 1 > limit) limit = header_end_ + 1;
    return limit;
  }
  // Where the tail starts once the first body end tag or footer division is
  // met (the tail starts at the earlier of the two when there is a body end
  // tag at all); UINT32_MAX before.
  std::uint32_t TailStart() const {
    if (footer_ && (!body_end_ || footer_lt_ < body_end_lt_)) return footer_lt_;
    return body_end_ ? body_end_lt_ : UINT32_MAX;
  }

  // The walk over the tags outside comments calls it for every one. True
  // when the head limit or the tail start may have moved.
  bool Tag(std::uint32_t lt, std::uint32_t gt) {
    // Every name looked for is told apart by the byte after the '<' (the
    // tag's bytes up to its '>' lie inside the text).
    const std::uint8_t first = Fold(text_.data[lt + 1]);
    bool division = false;
    bool moved = false;
    if (first == 'v') {
      if (IsShapeStartTag(text_, lt)) ++survey_.vector_tags;
    } else if (first == 'b') {
      if (!body_ && MatchTagNameAt(text_, lt, "<body")) {
        body_ = true;
        body_gt_ = gt;
        moved = true;
      }
    } else if (first == 'd') {
      division = MatchTagNameAt(text_, lt, "<div");
      if (division) ++depth_;
    } else if (first == '/') {
      const std::uint8_t second = Fold(text_.data[lt + 2]);
      if (second == 'b' && MatchTagNameAt(text_, lt, "</body")) {
        if (!body_end_) {
          body_end_ = true;
          body_end_lt_ = lt;
          moved = true;
        }
      } else if (second == 'd' && MatchTagNameAt(text_, lt, "</div")) {
        if (header_ && !header_closed_ && depth_ == header_depth_) {
          header_closed_ = true;
          header_end_ = gt;
          moved = true;
        }
        --depth_;
      }
    }
    // Once one declaration is known, only the divisions' styles are read on;
    // before, only those of the tags that hold the property name.
    if (!division && (survey_.declarations > 0 || names_.From(lt + 1) >= gt)) return moved;
    const bool footer = footer_;
    ForEachStyleValue(text_, lt + 1, gt, [&](Span value) {
      ForEachPageBreak(text_, value, [&](bool) { ++survey_.declarations; });
      if (division) Division(lt, value);
    });
    return moved || footer != footer_;
  }

 private:
  // Counts the vector tags of a comment; returns the index after its end.
  std::uint32_t Comment(std::uint32_t lt) {
    for (std::uint32_t p = tag_bytes_.Next(text_.data, lt + 4, text_.size); p < text_.size;
         p = tag_bytes_.Next(text_.data, p + 1, text_.size)) {
      const std::uint8_t b = text_.data[p];
      if (b == '<' && Fold(text_.at(std::uint64_t{p} + 1)) == 'v' && IsShapeStartTag(text_, p))
        ++survey_.vector_tags;
      if (b == '>' && EndsComment(text_, p)) return p + 1;
    }
    return text_.size;
  }

  // "mso-element" followed by "header" or "footer" in a division's style.
  void Division(std::uint32_t lt, Span value) {
    bool element = false;
    for (std::uint32_t k = value.first; k < value.last; ++k) {
      if (!element) {
        element = MatchPropertyAt(text_, k, "mso-element");
        continue;
      }
      if (!header_ && MatchNoCaseAt(text_, k, "header")) {
        header_ = true;
        header_depth_ = depth_;
      }
      if (!footer_ && MatchNoCaseAt(text_, k, "footer")) {
        footer_ = true;
        footer_lt_ = lt;
      }
    }
  }

  ByteView text_;
  const ByteSet<2> tag_bytes_{'<', '>'};  // what a comment's scan stops at
  PropertyNames names_{text_};
  Survey survey_;
  bool body_ = false;
  std::uint32_t body_gt_ = 0;
  bool body_end_ = false;
  std::uint32_t body_end_lt_ = 0;
  std::int64_t depth_ = 0;
  bool header_ = false;
  bool header_closed_ = false;
  std::int64_t header_depth_ = 0;
  std::uint32_t header_end_ = 0;
  bool footer_ = false;
  std::uint32_t footer_lt_ = 0;
};

/*** The tag scan ***/

// The open records of each tag name (its exact bytes), latest last: the
// names in an open-addressing table at most half full, each with a stack.
// A name is told apart by its length and its first eight bytes, read as one
// word, and only a longer one by its other bytes.
class OpenRecords {
 public:
  explicit OpenRecords(ByteView text) : end_(text.data + text.size), slots_(16, kEmpty) {}

  // The stack of the name; a new name gets an empty one.
  std::vector<std::uint32_t>& Of(std::string_view name) {
    const std::uint64_t prefix = Prefix(name);
    std::size_t slot = Slot(name, prefix);
    if (slots_[slot] == kEmpty) {
      if (2 * (names_.size() + 1) > slots_.size()) {
        Grow();
        slot = Slot(name, prefix);
      }
      slots_[slot] = static_cast<std::uint32_t>(names_.size());
      names_.push_back({name, prefix});
      stacks_.emplace_back();
    }
    return stacks_[slots_[slot]];
  }
  // The stack of the name, or null when the name has none.
  std::vector<std::uint32_t>* Find(std::string_view name) {
    const std::uint32_t k = slots_[Slot(name, Prefix(name))];
    return k == kEmpty ? nullptr : &stacks_[k];
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  struct Entry {
    std::string_view name;
    std::uint64_t prefix = 0;
  };

  // The name's first eight bytes (all of a shorter one, the rest zero) as a
  // word. The name lies inside the text; the word is read whole where eight
  // bytes from its start do too.
  std::uint64_t Prefix(std::string_view name) const {
    const auto* first = reinterpret_cast<const std::uint8_t*>(name.data());
    const std::size_t count = std::min<std::size_t>(name.size(), 8);
    std::uint64_t word = 0;
    if (end_ - first >= 8) {
      std::memcpy(&word, first, 8);
    } else {
      std::uint8_t bytes[8] = {};
      std::memcpy(bytes, first, count);
      std::memcpy(&word, bytes, 8);
    }
    if (count == 8) return word;
    // Only the name's own bytes, where they lie in the word.
    if constexpr (std::endian::native == std::endian::little) {
      word &= (std::uint64_t{1} << (8 * count)) - 1;
    } else {
      word = count == 0 ? 0 : word >> (8 * (8 - count));
    }
    return word;
  }
  static std::size_t Hash(std::uint64_t prefix, std::size_t length) {
    return static_cast<std::size_t>(((prefix ^ length) * 0x9E3779B97F4A7C15u) >> 40);
  }
  static bool Same(const Entry& entry, std::string_view name, std::uint64_t prefix) {
    return entry.prefix == prefix && entry.name.size() == name.size() &&
           (name.size() <= 8 ||
            std::memcmp(entry.name.data() + 8, name.data() + 8, name.size() - 8) == 0);
  }
  // The slot that holds the name, or the empty one where it would go.
  std::size_t Slot(std::string_view name, std::uint64_t prefix) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Hash(prefix, name.size()) & mask;; s = (s + 1) & mask) {
      const std::uint32_t k = slots_[s];
      if (k == kEmpty || Same(names_[k], name, prefix)) return s;
    }
  }
  void Grow() {
    slots_.assign(2 * slots_.size(), kEmpty);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t k = 0; k < names_.size(); ++k) {
      std::size_t s = Hash(names_[k].prefix, names_[k].name.size()) & mask;
      while (slots_[s] != kEmpty) s = (s + 1) & mask;
      slots_[s] = k;
    }
  }

  const std::uint8_t* end_;
  std::vector<Entry> names_;
  std::vector<std::vector<std::uint32_t>> stacks_;
  std::vector<std::uint32_t> slots_;  // an index into names_, or kEmpty
};

class TagRecorder {
 public:
  // The records of the tags from the survey's head limit on, those of the
  // body and the vector tags after it.
  TagRecorder(ByteView text, const Survey& survey, PageTags& out)
      : text_(text), head_limit_(survey.head_limit), tail_start_(survey.tail_start), out_(out) {
    out_.tags.reserve(survey.tags + survey.vector_tags + 1);
    out_.shapes.reserve(survey.vector_tags);
    start_ids_.reserve(survey.vector_tags);
    out_.closing.reserve(survey.tags);
  }

  // Makes the records; with a surveyor, surveys the document in the same
  // walk and takes the head limit and the tail start as the survey finds
  // them (see ScanDocument). False when a record's limit is passed.
  bool Run(Surveyor* surveyor) {
    for (std::uint32_t i = FindByte(text_, 0, '<'); i < text_.size; i = FindByte(text_, i, '<')) {
      const bool bang = text_.at(i + 1) == '!';
      if (bang && MatchExactAt(text_, i, "<!--")) {
        i = Comment(i);
        if (failed_ && surveyor == nullptr) return false;
        continue;
      }
      const std::uint32_t gt = FindByte(text_, i + 1, '>');
      if (gt >= text_.size) break;
      if (surveyor != nullptr) Follow(*surveyor, i, gt);
      // "<![if ...]>" and "<![endif]>" markers are not elements.
      if (!failed_ && (!bang || !MatchExactAt(text_, i, "<!["))) {
        const bool body = i >= head_limit_ && i < tail_start_;
        if (body || (i >= head_limit_ && IsVectorTag(text_, i))) Tag(i, gt, false);
        if (failed_ && surveyor == nullptr) return false;
      }
      i = gt + 1;
    }
    if (failed_ || out_.tags.size() >= static_cast<std::size_t>(INT32_MAX)) return false;
    return true;
  }

  // The tail start the records were made with.
  std::uint32_t tail_start() const { return tail_start_; }

 private:
  // Surveys the tag; when the head limit grows, the records made so far lie
  // before it and are dropped.
  void Follow(Surveyor& surveyor, std::uint32_t lt, std::uint32_t gt) {
    if (!surveyor.Tag(lt, gt)) return;
    const std::uint32_t head_limit = surveyor.HeadLimit();
    if (head_limit > head_limit_) {
      head_limit_ = head_limit;
      Reset();
    }
    tail_start_ = surveyor.TailStart();
  }

  void Reset() {
    out_.tags.clear();
    records_ = 0;
    out_.shapes.clear();
    out_.shape_types.clear();
    out_.nested_shape_types.clear();
    out_.closing.clear();
    out_.tables.clear();
    out_.breaks = 0;
    open_ = OpenRecords(text_);
    start_ids_.clear();
    failed_ = false;
  }

  // Inside a comment only vector shape tags are recorded. Returns the index
  // after the comment's end.
  std::uint32_t Comment(std::uint32_t lt) {
    for (std::uint32_t p = tag_bytes_.Next(text_.data, lt + 4, text_.size); p < text_.size;
         p = tag_bytes_.Next(text_.data, p + 1, text_.size)) {
      const std::uint8_t b = text_.data[p];
      if (b == '>' && EndsComment(text_, p)) return p + 1;
      if (b != '<' || failed_ || p < head_limit_ || !IsVectorTag(text_, p)) continue;
      const std::uint32_t gt = FindByte(text_, p + 1, '>');
      if (gt >= text_.size) return text_.size;
      Tag(p, gt, true);
      if (EndsComment(text_, gt)) return gt + 1;
      p = gt;
    }
    return text_.size;
  }

  void Tag(std::uint32_t lt, std::uint32_t gt, bool in_comment) {
    // The tag's bytes up to its '>' lie inside the text.
    if (text_.data[lt + 1] == '/') {
      EndTag(lt, gt);
    } else {
      StartTag(lt, gt, in_comment);
    }
  }

  std::string_view Name(std::uint32_t first, std::uint32_t length) const {
    return {reinterpret_cast<const char*>(text_.data) + first, length};
  }

  void StartTag(std::uint32_t lt, std::uint32_t gt, bool in_comment) {
    const std::uint32_t name_first = lt + 1;
    const std::uint32_t name_end = NameEnd(text_, name_first, gt);
    const std::uint32_t length = name_end - name_first;
    if (length > kMaxNameLength) {
      failed_ = true;
      return;
    }
    const std::uint32_t index = records_;
    const std::uint8_t first = Fold(text_.data[name_first]);
    const TagKind shape = first == 'v' ? ShapeKindAt(text_, name_first) : TagKind::kOrdinary;
    // A shape element written as one tag ends at its '>'.
    const bool self_closed = shape != TagKind::kOrdinary && text_.data[gt - 1] == '/';
    if (shape != TagKind::kOrdinary) {
      ShapeRecord id{0, index, 0};
      if (!ReadIdentifier(shape == TagKind::kShapeType, name_end, gt, id)) return;
      start_ids_.push_back(id);
    }
    PageTag& tag = out_.tags.emplace_back();
    ++records_;
    tag.start_first = lt;
    tag.start_last = gt;
    tag.inner_last = index;
    tag.page = static_cast<std::uint16_t>(out_.breaks);
    tag.shape = shape;
    tag.empty = self_closed || text_.data[name_end] == '/' || IsVoidName(text_, name_first, length);
    tag.table_start = first == 't' && length == 5 && MatchTagNameAt(text_, lt, "<table");
    tag.col = length == 3 && MatchNoCaseAt(text_, name_first, "col");
    if (tag.table_start) out_.tables.push_back(index);
    if (!tag.empty) open_.Of(Name(name_first, length)).push_back(index);
    if (!in_comment && names_.From(name_end) < gt) {
      ForEachStyleValue(text_, name_end, gt, [&](Span value) {
        ForEachPageBreak(text_, value, [&](bool always) {
          if (always && ++out_.breaks > kMaxBreaks) failed_ = true;
        });
      });
      if (failed_) return;
    }
    if (self_closed) AddElement(index, false);
  }

  void EndTag(std::uint32_t lt, std::uint32_t gt) {
    const std::uint32_t name_first = lt + 2;
    const std::uint32_t length = NameEnd(text_, name_first, gt) - name_first;
    if (length > kMaxNameLength) return;  // no record has such a name
    std::vector<std::uint32_t>* open = open_.Find(Name(name_first, length));
    if (open == nullptr || open->empty()) return;
    const std::uint32_t index = open->back();
    open->pop_back();
    PageTag& tag = out_.tags[index];
    tag.end_first = lt;
    tag.end_last = gt;
    tag.closed = true;
    out_.closing.push_back(index);
    tag.inner_last = records_ - 1;
    if (tag.shape != TagKind::kOrdinary) AddElement(index, true);
  }

  // The id of a shape type, or the type of a shape after its '#'.
  bool ReadIdentifier(bool type, std::uint32_t from, std::uint32_t gt, ShapeRecord& id) {
    const char* attribute = type ? "id" : "type";
    const std::uint32_t name_length = type ? 2 : 4;
    const auto initial = static_cast<std::uint8_t>(attribute[0]);
    for (std::uint32_t j = from; j < gt; ++j) {
      // The name's first letter, in either case, before the whole match.
      if (Fold(text_.data[j]) != initial || !MatchAttributeAt(text_, j, attribute)) continue;
      Span value = AttributeValue(text_, j + name_length, gt);
      if (!type) {
        for (std::uint32_t h = value.first; h < value.last; ++h) {
          if (text_.at(h) == '#') {
            value.first = h + 1;
            break;
          }
        }
      }
      const std::uint32_t length = value.last - value.first;
      if (length > kMaxIdentifierLength) {
        failed_ = true;
        return false;
      }
      id.id_first = value.first;
      id.id_length = static_cast<std::uint8_t>(length);
      return true;
    }
    return true;
  }

  // The record of a whole shape or shape-type element, made when it ends.
  void AddElement(std::uint32_t start, bool has_end) {
    PageTag& tag = out_.tags[start];
    tag.has_element = true;
    PageTag element;
    element.kind = tag.shape;
    element.start_first = tag.start_first;
    element.start_last = tag.start_last;
    element.end_first = has_end ? tag.end_first : 0;
    element.end_last = has_end ? tag.end_last : 0;
    element.closed = has_end;
    element.empty = !has_end;
    element.page = static_cast<std::uint16_t>(out_.breaks);
    const std::uint32_t index = records_;
    element.inner_last = index;
    // The start tags' identifiers were read in record order.
    ShapeRecord id = *std::lower_bound(
        start_ids_.begin(), start_ids_.end(), start,
        [](const ShapeRecord& shape, std::uint32_t record) { return shape.tag < record; });
    id.tag = index;
    if (element.kind == TagKind::kShapeType) {
      out_.shape_types.push_back(id);
      // A shape type inside another one is painted over by the outer one.
      const std::vector<std::uint32_t>* open =
          open_.Find(Name(tag.start_first + 1, NameEnd(text_, tag.start_first + 1, tag.start_last) -
                                                   tag.start_first - 1));
      if (open != nullptr && !open->empty()) {
        out_.nested_shape_types.emplace_back(index, open->back());
      }
    } else {
      out_.shapes.push_back(id);
    }
    out_.tags.push_back(element);
    ++records_;
  }

  ByteView text_;
  const ByteSet<2> tag_bytes_{'<', '>'};  // what a comment's scan stops at
  PropertyNames names_{text_};
  std::uint32_t head_limit_;
  std::uint32_t tail_start_;
  PageTags& out_;
  // The open records of each name, latest last.
  OpenRecords open_{text_};
  // The identifiers of the shape and shape-type start tags, by record.
  std::vector<ShapeRecord> start_ids_;
  std::uint32_t records_ = 0;  // out_.tags.size(), kept at hand
  bool failed_ = false;
};

}  // namespace

Survey SurveyDocument(ByteView text) {
  // Without the property name anywhere there is no declaration to find, and
  // the document is not split: its "-b" pairs are few, its tags many.
  if (PropertyNames(text).From(0) >= text.size) return Survey{};
  return Surveyor(text).Run();
}

bool RecordPageTags(ByteView text, const Survey& survey, PageTags& out) {
  return TagRecorder(text, survey, out).Run(nullptr);
}

bool ScanDocument(ByteView text, Survey& survey, PageTags& out) {
  survey = Survey{};
  if (PropertyNames(text).From(0) >= text.size) return true;
  // The records are made room for by the count of '<' (one per start tag;
  // the few vector shape elements find room as they come).
  survey.tags = static_cast<std::uint32_t>(CountByte(text, '<'));
  // The head limit only grows, at the end of a tag, and the recorder drops
  // what it made before each time. The tail starts at the first body end tag
  // or footer division where there is a body end tag at all; a document
  // without one has no tail, and its records are made again.
  Surveyor surveyor(text);
  Survey start = survey;
  start.tail_start = UINT32_MAX;
  TagRecorder recorder(text, start, out);
  const bool recorded = recorder.Run(&surveyor);
  const Survey found = surveyor.Finish();
  survey.declarations = found.declarations;
  survey.head_limit = found.head_limit;
  survey.tail_start = found.tail_start;
  if (survey.declarations == 0) return true;
  if (recorder.tail_start() == survey.tail_start) return recorded;
  out = PageTags{};
  return RecordPageTags(text, survey, out);
}

}  // namespace wp::pages

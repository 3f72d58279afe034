// The page splitter's records, shared by its scans (page_tags.cpp), its page
// layout (page_layout.cpp) and its writer (page_split.cpp).
//
// A document is split in four steps: a survey finds the head, the tail and
// whether there is any page-break declaration; the tag scan makes one record
// per start tag of the body (and one per vector shape element), in the same
// walk over the document as the survey where it can; the layout
// decides, from the records, the pages, their byte ranges, the pages each
// element lies on and the owner of every tag byte; the writer then builds one
// file per group of pages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/buffer.h"

namespace wp::pages {

// Limits of the records. A document beyond one of them is not split: the pass
// returns 0 before any file is written.
inline constexpr std::uint32_t kMaxNameLength = 28;        // bytes of a tag name
inline constexpr std::uint32_t kMaxIdentifierLength = 30;  // bytes of a shape identifier
inline constexpr std::uint32_t kMaxPageSet = 980;          // pages that one element lies on
inline constexpr std::uint32_t kMaxBreaks = 32767;         // page breaks of a document

// Owner of the tags that go into every file. No record index gives it.
inline constexpr std::int32_t kEveryFile = INT32_MIN;

enum class TagKind : std::uint8_t {
  kOrdinary,   // a start tag (with its end tag once matched)
  kShapeType,  // a whole v:shapetype element
  kShape,      // a whole v:shape element
};

// Where the elements that carry a page break (the separators) go.
enum class BreakMode {
  kNextPage,      // 0: with the page after the break; left out of the file that starts there
  kPreviousPage,  // 1: with the page before; left out of the file that ends there
  kKeep,          // any other value: with the page before, and written
};

struct PageTag {
  std::uint32_t start_first = 0;  // '<' of the start tag
  std::uint32_t start_last = 0;   // its '>'
  std::uint32_t end_first = 0;    // '<' of the end tag, when closed
  std::uint32_t end_last = 0;     // its '>'
  // The last record made while the element was open: the records after this
  // one up to it lie inside the element. Itself when none does.
  std::uint32_t inner_last = 0;
  std::uint16_t page = 0;  // page breaks met before the tag's name was read
  TagKind kind : 2 = TagKind::kOrdinary;
  TagKind shape : 2 = TagKind::kOrdinary;  // a start tag of this shape kind (ordinary: none)
  bool closed : 1 = false;                 // its end tag has been matched
  bool empty : 1 = false;                  // no end tag is expected
  bool separator : 1 = false;              // carries a page break, or lies around one that does
  bool table_start : 1 = false;
  bool col : 1 = false;
  bool every_page : 1 = false;
  bool several_pages : 1 = false;  // its page set holds more than one page
  bool has_element : 1 = false;    // a shape start tag whose element record was made
  bool covered : 1 = false;        // a shape type inside another one that was recorded

  std::uint32_t ElementEnd() const { return closed ? end_last : start_last; }
};

// The identifier of a shape element (the shape type it uses) or of a shape
// type, and its record.
struct ShapeRecord {
  std::uint32_t id_first = 0;
  std::uint32_t tag = 0;
  std::uint8_t id_length = 0;
};

struct Survey {
  // Page-break-before declarations in style attributes: 0 when there is none,
  // otherwise at least 1 (after the first only divisions' styles are read).
  std::uint32_t declarations = 0;
  std::uint32_t tags = 0;  // '<' bytes
  // v:shapetype and v:shape start tags, comments included (0 when the
  // survey is made in the tag scan's walk).
  std::uint32_t vector_tags = 0;
  std::uint32_t head_limit = 0;  // bytes before it are the head, written into every file
  std::uint32_t tail_start = 0;  // bytes from it on are the tail; 0 when there is no body end
};

struct PageTags {
  std::vector<PageTag> tags;
  std::vector<ShapeRecord> shapes;       // one per v:shape element, in record order
  std::vector<ShapeRecord> shape_types;  // one per v:shapetype element, in record order
  // (shape type record, start-tag record of the shape type around it)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> nested_shape_types;
  // The records whose end tags the scan matched, in the order it met them.
  std::vector<std::uint32_t> closing;
  std::vector<std::uint32_t> tables;  // the table start records, in record order
  std::uint32_t breaks = 0;
};

// Compressed lists: the items of list k are items[start[k]] .. items[start[k + 1] - 1].
struct Lists {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> items;

  std::uint32_t begin(std::size_t k) const { return start[k]; }
  std::uint32_t end(std::size_t k) const { return start[k + 1]; }
};

// The lists made from (list, item) pairs, each list's items in ascending
// order. `each(visit)` calls visit(list, item) for every pair, the same way
// both times it is called: once to count, once to put the items in place, in
// the order they come (the makers mostly give each list's items ascending
// already); a list that is not comes out sorted all the same.
template <class Each>
Lists ListsOf(std::size_t lists, Each&& each) {
  Lists out;
  out.start.assign(lists + 1, 0);
  each([&](std::uint32_t list, std::uint32_t) { ++out.start[list + 1]; });
  for (std::size_t k = 0; k < lists; ++k) out.start[k + 1] += out.start[k];
  out.items.resize(out.start[lists]);
  // start[k] runs on to the end of list k while it fills, then moves back.
  each([&](std::uint32_t list, std::uint32_t item) { out.items[out.start[list]++] = item; });
  for (std::size_t k = lists; k > 0; --k) out.start[k] = out.start[k - 1];
  out.start[0] = 0;
  for (std::size_t k = 0; k < lists; ++k) {
    const auto first = out.items.begin() + out.start[k];
    const auto last = out.items.begin() + out.start[k + 1];
    if (!std::is_sorted(first, last)) std::sort(first, last);
  }
  return out;
}

inline Lists MakeLists(std::size_t lists,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
  return ListsOf(lists, [&](auto&& visit) {
    for (const auto& [list, item] : pairs) visit(list, item);
  });
}

struct PageSpan {
  std::uint32_t first_tag = 0;  // the records of the page (count 0: none)
  std::uint32_t tag_count = 0;
  std::uint32_t first = 0;  // bytes of the page, when it has a range
  std::uint32_t last = 0;
  bool has_range = false;
};

// A run of tag bytes that share one owner: a page (1 and up), a record
// (-1 - its index) or every file (kEveryFile).
struct OwnedRun {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::int32_t owner = 0;
};

struct PageLayout {
  std::vector<PageSpan> pages;  // one per page
  // recorded[q]: how many pages before page q carry a record (pages + 1 entries).
  std::vector<std::uint32_t> recorded;
  // Shape types: shape_groups lists, per page, the identifier groups with a
  // shape on that page; group_types lists, per group, its shape-type records
  // that lie on several pages.
  Lists shape_groups;
  Lists group_types;
  // The owned bytes of the document that a file can write, in order (a
  // page's own bytes inside its range are left out); adjacent runs differ in
  // owner.
  std::vector<OwnedRun> runs;
};

// The survey scan over the whole document.
Survey SurveyDocument(ByteView text);

// The tag scan. False when the document exceeds a limit of the records.
[[nodiscard]] bool RecordPageTags(ByteView text, const Survey& survey, PageTags& out);

// The survey and the tag scan in one walk where it can be: the same survey
// (but for the counts of tags, which only make room) and the same records.
// False when the tag scan would be.
[[nodiscard]] bool ScanDocument(ByteView text, Survey& survey, PageTags& out);

// The page scan: separators, page ranges, page sets and byte owners. False
// when an element lies on more pages than a page set holds.
[[nodiscard]] bool LayOutPages(ByteView text, PageTags& tags, BreakMode mode, PageLayout& out);

// The last page an element's set can reach, for a record that is not a shape type.
inline std::uint32_t LastPageOf(const std::vector<PageTag>& tags, std::uint32_t t) {
  const PageTag& tag = tags[t];
  return tag.inner_last > t ? tags[tag.inner_last].page : tag.page;
}

}  // namespace wp::pages

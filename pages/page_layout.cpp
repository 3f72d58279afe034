// The page splitter's page scan over the records: which records are
// separators, the byte range of every page, the pages each element lies on,
// and the owner of every tag byte.
//
// Record pages never decrease in record order (the page count only grows
// during the tag scan, and moving separators to the next page keeps the
// order), so the records of a page are one run of the table, and the records
// inside an element, which follow it, carry every page that has a record
// between their first and last page. That lets a page set be kept as its
// element's own page and its inner range of records, with the same meaning
// as a list of pages, in constant room.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "pages/page_split.h"

namespace wp::pages {
namespace {

// The element of `tag` contains the byte at `position`: it starts before it
// and its end tag comes after it.
bool Contains(const PageTag& tag, std::uint32_t position) {
  return tag.closed && tag.start_first < position && tag.end_first > position;
}

// The last record of every page but the last carries the break that ends it
// (the page count grows only at a break, after the record took its page). It
// is a separator, and so are the records just before it whose elements
// contain it, walking back until one does not. The first record of the table
// (the outermost element of the body) is never walked over.
//
// Walks run from the last page to the first, and a record that a later walk
// covered contains every earlier break too (it starts before it and ends
// after a later one), so a walk jumps over a covered stretch at once. The
// covered stretches are kept highest first: a walk meets them in that order,
// and those above its break it never meets again.
void FindSeparators(std::vector<PageTag>& tags, std::uint32_t last_page) {
  const std::size_t count = tags.size();
  if (count == 0) return;
  struct Stretch {
    std::size_t low;
    std::size_t high;
  };
  std::vector<Stretch> covered;  // disjoint, the highest last; never record 0
  for (std::size_t e = count; e-- > 0;) {
    // The table's last record ends a page when the document ends with a break.
    const std::uint32_t next = e + 1 < count ? tags[e + 1].page : last_page;
    if (tags[e].page == next) continue;
    tags[e].separator = true;
    const std::uint32_t position = tags[e].start_first;
    while (!covered.empty() && covered.back().low >= e) covered.pop_back();
    std::size_t reached = e;  // the lowest record covered so far
    std::size_t high = e;     // the highest one this walk covers or joins
    while (reached > 1) {
      const std::size_t c = reached - 1;
      if (!covered.empty() && covered.back().high >= c) {
        reached = covered.back().low;
        high = std::max(high, covered.back().high);
        covered.pop_back();
        continue;
      }
      if (!Contains(tags[c], position)) break;
      tags[c].separator = true;
      reached = c;
    }
    if (reached < e) covered.push_back({reached, std::max(high, e - 1)});
  }
}

// An ordinary record of page 0 that contains the first record of the last
// page goes into every file.
void MarkEveryPage(std::vector<PageTag>& tags, std::uint32_t last_page, std::size_t from,
                   std::size_t to) {
  if (tags.empty() || tags.back().page != last_page) return;  // the last page has no record
  std::size_t first = tags.size() - 1;
  while (first > 0 && tags[first - 1].page == last_page) --first;
  const std::uint32_t position = tags[first].start_first;
  // The records of page 0 come first.
  for (std::size_t i = from; i < to && tags[i].page == 0; ++i) {
    PageTag& tag = tags[i];
    if (tag.kind == TagKind::kOrdinary && Contains(tag, position)) tag.every_page = true;
  }
}

// Each page's bytes run from the smallest start to the largest element end of
// its records, leaving out those written into every file; a page that reaches
// past the start of the next page is cut back to its largest end before it.
void FindRanges(const std::vector<PageTag>& tags, std::vector<PageSpan>& pages) {
  for (PageSpan& page : pages) {
    for (std::uint32_t i = page.first_tag; i < page.first_tag + page.tag_count; ++i) {
      const PageTag& tag = tags[i];
      if (tag.every_page) continue;
      if (!page.has_range) {
        page.has_range = true;
        page.first = tag.start_first;
        page.last = tag.ElementEnd();
      } else {
        page.first = std::min(page.first, tag.start_first);
        page.last = std::max(page.last, tag.ElementEnd());
      }
    }
  }
  bool next = false;
  std::uint32_t next_first = 0;
  for (std::size_t q = pages.size(); q-- > 0;) {
    PageSpan& page = pages[q];
    if (!page.has_range) continue;
    if (next && page.last > next_first) {
      page.has_range = false;
      for (std::uint32_t i = page.first_tag; i < page.first_tag + page.tag_count; ++i) {
        const PageTag& tag = tags[i];
        const std::uint32_t end = tag.ElementEnd();
        if (tag.every_page || end >= next_first) continue;
        page.last = page.has_range ? std::max(page.last, end) : end;
        page.has_range = true;
      }
    }
    if (page.has_range) {
      next = true;
      next_first = page.first;
    }
  }
}

// Col records right after a table's start take the table's end tag, so that
// they go wherever the table goes. Returns those col records.
std::vector<std::uint32_t> ExtendColumns(std::vector<PageTag>& tags,
                                         const std::vector<std::uint32_t>& tables,
                                         std::uint32_t last_page) {
  std::vector<std::uint32_t> columns;
  for (const std::uint32_t t : tables) {
    if (!tags[t].closed) continue;
    std::size_t j = t + 1;
    for (; j < tags.size() && tags[j].col && tags[j].kind == TagKind::kOrdinary; ++j) {
      PageTag& col = tags[j];
      col.end_first = tags[t].end_first;
      col.end_last = tags[t].end_last;
      col.closed = true;
      col.empty = false;
      col.inner_last = tags[t].inner_last;
      columns.push_back(static_cast<std::uint32_t>(j));
    }
    if (j > t + 1) MarkEveryPage(tags, last_page, t + 1, j);
  }
  return columns;
}

std::string_view Identifier(ByteView text, const ShapeRecord& shape) {
  return {reinterpret_cast<const char*>(text.data) + shape.id_first, shape.id_length};
}

// The page sets. A record lies on its own page and on the pages of the
// records inside it; a shape type also on the pages of the shapes that use it.
bool FindPageSets(ByteView text, std::vector<PageTag>& tags, const PageTags& scan,
                  PageLayout& out) {
  const std::size_t pages = out.pages.size();
  out.recorded.assign(pages + 1, 0);
  for (std::size_t q = 0; q < pages; ++q) {
    out.recorded[q + 1] = out.recorded[q] + (out.pages[q].tag_count > 0 ? 1 : 0);
  }
  // Shapes grouped by identifier, with the distinct pages of each group.
  std::unordered_map<std::string_view, std::uint32_t> groups;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> group_pages;  // (group, page)
  for (const ShapeRecord& shape : scan.shapes) {
    const auto it =
        groups.try_emplace(Identifier(text, shape), static_cast<std::uint32_t>(groups.size()))
            .first;
    group_pages.emplace_back(it->second, tags[shape.tag].page);
  }
  std::sort(group_pages.begin(), group_pages.end());
  group_pages.erase(std::unique(group_pages.begin(), group_pages.end()), group_pages.end());
  const Lists pages_of_group = MakeLists(groups.size(), group_pages);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> types;  // (group, shape-type record)
  std::size_t next_type = 0;  // the identifiers of the shape-type records, in record order
  for (std::size_t t = 0; t < tags.size(); ++t) {
    PageTag& tag = tags[t];
    if (tag.every_page) continue;
    std::uint32_t count = 1;
    if (tag.kind == TagKind::kShapeType) {
      while (scan.shape_types[next_type].tag < t) ++next_type;
      const auto it = groups.find(Identifier(text, scan.shape_types[next_type]));
      if (it != groups.end()) {
        const auto first = pages_of_group.items.begin() + pages_of_group.begin(it->second);
        const auto last = pages_of_group.items.begin() + pages_of_group.end(it->second);
        count = static_cast<std::uint32_t>(last - first) +
                (std::binary_search(first, last, std::uint32_t{tag.page}) ? 0 : 1);
        if (count > 1) types.emplace_back(it->second, static_cast<std::uint32_t>(t));
      }
    } else if (tag.inner_last > t && tags[tag.inner_last].page != tag.page) {
      // Own page, then the pages with a record from the first inner record's
      // to the last's (one page when the last inner record is on its own).
      const std::uint32_t low = tags[t + 1].page;
      const std::uint32_t high = tags[tag.inner_last].page;
      count = out.recorded[high + 1] - out.recorded[low] + (tag.page == low ? 0 : 1);
    }
    if (count > kMaxPageSet) return false;
    if (count > 1) tag.several_pages = true;
  }
  out.group_types = MakeLists(groups.size(), types);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> page_groups;  // (page, group)
  page_groups.reserve(group_pages.size());
  for (const auto& [group, page] : group_pages) page_groups.emplace_back(page, group);
  out.shape_groups = MakeLists(pages, page_groups);
  return true;
}

constexpr std::uint64_t kNoKey = UINT64_MAX;

// The keys key_at(0), ..., key_at(count - 1) without the kNoKey ones, which
// come in ascending order.
template <class KeyAt>
class KeySource {
 public:
  KeySource(std::size_t count, KeyAt key_at) : count_(count), key_at_(key_at) { Advance(); }
  std::uint64_t head() const { return head_; }
  void Advance() {
    head_ = kNoKey;
    while (next_ < count_) {
      const std::uint64_t k = key_at_(next_++);
      if (k != kNoKey) {
        head_ = k;
        return;
      }
    }
  }

 private:
  std::size_t count_;
  KeyAt key_at_;
  std::size_t next_ = 0;
  std::uint64_t head_ = kNoKey;
};

// Every byte of a record's start tag and end tag (a shape type: its whole
// element) belongs to the record's page when its set holds one page, to the
// record when it holds several, or to every file; a later record overwrites
// an earlier one.
//
// The paintings are made as ranges and then swept in position order: a byte's
// owner is that of the latest painting that covers it, the top of a heap of
// the paintings open there. The owned bytes come out as runs of one owner.
// Painting 2t is record t's start tag (a shape type: its whole element) and
// 2t + 1 its end tag, so their numbers keep the order they are made in.
//
// Most paintings are left out: those of an ordinary record on one page that
// lie inside that page's range. The writer never writes a page's bytes that
// lie inside its range from their owner, and such a painting lies over no
// other one (only element records and columns, made later, paint over the
// bytes of another record), so leaving it out changes no written byte.
void FindOwners(std::vector<PageTag>& tags, const PageTags& scan,
                const std::vector<std::uint32_t>& columns, const std::vector<PageSpan>& pages,
                std::vector<OwnedRun>& runs, std::uint32_t size) {
  // A shape type inside another recorded one is painted over by it whole.
  for (const auto& [inner, outer] : scan.nested_shape_types) {
    if (tags[outer].has_element) tags[inner].covered = true;
  }
  auto owner_of = [&](std::uint32_t painting) -> std::int32_t {
    const std::uint32_t t = painting >> 1;
    const PageTag& tag = tags[t];
    return tag.every_page      ? kEveryFile
           : tag.several_pages ? -static_cast<std::int32_t>(t + 1)
                               : static_cast<std::int32_t>(tag.page) + 1;
  };
  auto last_of = [&](std::uint32_t painting) -> std::uint32_t {
    const PageTag& tag = tags[painting >> 1];
    const std::uint32_t last = (painting & 1)                    ? tag.end_last
                               : tag.kind == TagKind::kShapeType ? tag.ElementEnd()
                                                                 : tag.start_last;
    return std::min(last, size - 1);
  };
  // The keys (first byte << 32 | painting) come from three sources that each
  // give them sorted: the start tags of ordinary records (made in document
  // order, so their bytes and numbers both grow), the end tags the tag scan
  // matched (in the order it met them; no later step moves one: the columns
  // that take a table's end tag are never matched), and the rest (element
  // records and extended columns), sorted here.
  auto key = [&](std::uint32_t first, std::uint32_t last, std::uint64_t painting) {
    return first <= last && first < size ? std::uint64_t{first} << 32 | painting : kNoKey;
  };
  // The key of an ordinary record's start or end tag, or kNoKey when it is left out.
  auto ordinary_key = [&](const PageTag& tag, std::uint32_t first, std::uint32_t last,
                          std::uint64_t painting) {
    if (!tag.col && !tag.every_page && !tag.several_pages) {
      const PageSpan& page = pages[tag.page];
      if (page.has_range && first >= page.first && last <= page.last) return kNoKey;
    }
    return key(first, last, painting);
  };
  std::vector<std::uint64_t> others;
  auto add = [&](std::uint64_t k) {
    if (k != kNoKey) others.push_back(k);
  };
  for (const ShapeRecord& type : scan.shape_types) {
    const PageTag& tag = tags[type.tag];
    if (!tag.covered) add(key(tag.start_first, tag.ElementEnd(), 2 * std::uint64_t{type.tag}));
  }
  // The end tags the scan did not match: a shape's, and the table's that a
  // column took (a column is void, so the scan matches none).
  for (const ShapeRecord& shape : scan.shapes) {
    const PageTag& tag = tags[shape.tag];
    add(key(tag.start_first, tag.start_last, 2 * std::uint64_t{shape.tag}));
    if (tag.closed) add(key(tag.end_first, tag.end_last, 2 * std::uint64_t{shape.tag} + 1));
  }
  for (const std::uint32_t t : columns) {
    add(key(tags[t].end_first, tags[t].end_last, 2 * std::uint64_t{t} + 1));
  }
  std::sort(others.begin(), others.end());
  KeySource starts(tags.size(), [&](std::size_t t) {
    const PageTag& tag = tags[t];
    return tag.kind == TagKind::kOrdinary
               ? ordinary_key(tag, tag.start_first, tag.start_last, 2 * std::uint64_t{t})
               : kNoKey;
  });
  KeySource ends(scan.closing.size(), [&](std::size_t k) {
    const std::uint32_t t = scan.closing[k];
    const PageTag& tag = tags[t];
    return tag.closed ? ordinary_key(tag, tag.end_first, tag.end_last, 2 * std::uint64_t{t} + 1)
                      : kNoKey;
  });
  KeySource rest(others.size(), [&](std::size_t k) { return others[k]; });

  // The three sources merged, smallest key first.
  auto take = [&]() -> std::uint64_t {
    const std::uint64_t a = starts.head();
    const std::uint64_t b = ends.head();
    const std::uint64_t c = rest.head();
    if (a <= b && a <= c) {
      if (a != kNoKey) starts.Advance();
      return a;
    }
    if (b <= c) {
      ends.Advance();
      return b;
    }
    rest.Advance();
    return c;
  };

  runs.clear();
  auto emit = [&](std::uint32_t first, std::uint32_t last, std::int32_t owner) {
    if (!runs.empty() && runs.back().last + 1 == first && runs.back().owner == owner) {
      runs.back().last = last;
    } else {
      runs.push_back({first, last, owner});
    }
  };
  std::vector<std::uint32_t> open;  // a max-heap of painting numbers
  std::uint64_t head = take();
  std::uint64_t position = 0;
  while (head != kNoKey || !open.empty()) {
    if (open.empty()) {
      // Most paintings meet no other: they are written out without the heap.
      position = head >> 32;
      const auto painting = static_cast<std::uint32_t>(head);
      head = take();
      const std::uint32_t last = last_of(painting);
      if (head == kNoKey || (head >> 32) > last) {
        emit(static_cast<std::uint32_t>(position), last, owner_of(painting));
        continue;
      }
      open.push_back(painting);
    }
    while (head != kNoKey && (head >> 32) == position) {
      open.push_back(static_cast<std::uint32_t>(head));
      std::push_heap(open.begin(), open.end());
      head = take();
    }
    while (!open.empty() && last_of(open.front()) < position) {
      std::pop_heap(open.begin(), open.end());
      open.pop_back();
    }
    if (open.empty()) continue;
    const std::uint32_t top = open.front();
    std::uint64_t last = last_of(top);
    if (head != kNoKey) last = std::min(last, (head >> 32) - 1);
    emit(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(last), owner_of(top));
    position = last + 1;
  }
}

}  // namespace

bool LayOutPages(ByteView text, PageTags& scan, BreakMode mode, PageLayout& out) {
  std::vector<PageTag>& tags = scan.tags;
  const std::uint32_t last_page = scan.breaks;
  FindSeparators(tags, last_page);
  out.pages.assign(last_page + 1, PageSpan{});
  const bool next_page = mode == BreakMode::kNextPage;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    PageTag& tag = tags[i];
    if (next_page) tag.page = static_cast<std::uint16_t>(tag.page + tag.separator);
    PageSpan& page = out.pages[tag.page];
    if (page.tag_count++ == 0) page.first_tag = static_cast<std::uint32_t>(i);
  }
  MarkEveryPage(tags, last_page, 0, tags.size());

  FindRanges(tags, out.pages);
  const std::vector<std::uint32_t> columns = ExtendColumns(tags, scan.tables, last_page);
  if (!FindPageSets(text, tags, scan, out)) return false;
  FindOwners(tags, scan, columns, out.pages, out.runs, text.size);
  return true;
}

}  // namespace wp::pages

// Splits a Word document into numbered files at its page breaks.
//
// Every file holds the head of the document (up to the end of the body start
// tag, or of the header division), the bytes of its pages, the start and end
// tags of the elements around them and the shape types they use, and the tail
// (from the footer division or the body end tag on). The elements that carry
// a break are left out where a file starts or ends, as the break mode says.
//
// Everything is decided, and every buffer allocated, before the first file is
// written; a file then costs its own bytes, not a scan of the whole document.
#include "pages/page_split.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/byte_search.h"
#include "frame/pass_frame.h"
#include "platform/platform.h"
#include "webprep.h"

namespace wp::pages {
namespace {

constexpr std::size_t kMaxFileName = 255;

std::uint32_t Digits(std::uint32_t v) {
  std::uint32_t digits = 1;
  for (; v >= 10; v /= 10) ++digits;
  return digits;
}

// The names of the files: the base, "(", the file number padded with '0' to
// as many digits as the number of page breaks has, ")", "." and the extension.
class FileNames {
 public:
  // False when a name or the extension would not fit in 255 bytes.
  bool Init(const char* base, const char* extension, int extension_length, std::uint32_t breaks,
            std::uint32_t files) {
    if (base == nullptr) return false;
    const int length = static_cast<std::int16_t>(static_cast<std::uint16_t>(extension_length));
    if (length > 0 && extension != nullptr) extension_.assign(extension, length);
    if (extension_.size() > kMaxFileName) return false;
    base_ = base;
    digits_ = Digits(breaks);
    // Without an extension there is no dot either (Windows drops a trailing
    // dot from a file name, so the name means the same on every system).
    const std::size_t longest = base_.size() + 2 + std::max(digits_, Digits(files)) +
                                (extension_.empty() ? 0 : 1 + extension_.size());
    if (longest > kMaxFileName) return false;
    name_.reserve(longest + 1);
    return true;
  }

  const char* For(std::uint32_t file) {
    char number[16];
    std::snprintf(number, sizeof number, "%0*u", static_cast<int>(digits_), file);
    name_.assign(base_).append("(").append(number).append(")");
    if (!extension_.empty()) name_.append(".").append(extension_);
    return name_.c_str();
  }

 private:
  std::string base_;
  std::string extension_;
  std::uint32_t digits_ = 1;
  std::string name_;
};

using Run = OwnedRun;

// A file written in pieces: long stretches of the document straight from its
// buffer, shorter ones (tag bytes and their line breaks, and most pages)
// gathered first, so that a file of a few pages costs one write and a long
// one a few, without a copy of its long stretches.
class PieceFile {
 public:
  PieceFile() : staging_(kStaging) {}

  bool Open(const char* path) {
    size_ = 0;
    kept_ = 0;
    failed_ = !staging_ || !file_.Open(path, platform::File::Mode::kOpenAlways);
    return !failed_;
  }
  void Bytes(const std::uint8_t* p, std::size_t count) {
    if (count == 0 || failed_) return;
    size_ += count;
    if (count >= kDirect) {
      Flush();
      failed_ = failed_ || !file_.WriteAll(p, count);
      return;
    }
    if (count > kStaging - kept_) Flush();
    std::memcpy(staging_.data() + kept_, p, count);
    kept_ += count;
  }
  void LineBreak() { Bytes(reinterpret_cast<const std::uint8_t*>("\r\n"), 2); }
  // Writes what is gathered and ends the file at the bytes put; false when a write failed.
  bool Close() {
    Flush();
    const bool ok = !failed_ && file_.Truncate(size_);
    file_.Close();
    return ok;
  }

 private:
  static constexpr std::size_t kStaging = std::size_t{512} << 10;
  static constexpr std::size_t kDirect = std::size_t{256} << 10;

  void Flush() {
    if (kept_ > 0 && !failed_) failed_ = !file_.WriteAll(staging_.data(), kept_);
    kept_ = 0;
  }

  Buffer staging_;
  platform::File file_;
  std::uint64_t size_ = 0;
  std::size_t kept_ = 0;
  bool failed_ = false;
};

class PageWriter {
 public:
  PageWriter(ByteView text, const Survey& survey, const PageTags& scan, PageLayout& layout,
             BreakMode mode)
      : text_(text), survey_(survey), tags_(scan.tags), layout_(layout), mode_(mode) {}

  // Sets up the lists the files are made from. False when a file could grow
  // past 4 GB or memory cannot be had.
  bool Prepare() {
    length_ = text_.size - 2;
    whole_ = survey_.tail_start <= survey_.head_limit;
    // Each '<' written by owner may get a line break before it and each '>'
    // one after it; nothing else is added. The survey counted the '<'; the
    // '>' are counted only for a document large enough to need them.
    const std::uint64_t most = 3 * std::uint64_t{length_} + 2 * std::uint64_t{survey_.tags};
    if (most > UINT32_MAX) {
      const ByteView file{text_.data, length_};
      const std::uint64_t marks = survey_.tags + CountByte(file, '>');
      if (length_ + 2 * marks > UINT32_MAX) return false;
    }
    if (!whole_) FindRuns();
    std::vector<Run>().swap(layout_.runs);  // no longer needed
    return true;
  }

  // Writes the file of pages a to b. False when it could not be written.
  bool Write(const char* path, std::uint32_t a, std::uint32_t b, std::uint32_t file) {
    if (!out_.Open(path)) return false;
    last_ = 0;
    if (whole_) {
      PutBytes(0, length_);
      return out_.Close();
    }
    PutBytes(0, survey_.head_limit);
    Span range = FileRange(a, b);
    const Span separators = SeparatorRange(a, b);
    Gather(a, b, file);
    if (range.valid) {
      for (std::uint32_t c : candidates_) {
        const Run& run = runs_[c];
        if (run.first < range.first) PutOwned(run, run.first, std::min(run.last, range.first - 1));
      }
      PutRange(range, separators);
      for (std::uint32_t c : candidates_) {
        const Run& run = runs_[c];
        if (run.last > range.last) PutOwned(run, std::max(run.first, range.last + 1), run.last);
      }
    } else {
      for (std::uint32_t c : candidates_) PutOwned(runs_[c], runs_[c].first, runs_[c].last);
    }
    PutBytes(survey_.tail_start, length_);
    return out_.Close();
  }

 private:
  struct Span {
    bool valid = false;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };

  // The owned bytes of the body, in runs, listed by who owns them.
  void FindRuns() {
    const std::uint32_t end = std::min(survey_.tail_start, length_);
    // The layout's runs, cut to the body, in place. A run of a page that lies
    // inside the page's range is never written: every file with the page has
    // a range that holds the page's.
    runs_.swap(layout_.runs);
    std::size_t kept = 0;
    for (const Run& run : runs_) {
      const std::uint32_t first = std::max(run.first, survey_.head_limit);
      const std::uint32_t last = std::min(run.last, end - 1);
      if (end == 0 || first > last) continue;
      if (run.owner > 0 && run.owner != kEveryFile) {
        const PageSpan& page = layout_.pages[run.owner - 1];
        if (page.has_range && first >= page.first && last <= page.last) continue;
      }
      runs_[kept++] = {first, last, run.owner};
    }
    runs_.resize(kept);
    for (std::uint32_t r = 0; r < runs_.size(); ++r)
      if (runs_[r].owner == kEveryFile) every_.push_back(r);
    page_runs_ = ListsOf(layout_.pages.size(), [&](auto&& visit) {
      for (std::uint32_t r = 0; r < runs_.size(); ++r)
        if (runs_[r].owner > 0) visit(static_cast<std::uint32_t>(runs_[r].owner - 1), r);
    });
    // Only the records on several pages own runs: they are few, so their
    // runs are kept as sorted (record, run) pairs, not a list per record.
    for (std::uint32_t r = 0; r < runs_.size(); ++r) {
      const std::int32_t owner = runs_[r].owner;
      if (owner < 0 && owner != kEveryFile)
        tag_runs_.emplace_back(static_cast<std::uint32_t>(-owner - 1), r);
    }
    if (!std::is_sorted(tag_runs_.begin(), tag_runs_.end()))
      std::sort(tag_runs_.begin(), tag_runs_.end());
    std::size_t several = 0;
    for (const PageTag& tag : tags_) several += tag.several_pages;
    active_.reserve(several);
    candidates_.reserve(2 * runs_.size());
    group_seen_.assign(layout_.group_types.start.size() - 1, 0);
  }

  // From the first byte of the first page among a to b that has a range to
  // the last byte of the last such page.
  Span FileRange(std::uint32_t a, std::uint32_t b) const {
    Span range;
    for (std::uint32_t q = a; q <= b; ++q) {
      const PageSpan& page = layout_.pages[q];
      if (!page.has_range) continue;
      if (!range.valid) range.first = page.first;
      range.last = page.last;
      range.valid = true;
    }
    // The tail is written whole on its own.
    if (range.valid && range.last >= survey_.tail_start) range.last = survey_.tail_start - 1;
    if (range.first > range.last) range.valid = false;
    return range;
  }

  // The separators left out of the file: those at the start of page a when
  // they go with the next page, those at the end of page b when they go with
  // the previous one; kept ones are written.
  Span SeparatorRange(std::uint32_t a, std::uint32_t b) const {
    Span range;
    if (mode_ == BreakMode::kKeep) return range;
    const PageSpan& page = layout_.pages[mode_ == BreakMode::kNextPage ? a : b];
    for (std::uint32_t k = 0; k < page.tag_count; ++k) {
      const std::uint32_t i = mode_ == BreakMode::kNextPage
                                  ? page.first_tag + k
                                  : page.first_tag + page.tag_count - 1 - k;
      const PageTag& tag = tags_[i];
      if (!tag.separator) break;
      range.first = range.valid ? std::min(range.first, tag.start_first) : tag.start_first;
      range.last = range.valid ? std::max(range.last, tag.ElementEnd()) : tag.ElementEnd();
      range.valid = true;
    }
    return range;
  }

  // The runs the file may write, in document order: those of every file,
  // those of its pages, and those of the elements whose page sets meet them.
  void Gather(std::uint32_t a, std::uint32_t b, std::uint32_t file) {
    candidates_.clear();
    candidates_.insert(candidates_.end(), every_.begin(), every_.end());
    // Elements on several pages join once their first page is reached.
    for (; next_tag_ < tags_.size() && tags_[next_tag_].page <= b; ++next_tag_) {
      if (tags_[next_tag_].several_pages) active_.push_back(next_tag_);
    }
    // Pages without a record of their own meet no page set.
    if (layout_.recorded[b + 1] == layout_.recorded[a]) return;
    // Every element still reaching page a meets the file: its set holds every
    // page with a record between its first and last, and the file has one.
    std::size_t kept = 0;
    for (std::uint32_t t : active_) {
      const std::uint32_t last_page =
          tags_[t].kind == TagKind::kShapeType ? tags_[t].page : LastPageOf(tags_, t);
      if (last_page < a) continue;
      active_[kept++] = t;
      AddTagRuns(t);
    }
    active_.resize(kept);
    for (std::uint32_t q = a; q <= b; ++q) {
      for (std::uint32_t r = page_runs_.begin(q); r < page_runs_.end(q); ++r) {
        candidates_.push_back(page_runs_.items[r]);
      }
      const Lists& groups = layout_.shape_groups;
      for (std::uint32_t k = groups.begin(q); k < groups.end(q); ++k) {
        const std::uint32_t group = groups.items[k];
        if (group_seen_[group] == file) continue;
        group_seen_[group] = file;
        const Lists& types = layout_.group_types;
        for (std::uint32_t j = types.begin(group); j < types.end(group); ++j) {
          AddTagRuns(types.items[j]);
        }
      }
    }
    if (!std::is_sorted(candidates_.begin(), candidates_.end()))
      std::sort(candidates_.begin(), candidates_.end());
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  }

  void AddTagRuns(std::uint32_t t) {
    auto k = std::lower_bound(tag_runs_.begin(), tag_runs_.end(), std::pair{t, std::uint32_t{0}});
    for (; k != tag_runs_.end() && k->first == t; ++k) candidates_.push_back(k->second);
  }

  // Bytes [first, end) as they stand.
  void PutBytes(std::uint32_t first, std::uint32_t end) {
    if (first >= end) return;
    out_.Bytes(text_.data + first, end - first);
    last_ = text_.data[end - 1];
  }

  void PutRange(const Span& range, const Span& separators) {
    if (!separators.valid) {
      PutBytes(range.first, range.last + 1);
      return;
    }
    PutBytes(range.first, std::min(range.last + 1, separators.first));
    PutBytes(std::max(range.first, separators.last + 1), range.last + 1);
  }

  // Owned bytes get line breaks: before a '<' that follows a written '>', and
  // after the '>' that ends a tag of an element on several pages. The bytes
  // between two breaks are put as one piece.
  void PutOwned(const Run& run, std::uint32_t first, std::uint32_t last) {
    // The tag ends inside [first, last], in ascending order.
    std::uint32_t ends[2];
    std::size_t count = 0;
    if (run.owner < 0 && run.owner != kEveryFile) {
      const PageTag& tag = tags_[-run.owner - 1];
      auto add = [&](std::uint32_t x) {
        if (x >= first && x <= last) ends[count++] = x;
      };
      if (tag.kind == TagKind::kShapeType) {
        add(tag.ElementEnd());
      } else {
        add(tag.start_last);
        if (tag.closed) add(tag.end_last);
      }
    }
    std::uint32_t piece = first;  // the first byte not yet put
    auto break_after = [&](std::uint32_t x) {
      PutBytes(piece, x + 1);
      out_.LineBreak();
      last_ = '\n';
      piece = x + 1;
    };
    if (text_.data[first] == '<' && last_ == '>') out_.LineBreak();
    std::size_t k = 0;  // the next tag end
    for (std::uint32_t lt = FindByte(text_, first + 1, last + 1, '<'); lt <= last;
         lt = FindByte(text_, lt + 1, last + 1, '<')) {
      if (text_.data[lt - 1] != '>') continue;
      while (k < count && ends[k] < lt - 1) break_after(ends[k++]);
      if (k < count && ends[k] == lt - 1) ++k;  // one line break for both
      break_after(lt - 1);
    }
    while (k < count) break_after(ends[k++]);
    PutBytes(piece, last + 1);
  }

  ByteView text_;
  const Survey& survey_;
  const std::vector<PageTag>& tags_;
  PageLayout& layout_;
  BreakMode mode_;
  std::uint32_t length_ = 0;
  bool whole_ = false;
  PieceFile out_;
  std::uint8_t last_ = 0;
  std::vector<Run> runs_;
  std::vector<std::uint32_t> every_;
  Lists page_runs_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tag_runs_;  // (record, run)
  std::vector<std::uint32_t> active_;
  std::uint32_t next_tag_ = 0;
  std::vector<std::uint32_t> candidates_;
  std::vector<std::uint32_t> group_seen_;
};

BreakMode ModeOf(int word) {
  switch (static_cast<std::uint16_t>(word)) {
    case 0: return BreakMode::kNextPage;
    case 1: return BreakMode::kPreviousPage;
    default: return BreakMode::kKeep;
  }
}

}  // namespace
}  // namespace wp::pages

extern "C" WEBPREP_API int WEBPREP_CALL
fHTMLPageBreakSeparation(const char* source, const char* target_base, const char* extension,
                         int extension_length, int pages_per_file, int break_mode) {
  return wp::GuardPass([&] {
    using namespace wp::pages;
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    Survey survey;
    PageTags scan;
    const bool recorded = ScanDocument(text, survey, scan);
    if (survey.declarations == 0 || !recorded) return 0;
    const BreakMode mode = ModeOf(break_mode);
    PageLayout layout;
    if (!LayOutPages(text, scan, mode, layout)) return 0;

    const int per_file_word = static_cast<std::int16_t>(static_cast<std::uint16_t>(pages_per_file));
    const std::uint32_t per_file =
        per_file_word < 1 ? 1u : static_cast<std::uint32_t>(per_file_word);
    const std::uint32_t pages = scan.breaks + 1;
    const std::uint32_t files = (pages + per_file - 1) / per_file;
    FileNames names;
    if (!names.Init(target_base, extension, extension_length, scan.breaks, files)) return 0;
    PageWriter writer(text, survey, scan, layout, mode);
    if (!writer.Prepare()) return 0;

    int result = 0;
    for (std::uint32_t file = 1; file <= files; ++file) {
      const std::uint32_t a = (file - 1) * per_file;
      const std::uint32_t b = std::min(a + per_file - 1, pages - 1);
      if (writer.Write(names.For(file), a, b, file)) result = static_cast<int>(file);
    }
    return result;
  });
}

// Moves the style attributes of paragraphs onto division elements.
//
// fHTMLMoveStylePropatyAddDiv wraps each run of paragraphs of one nesting
// depth whose style attributes are the same, byte for byte, in one division
// that carries that style, and takes the style off the paragraphs.
// fHTMLPStyleChangeDiv gives each styled paragraph that holds both an image
// and a span a division inside it, around its whole content, that carries the
// paragraph's style, and moves every image in it by the caller's offsets.
//
// Both handle nested paragraphs depth by depth, from the deepest to the top,
// each depth working on the text that the deeper ones left. A paragraph opens
// at every "<p" (any case, so "<pre" and "<param" count too) and closes at
// every "</p>", outside comments. The style text of a paragraph runs from the
// blank of " style=" in its start tag to the second apostrophe after it.
//
// One rebuild per depth costs a scan of the whole text per depth, which deep
// nesting makes quadratic. The changes of a depth lie inside the paragraphs
// one depth up, so when they cannot alter the markup that the shallower depths
// read (no tag name they read in the style texts that move or made by a drop,
// no paragraph opened or closed inside a start tag, no offset style written
// into a "-->" or a "</p>"),
// every depth finds in the rebuilt text exactly the paragraphs it finds in the
// source. Then all depths are found in one scan and written in one rebuild,
// with the same result. Where start tags hold the "<p" of the next paragraph
// but no change adds or removes markup, the tangled tags are followed as
// chains (below), again in one scan and one rebuild. Elsewhere the
// paragraphs at depth 0 are taken one by one (each holds all the deeper
// changes of its text), the tangled ones again paragraph by paragraph one
// depth down, and only what is left is rebuilt depth by depth.
#include "layout/paragraph_divisions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/work_file.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint64_t kMaxLength = 0xFFFFFFFFu;

struct StyleText {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool present = false;
  std::uint32_t length() const { return last - first + 1; }
};

// The style text of a start tag, fed byte by byte: " style=" and then up to
// the second apostrophe. A later complete one replaces an earlier one.
struct StyleReader {
  bool reading = false;
  int quotes = 0;
  std::uint32_t first = 0;

  void Feed(ByteView text, std::uint32_t p, StyleText& style) {
    if (!reading) {
      if (MatchNoCaseAt(text, p, " style=")) {
        reading = true;
        first = p;
        quotes = 0;
      }
    } else if (text.at(p) == '\'' && ++quotes == 2) {
      style = {first, p, true};
      reading = false;
    }
  }
};

// The tag and comment state that every scan of this pass keeps: a '<' opens a
// tag (and a comment when "!--" follows); inside a comment "-->" ends it; a
// '>' outside a comment ends the tag.
struct MarkupState {
  bool in_tag = false;
  bool in_comment = false;

  // Returns true when p is a byte that the scans look at: inside a tag,
  // outside comments, and not a tag's closing '>' (`closed` is set for those).
  bool Step(ByteView text, std::uint32_t p, bool& closed) {
    const std::uint8_t c = text.at(p);
    closed = false;
    if (c == '<') {
      in_tag = true;
      if (MatchExactAt(text, p + 1, "!--")) in_comment = true;
    }
    if (in_comment && MatchExactAt(text, p, "-->")) in_comment = false;
    if (c == '>' && !in_comment) {
      in_tag = false;
      closed = true;
      return false;
    }
    return in_tag && !in_comment;
  }
};

// The first position from p that holds `byte`, or the size of the text; with
// a byte of -1, p itself.
inline std::uint32_t Find(ByteView text, std::uint32_t p, int byte) {
  if (byte < 0 || p >= text.size) return p;
  return FindByte(text, p, static_cast<std::uint8_t>(byte));
}

/*** The scan of one depth ***/

// Runs over the text once for the paragraphs that open at `level`, calling
// the handler's hooks:
//   OpenParagraph(p)          a paragraph of the level begins at the '<' p
//   StartTagEnd(p)            the '>' that ends its start tag
//   TagInParagraph(p)         a '<' inside it (nested paragraphs included)
//   CloseParagraph(p, style)  its "</p>" begins at p
//   TagOutside(p)             a '<' outside it that does not begin "<p"
template <class Handler>
void ScanLevel(ByteView text, std::int64_t level, Handler& handler) {
  MarkupState markup;
  bool target = false;
  bool start_tag = false;
  StyleReader reader;
  StyleText style;
  std::int64_t depth = 0;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    bool closed = false;
    const bool examine = markup.Step(text, p, closed);
    if (closed) {
      if (target && start_tag) handler.StartTagEnd(p);
      start_tag = false;
    }
    if (!examine) continue;
    if (text.at(p) == '<') {
      if (!target) {
        if (MatchNoCaseAt(text, p, "<p")) {
          if (depth == level) {
            target = true;
            start_tag = true;
            reader = StyleReader{};
            style = StyleText{};
            handler.OpenParagraph(p);
          }
          ++depth;
        } else {
          handler.TagOutside(p);
          if (MatchNoCaseAt(text, p, "</p>")) --depth;
        }
      } else {
        handler.TagInParagraph(p);
        if (MatchNoCaseAt(text, p, "<p")) {
          ++depth;
        } else if (MatchNoCaseAt(text, p, "</p>") && --depth == level) {
          handler.CloseParagraph(p, style);
          target = false;
        }
      }
    }
    if (target && start_tag) reader.Feed(text, p, style);
  }
}

/*** The scan of all depths at once ***/

// A paragraph's start tag is tangled when a "<p" or a "</p>" stands in it
// (outside comments): a paragraph opened there shares the start tag with the
// one around it, whose style text can then be the inner one's, and one closed
// there leaves the tag open into the text around it. Any other '<' in a start
// tag, a comment included, is read by every depth as it is elsewhere, in the
// source as in each rebuilt text.
inline bool Tangles(ByteView text, std::uint32_t p) {
  return text.at(p) == '<' && (MatchNoCaseAt(text, p, "<p") || MatchNoCaseAt(text, p, "</p>"));
}

struct Paragraph {
  std::uint32_t open = 0;       // its '<'
  std::uint32_t start_end = 0;  // the '>' that ends its start tag
  StyleText style;
  bool image = false;  // an "<img" at a '<' inside it, at any depth
  bool span = false;
};

constexpr ByteTable kStartTagBytes("<> ");
constexpr ByteTable kStyleValueBytes("<>'");

// Follows every paragraph at once, calling the handler's hooks:
//   Close(level, paragraph, p)  a paragraph of depth `level` closes at the "</p>" at p
//   Break(level)                a '<' that does not begin "<p", where paragraphs of
//                               depth `level` and deeper are not open
// Returns false as soon as a start tag is tangled (below).
template <class Handler>
bool ScanAllLevels(ByteView text, Handler& handler) {
  MarkupState markup;
  std::vector<Paragraph> open;  // the open paragraphs, from depth 0 on
  std::int64_t depth = 0;
  bool start_tag = false;  // of the paragraph opened last
  bool tracked = false;    // that paragraph is open.back()
  StyleReader reader;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    // Inside a comment only the '-' of its "-->" counts; outside comments and
    // start tags only a '<' does (a '>' there only ends a tag that no scan
    // reads into).
    if (markup.in_comment) {
      p = Find(text, p, '-');
    } else if (start_tag) {
      // In a start tag only a tag's '<' or '>' and the reader's next byte
      // count: the blank of " style=", or an apostrophe of its value.
      p = SkipTo(text, p, tracked && reader.reading ? kStyleValueBytes : kStartTagBytes);
    } else {
      p = Find(text, p, '<');
    }
    if (p >= text.size) break;
    if (start_tag && !markup.in_comment && Tangles(text, p)) return false;
    bool closed = false;
    const bool examine = markup.Step(text, p, closed);
    if (closed) {
      if (start_tag && tracked) open.back().start_end = p;
      start_tag = false;
    }
    if (!examine) continue;
    if (text.at(p) == '<') {
      // The byte after the '<' tells which of the names can begin here.
      const std::uint8_t name = Fold(text.at(std::uint64_t{p} + 1));
      if (name == 'p') {
        start_tag = true;
        tracked = depth >= 0;
        if (tracked) {
          open.emplace_back();
          open.back().open = p;
          reader = StyleReader{};
        }
        ++depth;
      } else {
        if (!open.empty()) {
          if (name == 'i' && MatchNoCaseAt(text, p, "<img")) open.back().image = true;
          if (name == 's' && MatchNoCaseAt(text, p, "<span")) open.back().span = true;
        }
        if (depth >= 0) handler.Break(static_cast<std::size_t>(depth));
        if (name == '/' && MatchNoCaseAt(text, p, "</p>")) {
          if (depth >= 1) {
            const Paragraph paragraph = open.back();
            open.pop_back();
            handler.Close(open.size(), paragraph, p);
            if (!open.empty()) {
              // What lies in a paragraph lies in the one around it too.
              open.back().image |= paragraph.image;
              open.back().span |= paragraph.span;
            }
          }
          --depth;
        }
      }
    }
    if (start_tag && tracked) reader.Feed(text, p, open.back().style);
  }
  return true;
}

// Whether dropping or copying the style text moves markup that a shallower
// depth reads. A complete style text holds no '>' outside a comment and no
// comment (a comment's "-->" would end the tag before the second apostrophe).
// The runs read only paragraphs, closers and comments, the image paragraphs
// images and spans as well, so a '<' that can begin none of them moves
// nothing.
bool MovesMarkup(ByteView text, const StyleText& style, ParagraphChange change) {
  const bool images = change == ParagraphChange::kImageParagraphs;
  for (std::uint32_t q = style.first; q <= style.last; ++q) {
    if (text.at(q) == '>') return true;
    if (text.at(q) != '<') continue;
    const std::uint8_t next = Fold(text.at(std::uint64_t{q} + 1));
    if (next == 'p' || next == '/' || next == '!') return true;
    if (images && (next == 'i' || next == 's')) return true;
  }
  return false;
}

// Dropping a style text joins the bytes on its two sides: those before its
// first byte and those from `after` on. A '<' of the start tag up to four
// bytes before it could then begin a "<p", "</p>", "<!--", "<img" or "<span"
// that it did not begin before, or stop beginning one, which the depths above
// would read.
constexpr const char* kJoinNames[] = {"<p", "</p>", "<!--", "<img", "<span"};

bool JoinsMarkup(ByteView text, const StyleText& style, std::uint64_t after) {
  for (std::uint64_t q = style.first >= 4 ? style.first - 4 : 0; q < style.first; ++q) {
    if (text.at(q) != '<') continue;
    std::uint8_t joined[10];
    std::uint32_t length = 0;
    for (std::uint64_t k = q; k < style.first; ++k) joined[length++] = text.at(k);
    for (std::uint64_t k = after; length < 5; ++k) joined[length++] = text.at(k);
    for (const char* name : kJoinNames) {
      bool before = true;
      bool now = true;
      for (std::uint32_t k = 0; name[k] != 0; ++k) {
        const auto b = static_cast<std::uint8_t>(name[k]);
        // The comment opener is matched exactly, the names in any case.
        const bool exact = name[1] == '!';
        const std::uint8_t old_byte = text.at(q + k);
        before = before && (exact ? old_byte : Fold(old_byte)) == b;
        now = now && (exact ? joined[k] : Fold(joined[k])) == b;
      }
      if (before != now) return true;
    }
  }
  return false;
}

// How many bytes after the join those names may still need: none where the
// bytes before it already decide them.
std::uint32_t JoinReach(ByteView text, const StyleText& style) {
  std::uint32_t reach = 0;
  for (std::uint64_t q = style.first >= 4 ? style.first - 4 : 0; q < style.first; ++q) {
    if (text.at(q) != '<') continue;
    for (const char* name : kJoinNames) {
      const bool exact = name[1] == '!';
      std::uint32_t k = 0;
      for (; name[k] != 0 && q + k < style.first; ++k) {
        const std::uint8_t b = text.at(q + k);
        if ((exact ? b : Fold(b)) != static_cast<std::uint8_t>(name[k])) break;
      }
      if (q + k < style.first || name[k] == 0) continue;  // decided before the join
      std::uint32_t length = k;
      while (name[length] != 0) ++length;
      reach = std::max(reach, length - k);
    }
  }
  return reach;
}

/*** Which depths can change ***/

// One scan that tells, for each depth, whether a paragraph closes there with
// what a pass needs: a style text (at least the bytes " style=" somewhere in
// the paragraph), and an image and a span. It never misses a depth that the
// depth's own scan would act on, so the depths it rules out are passed over
// unchanged.
struct DepthSurvey {
  std::vector<std::uint32_t> styled;  // per depth: closed paragraphs with a style
  std::vector<bool> styled_image_span;
  // The state after the last byte: the depth counter and whether a comment is open.
  std::int64_t end_depth = 0;
  bool end_in_comment = false;
};

DepthSurvey SurveyDepths(ByteView text) {
  struct Open {
    bool style = false;
    bool image = false;
    bool span = false;
  };
  DepthSurvey survey;
  std::vector<Open> open;
  std::int64_t depth = 0;
  MarkupState markup;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    bool closed = false;
    if (!markup.Step(text, p, closed)) continue;
    if (text.at(p) == '<') {
      if (!open.empty()) {
        if (MatchNoCaseAt(text, p, "<img")) open.back().image = true;
        if (MatchNoCaseAt(text, p, "<span")) open.back().span = true;
      }
      if (MatchNoCaseAt(text, p, "<p")) {
        if (depth >= 0) open.emplace_back();
        ++depth;
      } else if (MatchNoCaseAt(text, p, "</p>")) {
        if (depth >= 1) {
          const Open paragraph = open.back();
          open.pop_back();
          const std::size_t level = open.size();
          if (survey.styled.size() <= level) {
            survey.styled.resize(level + 1, 0);
            survey.styled_image_span.resize(level + 1, false);
          }
          if (paragraph.style) {
            ++survey.styled[level];
            if (paragraph.image && paragraph.span) survey.styled_image_span[level] = true;
          }
          if (!open.empty()) {
            open.back().style |= paragraph.style;
            open.back().image |= paragraph.image;
            open.back().span |= paragraph.span;
          }
        }
        --depth;
      }
    }
    if (!open.empty() && MatchNoCaseAt(text, p, " style=")) open.back().style = true;
  }
  survey.end_depth = depth;
  survey.end_in_comment = markup.in_comment;
  return survey;
}

/*** Output sinks: each rebuild runs once to measure and once to write ***/

struct Measure {
  std::uint64_t size = 0;
  void Bytes(const std::uint8_t*, std::size_t count) { size += count; }
  void Text(const char* s) { size += std::char_traits<char>::length(s); }
};

void CopyRange(ByteView text, std::uint32_t from, std::uint32_t to, auto& out) {
  if (to > from) out.Bytes(text.data + from, to - from);
}

// Writes `text` `count` times; measuring takes one multiplication.
template <class Sink>
void WriteRepeated(const std::string& text, std::uint64_t count, Sink& out) {
  if constexpr (std::is_same_v<Sink, Measure>) {
    out.size += count * text.size();
  } else {
    for (std::uint64_t k = 0; k < count; ++k) out.Text(text.c_str());
  }
}

/*** Runs of paragraphs with the same style ***/

struct RunRecord {
  std::uint32_t run = 0;    // run id
  std::uint32_t count = 0;  // members, in a run's first record; 0 in the others
  std::uint32_t index = 0;  // place in the run
  StyleText style;
  std::uint32_t open = 0;   // the paragraph's '<'
  std::uint32_t close = 0;  // the '>' of its "</p>"
  std::size_t lead = 0;     // where the run's first record is in the list
  // Index + 1 of the first record of the run whose division holds the copy of
  // this style text that the paragraph reads (0: its own bytes); dropping it
  // empties that division's style.
  std::uint32_t division = 0;
  bool bare = false;  // in a run's first record: its division has lost its style
};

// The open run of one depth.
class RunState {
 public:
  void End() { open_ = false; }

  // A paragraph of the depth has closed.
  void Close(ByteView text, const RunRecord& paragraph, std::uint32_t& run_ids,
             std::vector<RunRecord>& records) {
    if (!open_) {
      if (paragraph.style.present) Start(paragraph, run_ids);
      return;
    }
    if (!paragraph.style.present) return;  // the run stays open across it
    if (!SameStyle(text, paragraph.style)) {
      Start(paragraph, run_ids);
      return;
    }
    if (members_ == 1) {
      first_ = records.size();
      records.push_back(lead_);
      records.back().count = 1;
      records.back().lead = first_;
    }
    records.push_back(paragraph);
    records.back().run = lead_.run;
    records.back().index = members_++;
    records.back().lead = first_;
    ++records[first_].count;
  }

 private:
  void Start(const RunRecord& paragraph, std::uint32_t& run_ids) {
    open_ = true;
    lead_ = paragraph;
    lead_.run = ++run_ids;
    members_ = 1;
  }

  bool SameStyle(ByteView text, const StyleText& style) const {
    for (std::uint32_t k = 0; k < lead_.style.length(); ++k) {
      if (text.at(std::uint64_t{style.first} + k) != text.at(std::uint64_t{lead_.style.first} + k))
        return false;
    }
    return true;
  }

  bool open_ = false;
  RunRecord lead_;  // the run's first paragraph, recorded once a second one joins
  std::uint32_t members_ = 0;
  std::size_t first_ = 0;
};

// The runs of one depth.
class RunFinder {
 public:
  explicit RunFinder(ByteView text) : text_(text) {}

  void OpenParagraph(std::uint32_t p) { open_ = p; }
  void StartTagEnd(std::uint32_t) {}
  void TagInParagraph(std::uint32_t) {}
  void TagOutside(std::uint32_t) { state_.End(); }
  void CloseParagraph(std::uint32_t p, const StyleText& style) {
    state_.Close(text_, {0, 0, 0, style, open_, p + 3, 0}, run_ids_, records_);
  }

  std::vector<RunRecord>& records() { return records_; }

 private:
  ByteView text_;
  std::vector<RunRecord> records_;
  RunState state_;
  std::uint32_t open_ = 0;
  std::uint32_t run_ids_ = 0;
};

// The runs of every depth, found in one scan.
class AllRunsFinder {
 public:
  AllRunsFinder(ByteView text, std::size_t min_level) : text_(text), min_level_(min_level) {}

  void Break(std::size_t level) {
    if (level < states_.size()) states_[level].End();
  }
  void Close(std::size_t level, const Paragraph& paragraph, std::uint32_t p) {
    if (level < min_level_) return;
    if (states_.size() <= level) states_.resize(level + 1);
    states_[level].Close(text_, {0, 0, 0, paragraph.style, paragraph.open, p + 3, 0}, run_ids_,
                         records_);
  }

  std::vector<RunRecord>& records() { return records_; }

 private:
  ByteView text_;
  std::size_t min_level_;
  std::vector<RunRecord> records_;
  std::vector<RunState> states_;  // per depth
  std::uint32_t run_ids_ = 0;
};

// A run becomes "<div" + style text + ">", CR LF, its paragraphs without their
// style texts, CR LF, "</div>". The records may come from several depths, so
// their edits are put in document order first.
bool WriteRuns(ByteView text, const std::vector<RunRecord>& records, auto& out) {
  enum Kind : std::uint8_t { kOpenDivision, kDropStyle, kCloseDivision };
  struct Edit {
    std::uint32_t position;
    Kind kind;
    const RunRecord* record;
  };
  std::vector<Edit> edits;
  edits.reserve(records.size() * 3);
  for (const RunRecord& record : records) {
    if (record.index == 0) edits.push_back({record.open, kOpenDivision, &record});
    if (record.division == 0) edits.push_back({record.style.first, kDropStyle, &record});
    if (record.index == records[record.lead].count - 1)
      edits.push_back({record.close, kCloseDivision, &record});
  }
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.position < b.position; });
  std::uint32_t from = 0;
  for (const Edit& edit : edits) {
    CopyRange(text, from, edit.position, out);
    from = edit.position;
    switch (edit.kind) {
      case kOpenDivision:
        out.Text("<div");
        if (!edit.record->bare)
          out.Bytes(text.data + edit.record->style.first, edit.record->style.length());
        out.Text(">\r\n");
        break;
      case kDropStyle: from = edit.record->style.last + 1; break;
      case kCloseDivision: out.Text(">\r\n</div"); break;
    }
  }
  CopyRange(text, from, text.size, out);
  return true;
}

/*** Paragraphs that hold an image and a span ***/

struct ParagraphRecord {
  StyleText style;
  std::uint32_t open = 0;       // the paragraph's '<'
  std::uint32_t start_end = 0;  // the '>' that ends its start tag
  std::uint32_t end_open = 0;   // the '<' of its "</p>"
};

// A paragraph counts when it has a style text, an image and a span, and its
// start tag ended before its "</p>" (otherwise it has no content to wrap).
bool IsImageParagraph(const StyleText& style, bool image, bool span, std::uint32_t start_end) {
  return style.present && image && span && start_end != 0;
}

// The image paragraphs of one depth.
class ImageParagraphFinder {
 public:
  explicit ImageParagraphFinder(ByteView text) : text_(text) {}

  void OpenParagraph(std::uint32_t p) {
    open_ = p;
    start_end_ = 0;
    image_ = span_ = false;
  }
  void StartTagEnd(std::uint32_t p) {
    if (start_end_ == 0) start_end_ = p;
  }
  void TagInParagraph(std::uint32_t p) {
    if (MatchNoCaseAt(text_, p, "<img")) image_ = true;
    if (MatchNoCaseAt(text_, p, "<span")) span_ = true;
  }
  void TagOutside(std::uint32_t) {}
  void CloseParagraph(std::uint32_t p, const StyleText& style) {
    if (IsImageParagraph(style, image_, span_, start_end_))
      records_.push_back({style, open_, start_end_, p});
  }

  std::vector<ParagraphRecord>& records() { return records_; }

 private:
  ByteView text_;
  std::vector<ParagraphRecord> records_;
  std::uint32_t open_ = 0;
  std::uint32_t start_end_ = 0;
  bool image_ = false;
  bool span_ = false;
};

// The image paragraphs of every depth, found in one scan.
class AllImageParagraphsFinder {
 public:
  AllImageParagraphsFinder(ByteView, std::size_t min_level) : min_level_(min_level) {}

  void Break(std::size_t) {}
  void Close(std::size_t level, const Paragraph& paragraph, std::uint32_t p) {
    if (level >= min_level_ &&
        IsImageParagraph(paragraph.style, paragraph.image, paragraph.span, paragraph.start_end))
      records_.push_back({paragraph.style, paragraph.open, paragraph.start_end, p});
  }

  std::vector<ParagraphRecord>& records() { return records_; }

 private:
  std::size_t min_level_;
  std::vector<ParagraphRecord> records_;
};

// The style attribute that moves the images, or nothing when both offsets
// are 0. A float offset is widened to double; one that is not a number is 0.
std::string OffsetStyle(float left_offset, float top_offset) {
  double left = left_offset;
  double top = top_offset;
  if (std::isnan(left)) left = 0.0;
  if (std::isnan(top)) top = 0.0;
  std::string style;
  if (left == 0.0 && top == 0.0) return style;
  // "%f" of a float is at most 47 characters.
  char number[64];
  style = " style='";
  if (left != 0.0) {
    std::snprintf(number, sizeof number, "%f", left);
    style += "margin-left:";
    style += number;
    style += "px";
  }
  if (left != 0.0 && top != 0.0) style += ';';
  if (top != 0.0) {
    std::snprintf(number, sizeof number, "%f", top);
    style += "margin-top:";
    style += number;
    style += "px";
  }
  style += '\'';
  return style;
}

void WriteDivisionStart(ByteView text, const StyleText& style, auto& out) {
  out.Text("<div");
  if (text.at(style.first) != ' ') out.Text(" ");
  out.Bytes(text.data + style.first, style.length());
  out.Text(">");
}

// One depth: a paragraph becomes its start tag without the style text, "<div"
// + style text + ">", its content with every image tag given the offset style
// (an "<img" and then the next '>' before the "</p>"), then "</div>" and its
// "</p>".
bool WriteImageParagraphs(ByteView text, const std::vector<ParagraphRecord>& records,
                          const std::string& offsets, auto& out) {
  std::uint32_t from = 0;
  for (const ParagraphRecord& record : records) {
    CopyRange(text, from, record.style.first, out);
    CopyRange(text, record.style.last + 1, record.start_end + 1, out);
    WriteDivisionStart(text, record.style, out);
    from = record.start_end + 1;
    if (!offsets.empty()) {
      bool image = false;  // an "<img" waits for its '>'
      for (std::uint32_t q = from; q < record.end_open; ++q) {
        if (MatchNoCaseAt(text, q, "<img")) {
          image = true;
        } else if (image && text.at(q) == '>') {
          CopyRange(text, from, q, out);
          out.Text(offsets.c_str());
          from = q;
          image = false;
        }
      }
    }
    CopyRange(text, from, record.end_open, out);
    out.Text("</div>");
    from = record.end_open;
  }
  CopyRange(text, from, text.size, out);
  return true;
}

// All depths at once: the same edits, in document order. An image tag gets
// the offset style once for every recorded paragraph whose content holds it,
// as the rebuilds of its depth and of each depth above would give it. Returns
// false where this would differ from the rebuild per depth: an offset style
// that would go into the "-->" of a comment or into a "</p>".
bool WriteAllImageParagraphs(ByteView text, const std::vector<ParagraphRecord>& records,
                             const std::string& offsets, auto& out) {
  enum Kind : std::uint8_t { kDropStyle, kStartDivision, kEndDivision };
  struct Edit {
    std::uint32_t position;
    Kind kind;
    const ParagraphRecord* record;
  };
  std::vector<Edit> edits;
  edits.reserve(records.size() * 3);
  for (const ParagraphRecord& record : records) {
    edits.push_back({record.style.first, kDropStyle, &record});
    edits.push_back({record.start_end + 1, kStartDivision, &record});
    edits.push_back({record.end_open, kEndDivision, &record});
  }
  // An empty paragraph's division starts and ends at the same place; the
  // paragraphs of one start tag start theirs at the same place, the outer
  // (first opened) one first.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    if (a.position != b.position) return a.position < b.position;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.record->open < b.record->open;
  });
  std::size_t next = 0;
  std::uint32_t from = 0;
  std::uint64_t depth = 0;  // recorded paragraphs whose content holds p
  bool image = false;       // an "<img" inside one waits for its '>'
  for (std::uint32_t p = 0; p < text.size; ++p) {
    // Only edits and, inside the recorded paragraphs, an "<img" and the '>'
    // after it count.
    const std::uint32_t stop = next < edits.size() ? edits[next].position : text.size;
    p = offsets.empty() || (!image && depth == 0) ? stop
                                                  : Find({text.data, stop}, p, image ? '>' : '<');
    if (p >= text.size) break;
    for (; next < edits.size() && edits[next].position == p; ++next) {
      const Edit& edit = edits[next];
      CopyRange(text, from, p, out);
      from = p;
      switch (edit.kind) {
        case kDropStyle: from = edit.record->style.last + 1; break;
        case kStartDivision:
          WriteDivisionStart(text, edit.record->style, out);
          ++depth;
          break;
        case kEndDivision:
          --depth;
          if (image) {
            // An image tag still open: the '>' of this "</div>" is the first
            // one after it for every paragraph around.
            out.Text("</div");
            WriteRepeated(offsets, depth, out);
            out.Text(">");
            image = false;
          } else {
            out.Text("</div>");
          }
          break;
      }
    }
    if (offsets.empty()) continue;
    if (text.at(p) == '>') {
      if (image) {
        // Written into a comment's "-->" or a "</p>", it would break that
        // end, and the depths above would read the text differently.
        if (text.before(p) == '-' && p >= 2 && text.at(p - 2) == '-') return false;
        if (p >= 3 && MatchNoCaseAt(text, p - 3, "</p>")) return false;
        CopyRange(text, from, p, out);
        from = p;
        WriteRepeated(offsets, depth, out);
      }
      image = false;
    } else if (depth > 0 && MatchNoCaseAt(text, p, "<img")) {
      image = true;
    }
  }
  CopyRange(text, from, text.size, out);
  return true;
}

/*** Tangled start tags ***/

// Where a start tag holds the "<p" of the next paragraph, the two share the
// rest of the tag: the outer one reads its own bytes up to that "<p" and then
// everything the inner one reads (the inner one's "</p>" in the tag ends both
// reads, as its '>' ends the tag). So each paragraph reads a chain of start
// tags, and its style text is the last complete one of that chain in the text
// the deeper depths left. As long as no change adds or removes markup (the
// checks below), the deeper depths change a chain only by dropping the style
// text its member read (the last one left) or, for runs, by putting a division
// before a member, which ends the tag there and holds a copy of the run's
// style. Each chain is then kept as a list of its style texts that the depths
// take from the back and extend at the front, from the deepest member up.

struct ChainStyle {
  std::uint32_t first = 0;  // its bytes in the text (a copy's: the bytes copied)
  std::uint32_t last = 0;
  std::uint32_t division = 0;  // index + 1 of the run record whose division holds it, or 0
};

struct ChainParagraph {
  std::uint32_t open = 0;
  std::uint32_t start_end = 0;  // the '>' that ends its start tag, or 0
  std::uint32_t close = 0;      // the '<' of its "</p>"
  std::uint32_t depth = 0;
  std::uint32_t breaks = 0;     // the tags that ended runs at its depth before it closed
  std::uint32_t order = 0;      // closing order
  std::uint32_t own_first = 0;  // its complete style texts before the inner "<p"
  std::uint32_t own_last = 0;   // (one past the last)
  std::int64_t inner = -1;      // the paragraph whose "<p" stands in its start tag
  std::int64_t outer = -1;
  std::uint32_t chain = 0;
  std::uint32_t division = 0;  // index + 1 of its run's first record when a division goes before it
  ChainStyle style;
  bool has_style = false;
  bool closed = false;
  bool image = false;
  bool span = false;
  bool reading_at_inner = false;  // its style text would run on into the inner paragraph
};

class ChainScan {
 public:
  explicit ChainScan(ByteView text) : text_(text) {}

  // Finds every paragraph, its chain and its own style texts.
  void Run() {
    MarkupState markup;
    std::vector<std::uint32_t> open;     // open paragraphs, from depth 0 on
    std::vector<std::uint32_t> pending;  // paragraphs whose start tag is open
    std::int64_t depth = 0;
    bool start_tag = false;  // of the paragraph opened last
    std::int64_t reader_of = -1;
    StyleReader reader;
    std::uint32_t closes = 0;
    for (std::uint32_t p = 0; p < text_.size; ++p) {
      p = Find(text_, p, markup.in_comment ? '-' : start_tag ? -1 : '<');
      if (p >= text_.size) break;
      bool closed = false;
      const bool examine = markup.Step(text_, p, closed);
      if (closed) {
        for (const std::uint32_t k : pending) nodes_[k].start_end = p;
        pending.clear();
        reader_of = -1;
        start_tag = false;
      }
      if (!examine) continue;
      if (text_.at(p) == '<') {
        const std::uint8_t name = Fold(text_.at(std::uint64_t{p} + 1));
        if (name == 'p') {
          start_tag = true;
          if (depth >= 0) {
            const auto k = static_cast<std::uint32_t>(nodes_.size());
            nodes_.emplace_back();
            ChainParagraph& node = nodes_.back();
            node.open = p;
            node.depth = static_cast<std::uint32_t>(depth);
            node.own_first = node.own_last = static_cast<std::uint32_t>(styles_.size());
            if (reader_of >= 0) {
              nodes_[reader_of].inner = k;
              nodes_[reader_of].reading_at_inner = reader.reading;
              node.outer = reader_of;
            }
            reader_of = k;
            reader = StyleReader{};
            pending.push_back(k);
            open.push_back(k);
          } else {
            reader_of = -1;
          }
          ++depth;
        } else {
          if (!open.empty()) {
            ChainParagraph& node = nodes_[open.back()];
            if (name == 'i' && MatchNoCaseAt(text_, p, "<img")) node.image = true;
            if (name == 's' && MatchNoCaseAt(text_, p, "<span")) node.span = true;
          }
          if (depth >= 0) {
            const auto level = static_cast<std::size_t>(depth);
            if (breaks_.size() <= level) breaks_.resize(level + 1, 0);
            ++breaks_[level];
          }
          if (name == '/' && MatchNoCaseAt(text_, p, "</p>")) {
            if (depth >= 1) {
              const std::uint32_t k = open.back();
              open.pop_back();
              ChainParagraph& node = nodes_[k];
              node.closed = true;
              node.close = p;
              node.order = closes++;
              node.breaks = node.depth < breaks_.size() ? breaks_[node.depth] : 0;
              if (!open.empty()) {
                nodes_[open.back()].image |= node.image;
                nodes_[open.back()].span |= node.span;
              }
              if (!pending.empty() && pending.back() == k) pending.pop_back();
              if (reader_of == k) reader_of = -1;
            }
            --depth;
          }
        }
      }
      if (start_tag && reader_of >= 0) {
        StyleText done;
        reader.Feed(text_, p, done);
        if (done.present) {
          styles_.push_back({done.first, done.last, 0});
          nodes_[reader_of].own_last = static_cast<std::uint32_t>(styles_.size());
        }
      }
    }
  }

  std::vector<ChainParagraph>& nodes() { return nodes_; }
  const std::vector<ChainStyle>& styles() const { return styles_; }

 private:
  ByteView text_;
  std::vector<ChainParagraph> nodes_;
  std::vector<ChainStyle> styles_;     // the own style texts of each paragraph in turn
  std::vector<std::uint32_t> breaks_;  // per depth
};

// A byte that can go on a " style=" begun before it.
bool IsStyleNameByte(std::uint8_t byte) {
  for (const char c : {'s', 't', 'y', 'l', 'e', '='})
    if (Fold(byte) == static_cast<std::uint8_t>(c)) return true;
  return false;
}

// Dropping a style text whose chain is read again later must not join the
// bytes around it into a " style=".
bool JoinsStyleName(ByteView text, std::uint32_t first, std::uint32_t last) {
  constexpr std::uint32_t kSide = 6;
  std::uint8_t joined[2 * kSide];
  const std::uint32_t before = std::min(first, kSide);
  for (std::uint32_t k = 0; k < before; ++k) joined[k] = text.at(first - before + k);
  for (std::uint32_t k = 0; k < kSide; ++k)
    joined[before + k] = text.at(std::uint64_t{last} + 1 + k);
  static const char kName[] = " style=";
  for (std::uint32_t s = 0; s < before; ++s) {
    bool match = true;
    for (std::uint32_t k = 0; k < 7 && match; ++k)
      match = Fold(joined[s + k]) == static_cast<std::uint8_t>(kName[k]);
    if (match) return true;
  }
  return false;
}

// All depths in one rebuild where start tags are tangled: the paragraphs are
// found once, then each depth, from the deepest, takes the style texts of its
// paragraphs from their chains and makes its records. Returns false where that
// could differ from the rebuild per depth.
class ChainRebuild {
 public:
  ChainRebuild(ByteView text, ParagraphChange change) : text_(text), change_(change) {}

  bool Find() {
    ChainScan scan(text_);
    scan.Run();
    nodes_ = std::move(scan.nodes());
    if (nodes_.empty()) return true;
    // Each chain gets room for the own style texts of its members and for one
    // division copy each.
    std::uint32_t max_depth = 0;
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
      max_depth = std::max(max_depth, nodes_[k].depth);
      if (nodes_[k].outer >= 0) continue;
      std::size_t room = 0;
      for (std::int64_t j = static_cast<std::int64_t>(k); j >= 0; j = nodes_[j].inner)
        room += nodes_[j].own_last - nodes_[j].own_first + 1;
      const auto chain = static_cast<std::uint32_t>(ends_.size());
      slots_.resize(slots_.size() + room);
      ends_.push_back(
          {static_cast<std::uint32_t>(slots_.size()), static_cast<std::uint32_t>(slots_.size())});
      for (std::int64_t j = static_cast<std::int64_t>(k); j >= 0; j = nodes_[j].inner)
        nodes_[j].chain = chain;
    }
    // The paragraphs by depth, each depth's closed ones in closing order.
    std::vector<std::uint32_t> order(nodes_.size());
    for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const ChainParagraph& x = nodes_[a];
      const ChainParagraph& y = nodes_[b];
      if (x.depth != y.depth) return x.depth > y.depth;
      if (x.closed != y.closed) return x.closed;
      return x.order < y.order;
    });
    const std::vector<ChainStyle>& own = scan.styles();
    for (std::size_t from = 0; from < order.size();) {
      std::size_t to = from;
      while (to < order.size() && nodes_[order[to]].depth == nodes_[order[from]].depth) ++to;
      for (std::size_t i = from; i < to; ++i) {
        if (!ReadStyle(nodes_[order[i]], own)) return false;
      }
      const bool made = change_ == ParagraphChange::kRunsToDivisions
                            ? MakeRuns(order, from, to)
                            : MakeImageParagraphs(order, from, to);
      if (!made) return false;
      from = to;
    }
    return CheckDrops();
  }

  std::vector<RunRecord>& runs() { return runs_; }
  std::vector<ParagraphRecord>& images() { return images_; }

 private:
  struct Ends {
    std::uint32_t front;
    std::uint32_t back;
  };

  // The paragraph's chain: its own style texts in front of the inner one's
  // chain, or of the inner paragraph's division.
  bool ReadStyle(ChainParagraph& node, const std::vector<ChainStyle>& own) {
    Ends& ends = ends_[node.chain];
    if (node.inner >= 0) {
      if (node.reading_at_inner) return false;
      const ChainParagraph& inner = nodes_[node.inner];
      if (inner.division != 0) {
        const RunRecord& lead = runs_[inner.division - 1];
        ends.back = ends.front;
        slots_[--ends.front] = {lead.style.first, lead.style.last, inner.division};
      }
    }
    for (std::uint32_t k = node.own_last; k > node.own_first; --k)
      slots_[--ends.front] = own[k - 1];
    node.has_style = ends.back > ends.front;
    if (node.has_style) node.style = slots_[ends.back - 1];
    return true;
  }

  // The record takes the paragraph's style text out of its chain.
  void TakeStyle(const ChainParagraph& node) {
    --ends_[node.chain].back;
    if (node.style.division != 0) {
      runs_[node.style.division - 1].bare = true;
    } else {
      drops_.push_back({node.style.first, node.style.last, node.outer >= 0});
    }
  }

  bool Plain(const ChainStyle& style) const {
    return !MovesMarkup(text_, {style.first, style.last, true}, change_);
  }

  static StyleText Text(const ChainStyle& style) { return {style.first, style.last, true}; }

  // One depth's runs, as RunState finds them.
  bool MakeRuns(const std::vector<std::uint32_t>& order, std::size_t from, std::size_t to) {
    const std::size_t start = runs_.size();
    bool open = false;
    std::uint32_t breaks = 0;
    std::uint32_t lead = 0;  // the run's first paragraph
    std::uint32_t members = 0;
    std::size_t first = 0;
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t k = order[i];
      const ChainParagraph& node = nodes_[k];
      if (!node.closed) break;
      if (node.breaks != breaks) open = false;
      breaks = node.breaks;
      if (!node.has_style) continue;
      if (open) {
        const ChainStyle& a = nodes_[lead].style;
        const ChainStyle& b = node.style;
        if (!Plain(a) || !Plain(b)) return false;
        const std::uint32_t length = a.last - a.first;
        bool same = b.last - b.first == length;
        for (std::uint32_t q = 0; q <= length && same; ++q)
          same = text_.at(std::uint64_t{a.first} + q) == text_.at(std::uint64_t{b.first} + q);
        if (same) {
          if (members == 1) {
            first = runs_.size();
            runs_.push_back(Record(lead, ++run_ids_, 0, first));
            runs_.back().count = 1;
            nodes_[lead].division = static_cast<std::uint32_t>(first + 1);
          }
          runs_.push_back(Record(k, runs_[first].run, members++, first));
          ++runs_[first].count;
          continue;
        }
      }
      open = true;
      lead = k;
      members = 1;
    }
    for (std::size_t r = start; r < runs_.size(); ++r) TakeStyle(nodes_[run_nodes_[r]]);
    return true;
  }

  RunRecord Record(std::uint32_t k, std::uint32_t run, std::uint32_t index, std::size_t lead) {
    const ChainParagraph& node = nodes_[k];
    run_nodes_.push_back(k);
    RunRecord record{run, 0, index, Text(node.style), node.open, node.close + 3, lead};
    record.division = node.style.division;
    return record;
  }

  bool MakeImageParagraphs(const std::vector<std::uint32_t>& order, std::size_t from,
                           std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const ChainParagraph& node = nodes_[order[i]];
      if (!node.closed || !node.has_style || !node.image || !node.span || node.start_end == 0)
        continue;
      images_.push_back({Text(node.style), node.open, node.start_end, node.close});
      TakeStyle(node);
    }
    return true;
  }

  // The records' style texts hold no markup and dropping them makes none.
  // Where a shallower paragraph reads the chain again, the bytes around a
  // dropped style text (after any dropped right behind it) must not join into
  // a " style=", and no other change may stand among the bytes that count.
  bool CheckDrops() {
    std::vector<std::uint32_t> points;
    for (const DroppedStyle& drop : drops_) {
      if (MovesMarkup(text_, {drop.first, drop.last, true}, change_)) return false;
      points.push_back(drop.first);
    }
    for (const RunRecord& record : runs_) {
      if (record.division != 0 && MovesMarkup(text_, record.style, change_)) return false;
      if (record.index == 0) points.push_back(record.open);
      points.push_back(record.close);
    }
    for (const ParagraphRecord& record : images_) {
      points.push_back(record.start_end + 1);
      points.push_back(record.end_open);
    }
    std::sort(points.begin(), points.end());
    std::vector<DroppedStyle> sorted = drops_;
    std::sort(sorted.begin(), sorted.end(),
              [](const DroppedStyle& a, const DroppedStyle& b) { return a.first < b.first; });
    for (std::size_t d = 0; d < sorted.size(); ++d) {
      // The drops right next to it may or may not have been made when the
      // chain is read again; one that has not leaves an apostrophe or a
      // blank at the join, which no " style=" runs across and which ends
      // every tag name.
      std::uint32_t last = sorted[d].last;
      std::size_t e = d + 1;
      for (; e < sorted.size() && sorted[e].first == last + 1; ++e) last = sorted[e].last;
      const StyleText style{sorted[d].first, sorted[d].last, true};
      if (JoinsMarkup(text_, style, std::uint64_t{style.last} + 1) ||
          JoinsMarkup(text_, style, std::uint64_t{last} + 1))
        return false;
      if (e < sorted.size() && sorted[e].first <= std::uint64_t{last} + JoinReach(text_, style))
        return false;
      if (!sorted[d].read_again) continue;
      std::uint32_t first = sorted[d].first;
      for (std::size_t b = d; b > 0 && sorted[b - 1].last + 1 == first; --b)
        first = sorted[b - 1].first;
      if (!IsStyleNameByte(text_.at(std::uint64_t{last} + 1))) continue;
      if (JoinsStyleName(text_, sorted[d].first, last) || JoinsStyleName(text_, first, last))
        return false;
      const auto near = std::upper_bound(points.begin(), points.end(), last);
      if (near != points.end() && *near <= std::uint64_t{last} + 7) return false;
    }
    return true;
  }

  struct DroppedStyle {
    std::uint32_t first;
    std::uint32_t last;
    bool read_again;
  };

  ByteView text_;
  ParagraphChange change_;
  std::vector<ChainParagraph> nodes_;
  std::vector<ChainStyle> slots_;  // the chains' lists
  std::vector<Ends> ends_;         // per chain
  std::vector<RunRecord> runs_;
  std::vector<ParagraphRecord> images_;
  std::vector<DroppedStyle> drops_;
  std::vector<std::uint32_t> run_nodes_;  // the paragraph of each run record
  std::uint32_t run_ids_ = 0;
};

/*** The common frame ***/

// The current text: the starting text (the work text, or a piece of another
// text), then the work output once a rebuild has written it. A further
// rebuild first copies the output into the work text ("the rebuilt text, at
// its new length, is the text of the next depth"), so the last result is
// written from where it was built.
class CurrentText {
 public:
  explicit CurrentText(WorkFile& work) : work_(work), start_(work.text.view()) {}
  CurrentText(WorkFile& work, ByteView start) : work_(work), start_(start) {}

  ByteView view() const {
    switch (state_) {
      case kStart: return start_;
      case kText: return work_.text.view();
      case kOutput: break;
    }
    return {work_.output.data(), work_.output.size()};
  }

  // Runs `write(text, out)` once to measure and once into the work output.
  // kNotApplicable when the writer declines (nothing has changed then).
  RebuildResult Replace(auto write) {
    if (state_ == kOutput && !Adopt()) return RebuildResult::kFailed;
    const ByteView text = view();
    Measure measure;
    if (!write(text, measure)) return RebuildResult::kNotApplicable;
    if (measure.size > kMaxLength) return RebuildResult::kFailed;
    work_.output = Output(measure.size);
    write(text, work_.output);
    if (!work_.output.ok()) return RebuildResult::kFailed;
    state_ = kOutput;
    return RebuildResult::kDone;
  }

  // Makes the first `size` bytes of `bytes` the current text.
  void Take(Buffer bytes, std::uint32_t size) {
    work_.text.bytes = std::move(bytes);
    work_.text.n = size;
    work_.output = Output(0);
    state_ = kText;
  }

 private:
  bool Adopt() {
    const std::uint32_t size = work_.output.size();
    if (work_.text.bytes.size() < size) {
      work_.text.bytes = Buffer(size);
      if (!work_.text.bytes) return false;
    }
    CopyBytes(size, work_.text.bytes.data(), work_.output.data());
    work_.text.n = size;
    work_.output = Output(0);
    state_ = kText;
    return true;
  }

  enum State : std::uint8_t { kStart, kText, kOutput };
  WorkFile& work_;
  ByteView start_;
  State state_ = kStart;
};

// A buffer that bytes are appended to, growing as needed.
class Joined {
 public:
  explicit Joined(std::uint64_t capacity) : buffer_(capacity) {}

  bool Append(ByteView bytes) {
    if (size_ + bytes.size > kMaxLength) return false;
    if (bytes.size > buffer_.size() - size_) {
      const std::uint64_t capacity =
          std::max<std::uint64_t>(2 * buffer_.size(), size_ + bytes.size);
      Buffer grown(capacity);
      if (!grown) return false;
      CopyBytes(static_cast<std::uint32_t>(size_), grown.data(), buffer_.data());
      buffer_ = std::move(grown);
    }
    CopyBytes(bytes.size, buffer_.data() + size_, bytes.data);
    size_ += bytes.size;
    return true;
  }

  std::uint64_t size() const { return size_; }
  void Truncate(std::uint64_t size) { size_ = size; }
  Buffer& buffer() { return buffer_; }

 private:
  Buffer buffer_;
  std::uint64_t size_ = 0;
};

// The part of the work a rebuild does.
struct Scope {
  std::size_t min_level = 0;  // shallower depths are left as they are
  // With `keep_end`, every rebuilt text must end in the state the source
  // ends in (kNotApplicable otherwise): the text after it reads it so.
  bool keep_end = false;
  std::int64_t end_depth = 0;
  bool end_in_comment = false;
};

// The scope of a text (`survey` is its survey) that other text follows, or
// of one that ends where `outer` ends and inherits its need.
Scope KeepingEnd(const DepthSurvey& survey, bool followed, const Scope& outer) {
  Scope scope{1, followed || outer.keep_end};
  if (scope.keep_end) {
    scope.end_depth = survey.end_depth;
    scope.end_in_comment = survey.end_in_comment;
  }
  return scope;
}

bool EndsAsBefore(const DepthSurvey& survey, const Scope& scope) {
  return !scope.keep_end ||
         (survey.end_depth == scope.end_depth && survey.end_in_comment == scope.end_in_comment);
}

/*** Paragraphs at depth 0 ***/

// A paragraph that opens at depth 0 (or at the base depth given), from its
// '<' to just after its closing "</p>" (or to the end of the text when it
// stays open).
struct TopParagraph {
  std::uint32_t open = 0;
  std::uint32_t end = 0;
  bool tangled = false;  // one of its start tags is tangled
};

// Below depth 0 no depth changes anything, so the text between these
// paragraphs stays as it is until depth 0 itself is rebuilt.
std::vector<TopParagraph> FindTopParagraphs(ByteView text, std::int64_t base) {
  std::vector<TopParagraph> paragraphs;
  MarkupState markup;
  std::int64_t depth = 0;
  bool start_tag = false;  // of the paragraph opened last
  bool inside = false;     // paragraphs.back() is open
  for (std::uint32_t p = 0; p < text.size; ++p) {
    const bool tangle = start_tag && !markup.in_comment && Tangles(text, p);
    if (tangle && inside) paragraphs.back().tangled = true;
    bool closed = false;
    const bool examine = markup.Step(text, p, closed);
    if (closed) start_tag = false;
    if (!examine || text.at(p) != '<') continue;
    if (MatchNoCaseAt(text, p, "<p")) {
      if (depth == base) {
        paragraphs.push_back({p, text.size, tangle});
        inside = true;
      }
      start_tag = true;
      ++depth;
    } else if (MatchNoCaseAt(text, p, "</p>")) {
      if (--depth == base && inside) {
        paragraphs.back().end = p + 4;
        inside = false;
      }
    }
  }
  return paragraphs;
}

/*** The rebuilds ***/

// Runs one of the two changes: DepthFinder and write_depth rebuild one depth,
// AllFinder and write_all every depth at once.
template <class DepthFinder, class AllFinder, class Wanted, class WriteDepth, class WriteAll>
class Rebuilder {
 public:
  Rebuilder(Wanted wanted, WriteDepth write_depth, WriteAll write_all)
      : wanted_(wanted), write_depth_(write_depth), write_all_(write_all) {}

  RebuildResult Run(CurrentText& text, DepthOrder order) {
    work_left_ = kWorkPerByte * text.view().size + kWorkFloor;
    switch (order) {
      case DepthOrder::kByDepth: return ByDepth(text, {});
      case DepthOrder::kAllAtOnce: return AllAtOnce(text, {});
      case DepthOrder::kChains: return Chains(text);
      case DepthOrder::kByTopParagraph:
        shallow_ = 0;  // every tangled paragraph taken apart, however shallow
        return ByTopParagraphOrByDepth(text);
      case DepthOrder::kAuto: break;
    }
    RebuildResult result = AllAtOnce(text, {});
    if (result == RebuildResult::kNotApplicable) result = Chains(text);
    if (result != RebuildResult::kNotApplicable) return result;
    return ByTopParagraphOrByDepth(text);
  }

 private:
  // One rebuild per depth, from the deepest. `wanted_` tells from the survey
  // whether a depth may hold records; the others are passed over unchanged.
  RebuildResult ByDepth(CurrentText& text, Scope scope) {
    DepthSurvey survey = SurveyDepths(text.view());
    for (std::int64_t level = static_cast<std::int64_t>(survey.styled.size()) - 1;
         level >= static_cast<std::int64_t>(scope.min_level); --level) {
      const auto depth = static_cast<std::size_t>(level);
      if (depth >= survey.styled.size() || !wanted_(survey, depth)) continue;
      bool changed = false;
      if (!Charge(text.view().size)) return RebuildResult::kFailed;
      if (ByLevel(text, level, changed) != RebuildResult::kDone) return RebuildResult::kFailed;
      if (!changed) continue;
      if (!Charge(text.view().size)) return RebuildResult::kFailed;
      survey = SurveyDepths(text.view());
      if (!EndsAsBefore(survey, scope)) return RebuildResult::kNotApplicable;
    }
    return RebuildResult::kDone;
  }

  RebuildResult ByLevel(CurrentText& text, std::int64_t level, bool& changed) {
    DepthFinder finder(text.view());
    ScanLevel(text.view(), level, finder);
    changed = !finder.records().empty();
    if (!changed) return RebuildResult::kDone;
    const auto& records = finder.records();
    // The records hold positions in the text as it is; Replace may first move
    // an earlier depth's output into the work text, which keeps the bytes.
    const RebuildResult result =
        text.Replace([&](ByteView view, auto& out) { return write_depth_(view, records, out); });
    return result == RebuildResult::kDone ? result : RebuildResult::kFailed;
  }

  // Every depth found in one scan and written in one rebuild.
  RebuildResult AllAtOnce(CurrentText& text, Scope scope) {
    AllFinder finder(text.view(), scope.min_level);
    if (!ScanAllLevels(text.view(), finder)) return RebuildResult::kNotApplicable;
    const auto& records = finder.records();
    for (const auto& record : records) {
      if (MovesMarkup(text.view(), record.style, kChange) ||
          JoinsMarkup(text.view(), record.style, std::uint64_t{record.style.last} + 1))
        return RebuildResult::kNotApplicable;
    }
    if (records.empty()) return RebuildResult::kDone;
    const RebuildResult result =
        text.Replace([&](ByteView view, auto& out) { return write_all_(view, records, out); });
    if (result == RebuildResult::kDone && scope.keep_end &&
        !EndsAsBefore(SurveyDepths(text.view()), scope))
      return RebuildResult::kNotApplicable;
    return result;
  }

  // Every depth in one rebuild where start tags are tangled.
  RebuildResult Chains(CurrentText& text) {
    ChainRebuild chains(text.view(), kChange);
    if (!chains.Find()) return RebuildResult::kNotApplicable;
    if constexpr (kChange == ParagraphChange::kRunsToDivisions) {
      return WriteRecords(text, chains.runs());
    } else {
      return WriteRecords(text, chains.images());
    }
  }

  RebuildResult WriteRecords(CurrentText& text, const auto& records) {
    if (records.empty()) return RebuildResult::kDone;
    return text.Replace([&](ByteView view, auto& out) { return write_all_(view, records, out); });
  }

  RebuildResult ByTopParagraphOrByDepth(CurrentText& text) {
    const RebuildResult result = ByParagraphs(text, 0, Scope{}, 0);
    if (result != RebuildResult::kNotApplicable) return result;
    return ByDepth(text, {});
  }

  // The paragraphs that open at depth `base` hold every change of the deeper
  // depths, and a change of one never reaches another: between them the
  // text is at depth `base`, outside comments, with no paragraph or run of a
  // deeper depth open. So the deeper depths are rebuilt piece by piece, each
  // piece as a text of its own: the untangled paragraphs in runs with the
  // single rebuild, a tangled one again paragraph by paragraph one depth
  // down (or depth by depth). Then depth `base` is rebuilt once on the joined
  // pieces. This holds as long as each rebuilt piece, and the whole text
  // where `outer` asks for it, still ends in the state its source ends in,
  // which is checked; kNotApplicable where it does not (the text is then
  // unchanged).
  RebuildResult ByParagraphs(CurrentText& text, std::int64_t base, const Scope& outer,
                             int nesting) {
    const ByteView source = text.view();
    const std::vector<TopParagraph> paragraphs = FindTopParagraphs(source, base);
    // Rebuilding mostly adds a little.
    Joined joined(std::uint64_t{source.size} + source.size / 16 + 64);
    WorkFile scratch;  // the work buffers of the pieces
    std::uint32_t from = 0;
    if (base > 0) {
      // The text is one paragraph; every piece starts at depth `base`, so the
      // first one after the '<' that opens it.
      if (!joined.Append({source.data, 1})) return RebuildResult::kFailed;
      from = 1;
    }
    std::size_t first = 0;  // the first paragraph of the untangled ones before `k`
    for (std::size_t k = 0; k <= paragraphs.size(); ++k) {
      if (k < paragraphs.size() && !paragraphs[k].tangled) continue;
      const std::uint32_t to = k < paragraphs.size() ? paragraphs[k].open : source.size;
      RebuildResult result =
          Untangled(source, paragraphs, first, k, from, to, outer, joined, scratch);
      if (result == RebuildResult::kDone && k < paragraphs.size()) {
        result = RebuildPiece(source, paragraphs[k].open, paragraphs[k].end, nesting + 1, outer,
                              joined, scratch);
      }
      if (result != RebuildResult::kDone) return result;
      if (k < paragraphs.size()) from = paragraphs[k].end;
      first = k + 1;
    }
    scratch = WorkFile{};
    text.Take(std::move(joined.buffer()), static_cast<std::uint32_t>(joined.size()));
    bool changed = false;
    const RebuildResult result = ByLevel(text, base, changed);
    if (result == RebuildResult::kDone && changed &&
        !EndsAsBefore(SurveyDepths(text.view()), outer))
      return RebuildResult::kNotApplicable;
    return result;
  }

  // The text from `from` to `to`, holding the untangled paragraphs first to
  // last - 1: in one piece if the single rebuild applies to it, else one
  // piece per paragraph.
  RebuildResult Untangled(ByteView source, const std::vector<TopParagraph>& paragraphs,
                          std::size_t first, std::size_t last, std::uint32_t from, std::uint32_t to,
                          const Scope& outer, Joined& joined, WorkFile& scratch) {
    if (from >= to) return RebuildResult::kDone;
    if (first == last) {
      // No paragraph opens here: nothing changes before the base depth does.
      return joined.Append({source.data + from, to - from}) ? RebuildResult::kDone
                                                            : RebuildResult::kFailed;
    }
    const std::uint64_t mark = joined.size();
    const RebuildResult result = RebuildPiece(source, from, to, -1, outer, joined, scratch);
    if (result != RebuildResult::kNotApplicable) return result;
    joined.Truncate(mark);
    for (std::size_t k = first; k < last; ++k) {
      const std::uint32_t end = k + 1 < last ? paragraphs[k].end : to;
      const RebuildResult one = RebuildPiece(source, from, end, 0, outer, joined, scratch);
      if (one != RebuildResult::kDone) return one;
      from = end;
    }
    return RebuildResult::kDone;
  }

  // Rebuilds the depths from 1 of the text from `from` to `to` as a text of
  // its own (a position past its end reads as 0, as in a zero tail), and
  // appends the result. Where the single rebuild does not apply: with a
  // `nesting` below 0, kNotApplicable; with one above 0 (a tangled paragraph,
  // that many levels down), paragraph by paragraph one depth down, up to a
  // limit; else depth by depth.
  RebuildResult RebuildPiece(ByteView source, std::uint32_t from, std::uint32_t to, int nesting,
                             const Scope& outer, Joined& joined, WorkFile& scratch) {
    const ByteView piece{source.data + from, to - from};
    const bool followed = to < source.size;
    DepthSurvey survey;
    if (followed || outer.keep_end || nesting > 0) survey = SurveyDepths(piece);
    const Scope scope = KeepingEnd(survey, followed, outer);
    CurrentText text(scratch, piece);
    RebuildResult result = AllAtOnce(text, scope);
    // Taking a shallow paragraph apart costs more than its few rebuilds.
    if (result == RebuildResult::kNotApplicable && nesting > 0 && nesting <= kMaxNesting &&
        survey.styled.size() > shallow_) {
      WorkFile work;
      CurrentText parts(work, piece);
      result = ByParagraphs(parts, 1, scope, nesting);
      if (result == RebuildResult::kDone) {
        return joined.Append(parts.view()) ? RebuildResult::kDone : RebuildResult::kFailed;
      }
    }
    if (result == RebuildResult::kNotApplicable && nesting >= 0) {
      CurrentText again(scratch, piece);  // whatever was tried before
      result = ByDepth(again, scope);
      if (result == RebuildResult::kDone) {
        return joined.Append(again.view()) ? RebuildResult::kDone : RebuildResult::kFailed;
      }
    }
    if (result != RebuildResult::kDone) return result;
    return joined.Append(text.view()) ? RebuildResult::kDone : RebuildResult::kFailed;
  }

  // Takes `bytes` of rescanning from what is left for the depth by depth
  // rebuilds; false once that is spent.
  bool Charge(std::uint64_t bytes) {
    if (bytes > work_left_) return false;
    work_left_ -= bytes;
    return true;
  }

  static constexpr ParagraphChange kChange = std::is_same_v<AllFinder, AllRunsFinder>
                                                 ? ParagraphChange::kRunsToDivisions
                                                 : ParagraphChange::kImageParagraphs;

  // Tangled paragraphs inside tangled paragraphs are taken apart this many
  // levels down; deeper ones are rebuilt depth by depth.
  static constexpr int kMaxNesting = 32;
  // Tangled paragraphs with no more depths than this are rebuilt depth by
  // depth.
  std::size_t shallow_ = 8;
  // The depth by depth rebuilds rescan the whole text (or piece) once per
  // depth. On ordinary pages that is a few times the text; broken markup
  // that defeats every single rebuild (a style text running on into the
  // next paragraph's start tag, nested thousands deep) would make it grow
  // with the square of the text, hours for a few megabytes. Past this many
  // bytes rescanned the pass gives up instead, leaving the target alone.
  static constexpr std::uint64_t kWorkPerByte = 64;
  static constexpr std::uint64_t kWorkFloor = std::uint64_t{1} << 30;
  std::uint64_t work_left_ = 0;

  Wanted wanted_;
  WriteDepth write_depth_;
  WriteAll write_all_;
};

template <class DepthFinder, class AllFinder>
RebuildResult Rebuild(CurrentText& text, DepthOrder order, auto wanted, auto write_depth,
                      auto write_all) {
  Rebuilder<DepthFinder, AllFinder, decltype(wanted), decltype(write_depth), decltype(write_all)>
      rebuilder(wanted, write_depth, write_all);
  return rebuilder.Run(text, order);
}

bool HasParagraph(ByteView text) {
  for (std::uint32_t p = Find(text, 0, '<'); p < text.size; p = Find(text, p + 1, '<')) {
    if (MatchNoCaseAt(text, p, "<p")) return true;
  }
  return false;
}

int RunParagraphPass(const char* source, const char* target, ParagraphChange change,
                     float left_offset, float top_offset) {
  WorkFile work;
  // Each rebuild's output is sized from what it inserts, so no growth room is
  // reserved up front.
  int result = 0;
  ByteView rebuilt;
  if (LoadWorkFile(source, 0, work) >= 0 && HasParagraph(work.text.view()) &&
      RebuildParagraphs(work, change, left_offset, top_offset, DepthOrder::kAuto, rebuilt) ==
          RebuildResult::kDone) {
    result = WriteTarget(target, rebuilt.data, rebuilt.size - 2) ? 1 : 0;
  }
  FreeWorkFile(work);
  return result;
}

}  // namespace

RebuildResult RebuildParagraphs(WorkFile& work, ParagraphChange change, float left_offset,
                                float top_offset, DepthOrder order, ByteView& result) {
  CurrentText text(work);
  RebuildResult outcome;
  if (change == ParagraphChange::kRunsToDivisions) {
    const auto write = [](ByteView view, const std::vector<RunRecord>& records, auto& out) {
      return WriteRuns(view, records, out);
    };
    outcome = Rebuild<RunFinder, AllRunsFinder>(
        text, order,
        [](const DepthSurvey& survey, std::size_t level) { return survey.styled[level] >= 2; },
        write, write);
  } else {
    const std::string offsets = OffsetStyle(left_offset, top_offset);
    outcome = Rebuild<ImageParagraphFinder, AllImageParagraphsFinder>(
        text, order,
        [](const DepthSurvey& survey, std::size_t level) {
          return survey.styled_image_span[level];
        },
        [&](ByteView view, const std::vector<ParagraphRecord>& records, auto& out) {
          return WriteImageParagraphs(view, records, offsets, out);
        },
        [&](ByteView view, const std::vector<ParagraphRecord>& records, auto& out) {
          return WriteAllImageParagraphs(view, records, offsets, out);
        });
  }
  result = text.view();
  return outcome;
}

}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLMoveStylePropatyAddDiv(const char* source,
                                                                    const char* target, int, int) {
  return wp::GuardPass([&] {
    return wp::RunParagraphPass(source, target, wp::ParagraphChange::kRunsToDivisions, 0, 0);
  });
}

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLPStyleChangeDiv(const char* source, const char* target,
                                                             float left_offset, float top_offset,
                                                             int) {
  return wp::GuardPass([&] {
    return wp::RunParagraphPass(source, target, wp::ParagraphChange::kImageParagraphs, left_offset,
                                top_offset);
  });
}

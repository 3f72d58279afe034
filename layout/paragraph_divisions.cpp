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
// each depth rebuilding the text that the deeper ones left. A paragraph opens
// at every "<p" (any case, so "<pre" and "<param" count too) and closes at
// every "</p>", outside comments. The style text of a paragraph runs from the
// blank of " style=" in its start tag to the second apostrophe after it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "frame/work_file.h"
#include "webprep.h"

namespace wp {
namespace {

/*** The scan of one depth ***/

struct StyleText {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool present = false;
  std::uint32_t length() const { return last - first + 1; }
};

// Runs over the text once for paragraphs that open at `level`, calling the
// handler's hooks:
//   OpenParagraph(p)          a paragraph of the level begins at the '<' p
//   StartTagEnd(p)            the '>' that ends its start tag
//   TagInParagraph(p)         a '<' inside it (nested paragraphs included)
//   CloseParagraph(p, style)  its "</p>" begins at p
//   TagOutside(p)             a '<' outside it that does not begin "<p"
template <class Handler>
void ScanLevel(ByteView text, std::int64_t level, Handler& handler) {
  bool in_tag = false;
  bool in_comment = false;
  bool target = false;
  bool start_tag = false;
  bool style_flag = false;
  int quotes = 0;
  std::uint32_t style_first = 0;
  StyleText style;
  std::int64_t depth = 0;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    const std::uint8_t c = text.at(p);
    if (c == '<') {
      in_tag = true;
      if (MatchExactAt(text, p + 1, "!--")) in_comment = true;
    }
    if (in_comment && MatchExactAt(text, p, "-->")) in_comment = false;
    if (c == '>' && !in_comment) {
      if (target && start_tag) handler.StartTagEnd(p);
      in_tag = false;
      start_tag = false;
      continue;
    }
    if (!in_tag || in_comment) continue;
    if (c == '<') {
      if (!target) {
        if (MatchNoCaseAt(text, p, "<p")) {
          if (depth == level) {
            target = true;
            start_tag = true;
            style_flag = false;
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
    if (target && start_tag) {
      if (!style_flag) {
        if (MatchNoCaseAt(text, p, " style=")) {
          style_flag = true;
          style_first = p;
          quotes = 0;
        }
      } else if (c == '\'' && ++quotes == 2) {
        style = {style_first, p, true};
        style_flag = false;
      }
    }
  }
}

/*** Which depths can change ***/

// One scan over the text that follows every paragraph at once and tells, for
// each depth, whether a paragraph closes there with what a pass needs: a
// style text (at least the bytes " style=" somewhere in the paragraph), and
// an image and a span. It never misses a depth that the depth's own scan
// would act on, so the depths it rules out are passed over unchanged, and
// flat documents cost one scan per changed depth instead of one per depth.
struct DepthSurvey {
  std::vector<std::uint32_t> styled;  // per depth: closed paragraphs with a style
  std::vector<bool> styled_image_span;
};

DepthSurvey SurveyDepths(ByteView text) {
  struct Open {
    bool style = false;
    bool image = false;
    bool span = false;
  };
  DepthSurvey survey;
  std::vector<Open> open;  // the open paragraphs from depth 0 on
  std::int64_t depth = 0;
  bool in_tag = false;
  bool in_comment = false;
  for (std::uint32_t p = 0; p < text.size; ++p) {
    const std::uint8_t c = text.at(p);
    if (c == '<') {
      in_tag = true;
      if (MatchExactAt(text, p + 1, "!--")) in_comment = true;
    }
    if (in_comment && MatchExactAt(text, p, "-->")) in_comment = false;
    if (c == '>' && !in_comment) {
      in_tag = false;
      continue;
    }
    if (!in_tag || in_comment) continue;
    if (c == '<') {
      if (!open.empty()) {
        if (MatchNoCaseAt(text, p, "<img")) open.back().image = true;
        if (MatchNoCaseAt(text, p, "<span")) open.back().span = true;
      }
      if (MatchNoCaseAt(text, p, "<p")) {
        if (depth >= 0) open.emplace_back();
        ++depth;
      } else if (MatchNoCaseAt(text, p, "</p>")) {
        if (depth >= 1) {
          const Open closed = open.back();
          open.pop_back();
          const std::size_t level = open.size();
          if (survey.styled.size() <= level) {
            survey.styled.resize(level + 1, 0);
            survey.styled_image_span.resize(level + 1, false);
          }
          if (closed.style) {
            ++survey.styled[level];
            if (closed.image && closed.span) survey.styled_image_span[level] = true;
          }
          if (!open.empty()) {
            // What lies in a paragraph lies in the one around it too.
            open.back().style |= closed.style;
            open.back().image |= closed.image;
            open.back().span |= closed.span;
          }
        }
        --depth;
      }
    }
    if (!open.empty() && MatchNoCaseAt(text, p, " style=")) open.back().style = true;
  }
  return survey;
}

/*** Output sinks: the rebuilds run once to measure and once to write ***/

struct Measure {
  std::uint64_t size = 0;
  void Bytes(const std::uint8_t*, std::size_t count) { size += count; }
  void Text(const char* s) { size += std::char_traits<char>::length(s); }
};

void CopyRange(ByteView text, std::uint32_t from, std::uint32_t to, auto& out) {
  if (to > from) out.Bytes(text.data + from, to - from);
}

/*** Runs of paragraphs with the same style ***/

struct RunRecord {
  std::uint32_t run = 0;    // run id
  std::uint32_t count = 0;  // members, in a run's first record; 0 in the others
  std::uint32_t index = 0;  // place in the run
  StyleText style;
  std::uint32_t open = 0;   // the paragraph's '<'
  std::uint32_t close = 0;  // the '>' of its "</p>"
};

class RunFinder {
 public:
  explicit RunFinder(ByteView text) : text_(text) {}

  void OpenParagraph(std::uint32_t p) { open_ = p; }
  void StartTagEnd(std::uint32_t) {}
  void TagInParagraph(std::uint32_t) {}
  void TagOutside(std::uint32_t) { run_open_ = false; }

  void CloseParagraph(std::uint32_t p, const StyleText& style) {
    const RunRecord paragraph{0, 0, 0, style, open_, p + 3};
    if (!run_open_) {
      if (style.present) StartRun(paragraph);
      return;
    }
    if (!style.present) return;  // the run stays open across it
    if (!SameStyle(style)) {
      StartRun(paragraph);
      return;
    }
    if (members_ == 1) {
      first_ = records_.size();
      records_.push_back(lead_);
      records_.back().count = 1;
    }
    records_.push_back(paragraph);
    records_.back().run = run_id_;
    records_.back().index = members_++;
    ++records_[first_].count;
  }

  std::vector<RunRecord>& records() { return records_; }

 private:
  void StartRun(const RunRecord& paragraph) {
    run_open_ = true;
    lead_ = paragraph;
    lead_.run = ++run_id_;
    members_ = 1;
  }

  bool SameStyle(const StyleText& style) const {
    for (std::uint32_t k = 0; k < lead_.style.length(); ++k) {
      if (text_.at(std::uint64_t{style.first} + k) !=
          text_.at(std::uint64_t{lead_.style.first} + k))
        return false;
    }
    return true;
  }

  ByteView text_;
  std::vector<RunRecord> records_;
  std::uint32_t open_ = 0;
  bool run_open_ = false;
  RunRecord lead_;  // the run's first paragraph, recorded once a second one joins
  std::uint32_t run_id_ = 0;
  std::uint32_t members_ = 0;
  std::size_t first_ = 0;
};

// A run becomes "<div" + style text + ">", CR LF, its paragraphs without their
// style texts, CR LF, "</div>".
void WriteRuns(ByteView text, const std::vector<RunRecord>& records, auto& out) {
  std::uint32_t from = 0;
  std::uint32_t last_index = 0;
  for (const RunRecord& record : records) {
    if (record.index == 0) {
      CopyRange(text, from, record.open, out);
      out.Text("<div");
      out.Bytes(text.data + record.style.first, record.style.length());
      out.Text(">\r\n");
      from = record.open;
      last_index = record.count - 1;
    }
    CopyRange(text, from, record.style.first, out);
    from = record.style.last + 1;
    CopyRange(text, from, record.close, out);
    from = record.close;
    if (record.index == last_index) out.Text(">\r\n</div");
  }
  CopyRange(text, from, text.size, out);
}

/*** Paragraphs that hold an image and a span ***/

struct ParagraphRecord {
  StyleText style;
  std::uint32_t open = 0;       // the paragraph's '<'
  std::uint32_t start_end = 0;  // the '>' that ends its start tag
  std::uint32_t end_open = 0;   // the '<' of its "</p>"
};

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
    // A start tag still open at the "</p>" has no content to wrap.
    if (style.present && image_ && span_ && start_end_ != 0)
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

// A paragraph becomes its start tag without the style text, "<div" + style
// text + ">", its content with every image tag given the offset style, then
// "</div>" and its "</p>".
void WriteImageParagraphs(ByteView text, const std::vector<ParagraphRecord>& records,
                          const std::string& offsets, auto& out) {
  std::uint32_t from = 0;
  for (const ParagraphRecord& record : records) {
    CopyRange(text, from, record.style.first, out);
    CopyRange(text, record.style.last + 1, record.start_end + 1, out);
    out.Text("<div");
    if (text.at(record.style.first) != ' ') out.Text(" ");
    out.Bytes(text.data + record.style.first, record.style.length());
    out.Text(">");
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
}

/*** The common frame ***/

// Rebuilds `work.text` depth by depth. `Finder` collects the records of one
// depth, `write(text, records, out)` writes its rebuild, and `wanted` tells
// from the survey whether a depth may hold records. Returns false when memory
// runs out or the text would pass the 32-bit length.
template <class Finder>
bool RebuildByDepth(WorkFile& work, auto wanted, auto write) {
  DepthSurvey survey = SurveyDepths(work.text.view());
  for (std::int64_t level = static_cast<std::int64_t>(survey.styled.size()) - 1; level >= 0;
       --level) {
    const auto depth = static_cast<std::size_t>(level);
    if (depth >= survey.styled.size() || !wanted(survey, depth)) continue;
    const ByteView text = work.text.view();
    Finder finder(text);
    ScanLevel(text, level, finder);
    if (finder.records().empty()) continue;

    Measure measure;
    write(text, finder.records(), measure);
    if (measure.size > 0xFFFFFFFFu) return false;
    work.output = Output(measure.size);
    write(text, finder.records(), work.output);
    if (!work.output.ok()) return false;

    // The rebuilt text, at its new length, is the text of the next depth.
    Document next;
    next.bytes = Buffer(work.output.size());
    if (!next.bytes) return false;
    CopyBytes(work.output.size(), next.bytes.data(), work.output.data());
    next.n = work.output.size();
    work.text = std::move(next);
    work.output = Output(0);
    survey = SurveyDepths(work.text.view());
  }
  return true;
}

bool HasParagraph(ByteView text) {
  for (std::uint32_t p = 0; p < text.size; ++p) {
    if (text.at(p) == '<' && MatchNoCaseAt(text, p, "<p")) return true;
  }
  return false;
}

// Loads the source, rebuilds it and writes the target. 0 when the source
// cannot be loaded, holds no "<p" at all (nothing is written), or memory runs
// out, or the target cannot be written.
template <class Finder>
int RunParagraphPass(const char* source, const char* target, auto wanted, auto write) {
  WorkFile work;
  // Each depth's output is sized from what it inserts, so no growth room is
  // reserved up front.
  if (LoadWorkFile(source, 0, work) < 0 || !HasParagraph(work.text.view())) {
    FreeWorkFile(work);
    return 0;
  }
  int result = 0;
  if (RebuildByDepth<Finder>(work, wanted, write))
    result = WriteTarget(target, work.text.data(), work.text.n - 2) ? 1 : 0;
  FreeWorkFile(work);
  return result;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLMoveStylePropatyAddDiv(const char* source,
                                                                    const char* target, int, int) {
  return wp::GuardPass([&] {
    return wp::RunParagraphPass<wp::RunFinder>(
        source, target,
        [](const wp::DepthSurvey& survey, std::size_t level) { return survey.styled[level] >= 2; },
        [](wp::ByteView text, const std::vector<wp::RunRecord>& records, auto& out) {
          wp::WriteRuns(text, records, out);
        });
  });
}

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLPStyleChangeDiv(const char* source, const char* target,
                                                             float left_offset, float top_offset,
                                                             int) {
  return wp::GuardPass([&] {
    const std::string offsets = wp::OffsetStyle(left_offset, top_offset);
    return wp::RunParagraphPass<wp::ImageParagraphFinder>(
        source, target,
        [](const wp::DepthSurvey& survey, std::size_t level) {
          return survey.styled_image_span[level];
        },
        [&offsets](wp::ByteView text, const std::vector<wp::ParagraphRecord>& records, auto& out) {
          wp::WriteImageParagraphs(text, records, offsets, out);
        });
  });
}

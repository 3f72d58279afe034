// Copies the header and footer divisions that Word writes into a separate
// header file into the document itself: the header right after the body start
// tag, the footer right before the body end tag.
//
// The header file lives in the document's folder of supporting files, so the
// src values inside the copied divisions get a path prefix.
#include <cstring>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr std::uint32_t kHeader = 1;
constexpr std::uint32_t kFooter = 2;

// Word writes the attributes in exactly this shape; no other is looked for.
constexpr const char* kHeaderBytes = "style='mso-element:header' id=h1";
constexpr const char* kFooterBytes = "style='mso-element:footer' id=f1";

// A division of the header file, from its start tag's '<' to its end tag's '>'.
struct Division {
  bool found = false;    // its start tag was seen
  bool closing = false;  // its end tag has begun
  bool ended = false;    // its end tag's '>' was seen: `last` is set
  std::int64_t depth = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  bool exists() const { return ended; }
};

// The first header and the first footer division of the header file, each
// matched to its end tag by division depth.
void FindDivisions(ByteView text, Division& header, Division& footer) {
  TagScan scan;
  std::int64_t depth = 0;
  bool division_tag = false;  // inside a division start tag
  std::uint32_t division_first = 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t b = text.at(i);
    if (b == '<' && !scan.in_comment) {
      division_tag = false;
      if (MatchTagNameAt(text, i, "<div")) {
        division_tag = true;
        division_first = i;
        ++depth;
      } else if (MatchTagNameAt(text, i, "</div")) {
        for (Division* d : {&header, &footer}) {
          if (d->found && !d->closing && d->depth == depth) d->closing = true;
        }
        --depth;
      }
    } else if (b == '>' && scan.InsideTag()) {
      division_tag = false;
      for (Division* d : {&header, &footer}) {
        if (d->closing && !d->ended) {
          d->ended = true;
          d->last = i;
        }
      }
    } else if (division_tag && scan.InsideTag()) {
      for (auto [d, bytes] : {std::pair{&header, kHeaderBytes}, std::pair{&footer, kFooterBytes}}) {
        if (!d->found && MatchExactAt(text, i, bytes)) {
          d->found = true;
          d->depth = depth;
          d->first = division_first;
        }
      }
    }
    scan.Step(text, i);
  }
}

// The insertion points: the '>' of the body start tag and the '<' of the body end tag.
struct Points {
  bool header = false;
  std::uint32_t header_at = 0;
  bool footer = false;
  std::uint32_t footer_at = 0;
};

Points FindPoints(ByteView text, std::uint32_t options) {
  Points points;
  if ((options & (kHeader | kFooter)) == 0) return points;
  TagScan scan;
  bool body_tag = false;
  bool body_seen = false;
  // Only '<' and '>' change the scan's state, so it jumps from one to the next.
  const ByteSet tag_bytes{'<', '>'};
  for (std::uint32_t i = tag_bytes.Next(text.data, 0, text.size); i < text.size;
       i = tag_bytes.Next(text.data, i + 1, text.size)) {
    const std::uint8_t b = text.data[i];
    if (b == '<' && !scan.in_comment) {
      if ((options & kHeader) && !body_seen && MatchTagNameAt(text, i, "<body")) {
        body_seen = true;
        body_tag = true;
      }
      if ((options & kFooter) && MatchTagNameAt(text, i, "</body")) {
        points.footer = true;
        points.footer_at = i;
        break;
      }
    } else if (b == '>' && body_tag && scan.InsideTag()) {
      body_tag = false;
      points.header = true;
      points.header_at = i;
      if (!(options & kFooter)) break;
    }
    scan.Step(text, i);
  }
  return points;
}

// Copies a division into `out` (or only counts, when `out` is null) and
// returns how many src values got the prefix. Inside a tag (comments
// included), "src=" makes a prefix due; it is written before the first byte
// that follows a double quote, and a '>' cancels it.
std::uint32_t CopyDivision(ByteView text, const Division& division, const char* prefix,
                           std::size_t prefix_length, Output* out) {
  if (prefix_length == 0 && out == nullptr) return 0;
  TagScan scan;
  bool due = false;
  std::uint32_t prefixed = 0;
  for (std::uint32_t j = division.first; j <= division.last; ++j) {
    const std::uint8_t b = text.at(j);
    if (due && j > division.first && text.at(j - 1) == '"') {
      due = false;
      ++prefixed;
      if (out != nullptr) out->Bytes(reinterpret_cast<const std::uint8_t*>(prefix), prefix_length);
    }
    if (out != nullptr) out->Byte(b);
    scan.Step(text, j);
    if (b == '>') {
      due = false;
    } else if (scan.in_tag && MatchAttributeAt(text, j, "src")) {
      due = true;
    }
  }
  return prefixed;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fHTMLApeendHeaderFooter(const char* source,
                                                                const char* target,
                                                                const char* header_file,
                                                                const char* src_prefix, int options,
                                                                int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::Document header_doc;
    if (!wp::ReadSource(header_file, header_doc)) return 0;
    const auto bits = static_cast<std::uint32_t>(options);
    const wp::ByteView text = doc.view();
    const wp::ByteView header_text = header_doc.view();
    const char* prefix = src_prefix != nullptr ? src_prefix : "";
    const std::size_t prefix_length = std::strlen(prefix);

    const wp::Points points = wp::FindPoints(text, bits);
    wp::Division header;
    wp::Division footer;
    wp::FindDivisions(header_text, header, footer);
    const bool put_header = (bits & wp::kHeader) && points.header && header.exists();
    const bool put_footer = (bits & wp::kFooter) && points.footer && footer.exists();

    // Room for the document, both divisions, their line breaks and prefixes.
    std::uint64_t capacity = text.size - 2;
    if (put_header) {
      capacity +=
          2 + (header.last - header.first + 1) +
          std::uint64_t{wp::CopyDivision(header_text, header, prefix, prefix_length, nullptr)} *
              prefix_length;
    }
    if (put_footer) {
      capacity +=
          4 + (footer.last - footer.first + 1) +
          std::uint64_t{wp::CopyDivision(header_text, footer, prefix, prefix_length, nullptr)} *
              prefix_length;
    }
    if (capacity > UINT32_MAX) return 0;
    wp::Output out(capacity);
    const std::uint32_t length = text.size - 2;
    std::uint32_t copied = 0;  // bytes before this index are in the output
    if (put_header) {
      out.Bytes(doc.data(), points.header_at + 1);
      out.Text("\r\n");
      wp::CopyDivision(header_text, header, prefix, prefix_length, &out);
      copied = points.header_at + 1;
    }
    if (put_footer) {
      // The body end tag comes after the body start tag's '>'.
      out.Bytes(doc.data() + copied, points.footer_at - copied);
      out.Text("\r\n");
      wp::CopyDivision(header_text, footer, prefix, prefix_length, &out);
      out.Text("\r\n");
      copied = points.footer_at;
    }
    out.Bytes(doc.data() + copied, length - copied);
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size()) ? 1 : 0;
  });
}

// Copies the header and footer divisions that Word writes into a separate
// header file into the document itself: the header right after the body start
// tag, the footer right before the body end tag.
//
// The header file lives in the document's folder of supporting files, so the
// src values inside the copied divisions get a path prefix.
#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "platform/platform.h"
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

// The body tags are found by a scan that follows only what can decide them.
// Comments begin at a "<!--" outside a comment and end at a '>' after "--",
// whatever the tags around them; outside a comment only a '<' before '!',
// 'b' or "/b" (either case) can begin "<!--", "<body" or "</body". From the
// body start tag to its '>' every '<' and '>' is stepped, as that '>' must
// close a tag. The stops come from the masks of each block of 64 bytes, the
// dashes before a '>' carried over from the block before; a '<' in the last
// two bytes of a block is always a stop, as the bytes after it are in the
// next block.
Points FindPoints(ByteView text, std::uint32_t options) {
  Points points;
  if ((options & (kHeader | kFooter)) == 0) return points;
  TagScan scan;  // in_comment always; in_tag while in the body start tag
  bool body_tag = false;
  bool body_seen = false;
  std::uint64_t dashes_before = 0;
  const std::uint64_t last_two = std::uint64_t{3} << 62;
  for (std::uint64_t base = 0; base < text.size; base += 64) {
    const ByteMasks64 block(text, base);
    const std::uint64_t opens = block.Equal('<');
    const std::uint64_t closes = block.Equal('>');
    const std::uint64_t dashes = block.Equal('-');
    const std::uint64_t comment_ends = CommentCloseBits(closes, dashes, dashes_before);
    dashes_before = dashes;
    const std::uint64_t bs = block.EqualAnyFolded('b');
    const std::uint64_t openers =
        opens & ((block.Equal('!') | bs) >> 1 | (block.Equal('/') >> 1 & bs >> 2) | last_two);
    std::uint64_t ahead = ~std::uint64_t{0};
    for (;;) {
      const std::uint64_t stops = ahead & (scan.in_comment ? comment_ends
                                           : body_tag      ? opens | closes
                                                           : openers);
      if (stops == 0) break;
      const int k = std::countr_zero(stops);
      const auto i = static_cast<std::uint32_t>(base + k);
      ahead = ~std::uint64_t{1} << k;
      if (text.data[i] == '<') {
        if ((options & kHeader) && !body_seen && MatchTagNameAt(text, i, "<body")) {
          body_seen = true;
          body_tag = true;
        }
        if ((options & kFooter) && MatchTagNameAt(text, i, "</body")) {
          points.footer = true;
          points.footer_at = i;
          return points;
        }
      } else if (body_tag && scan.InsideTag()) {
        body_tag = false;
        points.header = true;
        points.header_at = i;
        if (!(options & kFooter)) return points;
      }
      scan.Step(text, i);
    }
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

// Bytes of a buffer written as one part of the target.
struct Piece {
  const std::uint8_t* bytes;
  std::uint32_t size;
};

// Writes the pieces one after the other as the whole target, as WriteTarget
// writes one buffer: opened or created, written, cut to the length written.
template <std::size_t kCount>
bool WritePieces(const char* path, const Piece (&pieces)[kCount]) {
  platform::File file;
  if (!file.Open(path, OpenMode::kOpenAlways)) return false;
  std::uint64_t size = 0;
  for (const Piece& piece : pieces) {
    if (piece.size > 0 && !file.WriteAll(piece.bytes, piece.size)) return false;
    size += piece.size;
  }
  return file.Truncate(size);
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

    // The inserted bytes: each division with its line breaks and prefixes.
    const auto room = [&](const wp::Division& division, std::uint32_t breaks) {
      return breaks + (division.last - division.first + 1) +
             std::uint64_t{
                 wp::CopyDivision(header_text, division, prefix, prefix_length, nullptr)} *
                 prefix_length;
    };
    const std::uint64_t header_room = put_header ? room(header, 2) : 0;
    const std::uint64_t footer_room = put_footer ? room(footer, 4) : 0;
    const std::uint32_t length = text.size - 2;
    if (length + header_room + footer_room > UINT32_MAX) return 0;
    wp::Output header_bytes(header_room);
    wp::Output footer_bytes(footer_room);
    if (put_header) {
      header_bytes.Text("\r\n");
      wp::CopyDivision(header_text, header, prefix, prefix_length, &header_bytes);
    }
    if (put_footer) {
      footer_bytes.Text("\r\n");
      wp::CopyDivision(header_text, footer, prefix, prefix_length, &footer_bytes);
      footer_bytes.Text("\r\n");
    }
    if (!header_bytes.ok() || !footer_bytes.ok()) return 0;
    // The document goes out in pieces around the divisions, from its own buffer.
    const std::uint32_t header_at = put_header ? points.header_at + 1 : 0;
    // The body end tag comes after the body start tag's '>'.
    const std::uint32_t footer_at = put_footer ? points.footer_at : header_at;
    const wp::Piece pieces[] = {{doc.data(), header_at},
                                {header_bytes.data(), header_bytes.size()},
                                {doc.data() + header_at, footer_at - header_at},
                                {footer_bytes.data(), footer_bytes.size()},
                                {doc.data() + footer_at, length - footer_at}};
    return wp::WritePieces(target, pieces) ? 1 : 0;
  });
}

// Finding the style attributes of the markup quickly.
//
// The style passes read the style attributes of tags, and every '<' outside
// a comment sets their reading anew: until a style attribute begins, only
// '<' and '>' (which move the head scan) and the places where "style=" may
// begin count. The scan here passes over everything else sixteen bytes at a
// time and hands each style attribute to the pass, which steps it as far as
// it needs and says where to go on.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "css/style_sheet.h"
#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"

namespace wp::style_attributes {

// Whether the '<' or '>' at `i` does no more to the scan than open or close
// markup: a '<' can only open a comment before '!', the head before 'h' or
// 'H', or close the head before '/', and a '>' inside a comment may end it.
// The others go to HeadScan::Step.
inline bool PlainAngle(const HeadScan& scan, ByteView text, std::uint32_t i) {
  if (text.data[i] == '>') return !scan.in_comment;
  const std::uint8_t next = text.at(std::uint64_t{i} + 1);
  return !((next == '!' && !scan.in_comment) || ((next | 0x20) == 'h' && !scan.in_head) ||
           (next == '/' && scan.in_head));
}

// Whether the '>' at `i` lies in a comment and does not close it: there it
// changes nothing.
inline bool InsideCommentClose(const HeadScan& scan, ByteView text, std::uint32_t i) {
  return scan.in_comment && text.data[i] == '>' &&
         !(i >= 2 && text.data[i - 1] == '-' && text.data[i - 2] == '-');
}

// HeadScan::Step, with the plain cases cut short.
inline bool StepScan(HeadScan& scan, ByteView text, std::uint32_t i) {
  const std::uint8_t c = text.data[i];
  if ((c | 2) != '>') return scan.in_markup;
  if (InsideCommentClose(scan, text, i)) return scan.in_markup;
  if (!PlainAngle(scan, text, i)) return scan.Step(text, i);
  scan.in_markup = c == '<';
  return scan.in_markup;
}

// The bytes of a block of sixteen (or of the bytes left when fewer remain)
// that the scan stops at, one bit per byte.
struct Stops {
  unsigned angles = 0;  // '<' and '>'
  unsigned opens = 0;   // '<'
  unsigned turns = 0;   // '<' before '!', 'h' or 'H': a comment or the head may begin
  unsigned styles = 0;  // 's' or 'S' with '=' five bytes on: "style=" may begin
};

// The stops of the block from `from`, which lies below the view's size.
inline Stops StopBlock(ByteView text, std::uint32_t from) {
  const std::uint8_t* d = text.data;
  Stops stops;
#ifdef WP_BYTE_SEARCH_SSE2
  if (std::uint64_t{from} + 21 <= text.size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 1));
    const __m128i equals = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 5));
    const __m128i open = _mm_cmpeq_epi8(v, _mm_set1_epi8('<'));
    const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
    const __m128i turn = _mm_and_si128(
        open,
        _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('!')),
                     _mm_cmpeq_epi8(_mm_or_si128(next, _mm_set1_epi8(0x20)), _mm_set1_epi8('h'))));
    const __m128i style =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('s')),
                      _mm_cmpeq_epi8(equals, _mm_set1_epi8('=')));
    stops.angles = static_cast<unsigned>(_mm_movemask_epi8(angle));
    stops.opens = static_cast<unsigned>(_mm_movemask_epi8(open));
    stops.turns = static_cast<unsigned>(_mm_movemask_epi8(turn));
    stops.styles = static_cast<unsigned>(_mm_movemask_epi8(style));
    return stops;
  }
#endif
  const std::uint32_t count = std::min<std::uint32_t>(16, text.size - from);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint8_t c = d[from + k];
    const std::uint8_t next = text.at(std::uint64_t{from} + k + 1);
    const unsigned bit = 1u << k;
    if ((c | 2) == '>') stops.angles |= bit;
    if (c == '<') stops.opens |= bit;
    if (c == '<' && (next == '!' || (next | 0x20) == 'h')) stops.turns |= bit;
    if ((c | 0x20) == 's' && text.at(std::uint64_t{from} + k + 5) == '=') stops.styles |= bit;
  }
  return stops;
}

// MatchAttributeAt(text, j, "style") for a stop of Stops::styles, which has
// 's' or 'S' at j and '=' at j + 5 inside the view: the four letters between
// are compared at once (setting bit 5 folds only 'T', 'Y', 'L' and 'E' onto
// their lower-case letters).
inline bool StyleAttributeAt(ByteView text, std::uint32_t j) {
  if (j == 0 || !IsSpaceTabCrLf(text.data[j - 1])) return false;
  std::uint32_t letters;
  std::memcpy(&letters, text.data + j + 1, sizeof letters);
  std::uint32_t wanted;
  std::memcpy(&wanted, "tyle", sizeof wanted);
  return (letters | 0x20202020u) == wanted;
}

// Calls `on_style(scan, i)` for each style attribute outside the head (and,
// unless `in_comments`, outside comments) whose name begins at `i` with no
// style attribute read since the last '<' outside a comment; it returns the
// index of the last byte it stepped, after which no style attribute is read
// any more. Returns whether there was a style attribute.
template <class OnStyle>
bool ForEachStyleAttribute(ByteView text, bool in_comments, OnStyle&& on_style) {
  HeadScan scan;
  bool styled = false;
  std::uint32_t from = 0;
  while (from < text.size) {
    const Stops stops = StopBlock(text, from);
    std::uint64_t next = std::uint64_t{from} + 16;
    if (!scan.in_comment && !scan.in_head && stops.turns == 0) {
      // Outside comments and the head, and with no '<' that may begin
      // either, every '<' opens markup and every '>' closes it: at a byte,
      // the scan is in markup when the last of them before it was a '<'.
      const auto in_markup_before = [&](unsigned bits) {
        const unsigned angles = stops.angles & bits;
        if (angles == 0) return scan.in_markup;
        return ((stops.opens >> (std::bit_width(angles) - 1)) & 1) != 0;
      };
      bool handed = false;
      for (unsigned styles = stops.styles; styles != 0; styles &= styles - 1) {
        const auto k = static_cast<std::uint32_t>(std::countr_zero(styles));
        const std::uint32_t j = from + k;
        if (!in_markup_before((1u << k) - 1) || !StyleAttributeAt(text, j)) continue;
        scan.in_markup = true;
        next = std::uint64_t{on_style(scan, j)} + 1;
        handed = styled = true;
        break;
      }
      if (!handed) scan.in_markup = in_markup_before(0xFFFFu);
    } else {
      for (unsigned hits = stops.angles | stops.styles; hits != 0; hits &= hits - 1) {
        const std::uint32_t j = from + static_cast<std::uint32_t>(std::countr_zero(hits));
        const std::uint8_t c = text.data[j];
        if ((c | 2) == '>') {
          if (PlainAngle(scan, text, j)) {
            scan.in_markup = c == '<';
          } else if (!InsideCommentClose(scan, text, j)) {
            (void)scan.Step(text, j);
          }
          continue;
        }
        if (!scan.in_markup || scan.in_head || (scan.in_comment && !in_comments) ||
            !StyleAttributeAt(text, j))
          continue;
        next = std::uint64_t{on_style(scan, j)} + 1;
        styled = true;
        break;
      }
    }
    if (next >= text.size) break;
    from = static_cast<std::uint32_t>(next);
  }
  return styled;
}

}  // namespace wp::style_attributes

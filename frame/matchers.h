// Byte matchers, classifiers, the decimal reader and the standard scan state.
//
// A pattern is a zero-terminated ASCII string; pattern byte k is compared with
// the byte at position + k. The folding matchers compare a document byte 'A'
// to 'Z' as its lower-case letter and every other byte (128 to 255 included)
// unchanged, so their patterns are written in lower case. All reads go through
// ByteView::at(), so a comparison that reaches either end of the view fails.
#pragma once

#include <cstdint>

#include "frame/buffer.h"

namespace wp {

inline constexpr std::uint8_t Fold(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 32) : b;
}
inline constexpr bool IsSpaceTabCrLf(std::uint8_t b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

namespace detail {

// Matches the pattern at the position; on success `end` is the position just
// after it. Inline: the scans call the matchers at nearly every byte.
template <bool kFold>
inline bool MatchPrefix(ByteView text, std::uint32_t position, const char* pattern,
                        std::uint64_t& end) {
  std::uint64_t i = position;
  for (const char* p = pattern; *p != 0; ++p, ++i) {
    std::uint8_t b = text.at(i);
    if (kFold) b = Fold(b);
    if (b != static_cast<std::uint8_t>(*p)) return false;
  }
  end = i;
  return true;
}

}  // namespace detail

// Plain prefix match, exact bytes.
[[nodiscard]] inline bool MatchExactAt(ByteView text, std::uint32_t position, const char* pattern) {
  std::uint64_t end = 0;
  return detail::MatchPrefix<false>(text, position, pattern, end);
}
// Plain prefix match, folding.
[[nodiscard]] inline bool MatchNoCaseAt(ByteView text, std::uint32_t position,
                                        const char* pattern) {
  std::uint64_t end = 0;
  return detail::MatchPrefix<true>(text, position, pattern, end);
}
// Folding; the byte after the pattern is a space, '>', TAB, CR or LF.
[[nodiscard]] inline bool MatchTagNameAt(ByteView text, std::uint32_t position,
                                         const char* pattern) {
  std::uint64_t end = 0;
  if (!detail::MatchPrefix<true>(text, position, pattern, end)) return false;
  const std::uint8_t after = text.at(end);
  return after == ' ' || after == '>' || after == '\t' || after == '\r' || after == '\n';
}
// Folding; followed by '=' and preceded by a space, TAB, LF or CR.
[[nodiscard]] inline bool MatchAttributeAt(ByteView text, std::uint32_t position,
                                           const char* pattern) {
  if (position == 0) return false;
  std::uint64_t end = 0;
  if (!detail::MatchPrefix<true>(text, position, pattern, end)) return false;
  return text.at(end) == '=' && IsSpaceTabCrLf(text.before(position));
}
// Folding; followed by a space, TAB, CR, LF or '{', preceded by a space, TAB, LF or CR.
[[nodiscard]] inline bool MatchSelectorAt(ByteView text, std::uint32_t position,
                                          const char* pattern) {
  if (position == 0) return false;
  std::uint64_t end = 0;
  if (!detail::MatchPrefix<true>(text, position, pattern, end)) return false;
  const std::uint8_t after = text.at(end);
  return (IsSpaceTabCrLf(after) || after == '{') && IsSpaceTabCrLf(text.before(position));
}
// Folding; followed by ':', preceded by a space, apostrophe, ';', TAB, LF or CR.
[[nodiscard]] inline bool MatchPropertyAt(ByteView text, std::uint32_t position,
                                          const char* pattern) {
  if (position == 0) return false;
  std::uint64_t end = 0;
  if (!detail::MatchPrefix<true>(text, position, pattern, end)) return false;
  const std::uint8_t b = text.before(position);
  return text.at(end) == ':' && (IsSpaceTabCrLf(b) || b == '\'' || b == ';');
}
// As MatchPropertyAt, and a '{' may also precede.
[[nodiscard]] inline bool MatchRulePropertyAt(ByteView text, std::uint32_t position,
                                              const char* pattern) {
  if (position == 0) return false;
  std::uint64_t end = 0;
  if (!detail::MatchPrefix<true>(text, position, pattern, end)) return false;
  const std::uint8_t b = text.before(position);
  return text.at(end) == ':' && (IsSpaceTabCrLf(b) || b == '\'' || b == ';' || b == '{');
}

// Exact comparison of pattern bytes 0 to count - 1 with the text. When the
// pattern ends at index k before count bytes were compared, the result is
// true only when k == count - 1. A count of 0 compares the first byte only.
[[nodiscard]] bool MatchCountedAt(ByteView text, std::uint32_t position, const char* pattern,
                                  std::uint32_t count);

// The byte before `position` is TAB, LF, CR or a space and the byte at it an
// ASCII letter.
[[nodiscard]] bool IsAttributeStart(ByteView text, std::uint32_t position);

// A space, LF, CR or '>' (TAB is not a name end here).
[[nodiscard]] inline constexpr bool IsNameEnd(std::uint8_t b) {
  return b == ' ' || b == '\n' || b == '\r' || b == '>';
}

// Reads bytes first..last (inclusive) loosely as a decimal: digits build the
// value, the first '.' starts the fraction, a '-' anywhere makes it negative,
// every other byte is passed over ("12pt" 12, "1,5" 15, "5-3" -53). (0, 0)
// means the whole zero-terminated text; first > last gives 0. The range is
// clipped to the view.
[[nodiscard]] double ParseDecimal(ByteView text, std::uint32_t first, std::uint32_t last);

// The in-tag and in-comment flags of a forward scan, in their standard form:
// '<' outside a comment opens a tag (and a comment when "<!--" starts there);
// '>' closes a tag, or ends a comment when "-->" ends at it.
struct TagScan {
  bool in_tag = false;
  bool in_comment = false;

  void Step(ByteView text, std::uint32_t i) {
    const std::uint8_t b = text.at(i);
    if (b == '<') {
      if (!in_comment) {
        in_tag = true;
        if (MatchNoCaseAt(text, i, "<!--")) in_comment = true;
      }
    } else if (b == '>' && in_tag) {
      if (!in_comment) {
        in_tag = false;
      } else if (i >= 2 && MatchNoCaseAt(text, i - 2, "-->")) {
        in_tag = false;
        in_comment = false;
      }
    }
  }
  // Inside a tag proper, not a comment.
  bool InsideTag() const { return in_tag && !in_comment; }
};

}  // namespace wp

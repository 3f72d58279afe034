// Tidies what the removal of Office markup leaves behind: stray apostrophes,
// doubled separators and blanks in tags, style-sheet comments, empty rules.
#include "frame/matchers.h"
#include "office/byte_skip.h"
#include "office/office_markup.h"

namespace wp {
namespace {

bool IsBlankBeforeTagEnd(std::uint8_t b) {
  return b == ' ' || b == '\r' || b == '\n';
}

}  // namespace

std::uint32_t FindTagLitter(ByteView text, CutList& cuts) {
  cuts.Clear();
  bool in_tag = false;
  bool in_script = false;
  bool in_comment = false;
  std::uint32_t sheet_comment = kNoPosition;  // first byte of an open /* ... */
  std::uint32_t sheet_comment_opener = 0;     // its "/*"
  bool odd_apostrophes = false;
  std::uint32_t last_apostrophe = kNoPosition;
  bool in_double_quotes = false;
  std::uint32_t run_first = kNoPosition;  // a separator run: ';' and the blanks after it
  std::uint32_t run_last = 0;

  // Bytes that can matter: '<' and '>' everywhere, the comment markers in
  // comments, quotes and ';' in tags. A separator run reads every byte.
  const ByteSet outside{'<', '>'};
  const ByteSet comment{'<', '>', '/', '*', '-'};
  const ByteSet tag{'<', '>', '\'', '"', ';'};

  for (std::uint32_t i = 0; i < text.size; ++i) {
    if (run_first == kNoPosition) {
      if (in_comment) {
        i = comment.Next(text.data, i, text.size);
      } else if (in_tag && !in_script) {
        i = tag.Next(text.data, i, text.size);
      } else {
        i = outside.Next(text.data, i, text.size);
      }
      if (i >= text.size) break;
    }
    const std::uint8_t c = text.data[i];
    if (c == '<') {
      in_tag = true;
      if (!in_script) {
        if (MatchExactAt(text, i + 1, "script>")) in_script = true;
        if (MatchExactAt(text, i + 1, "!--")) in_comment = true;
      } else if (MatchExactAt(text, i + 1, "/script>")) {
        in_script = false;
      }
      continue;
    }

    if (c == '>') {
      in_tag = false;
      // An apostrophe left alone in the tag is the closing one of a value
      // whose declarations all went.
      if (odd_apostrophes && last_apostrophe != kNoPosition)
        cuts.Add(last_apostrophe, last_apostrophe);
      if (i >= 2 && text.at(i - 2) == '\r' && text.at(i - 1) == '\n') cuts.Add(i - 2, i - 1);
      odd_apostrophes = false;
      in_double_quotes = false;
      last_apostrophe = kNoPosition;
    }

    if (in_comment) {
      if (sheet_comment == kNoPosition) {
        if (MatchExactAt(text, i, "/*")) {
          sheet_comment = text.before(i) == ' ' ? i - 1 : i;
          sheet_comment_opener = i;
        }
      } else if (i >= sheet_comment_opener + 2 && MatchExactAt(text, i, "*/")) {
        cuts.Add(sheet_comment, ThroughCrLf(text, i + 1));
        sheet_comment = kNoPosition;
      }
      if (MatchExactAt(text, i, "-->")) {
        in_comment = false;
        sheet_comment = kNoPosition;
      }
    }

    if (!in_tag || in_script || in_comment) continue;
    if (c == '\'') {
      last_apostrophe = i;
      odd_apostrophes = !odd_apostrophes;
    } else if (c == '"') {
      in_double_quotes = !in_double_quotes;
    }
    if (!in_double_quotes && c == ';') {
      if (run_first == kNoPosition) run_first = i;
      run_last = i;
      continue;
    }
    if (run_first == kNoPosition) continue;
    if (!in_double_quotes && IsBlankBeforeTagEnd(c)) {
      run_last = i;
      if (text.at(std::uint64_t{i} + 1) != '>') continue;
    }
    // The run ends: one separator stays, and nothing before '>'.
    if (run_last != run_first) cuts.Add(run_first + 1, run_last);
    run_first = kNoPosition;
  }
  return cuts.count();
}

namespace {

enum class Special { kNone, kScript, kComment };

// Bytes that neither start a style rule nor count as its content.
bool IsRuleFiller(std::uint8_t b) {
  return IsSpaceTabCrLf(b) || b == ';' || b == '!' || b == '-';
}

// Whether the byte at `i` of a tag can start anything: '<', '>', and the
// first byte of ";'", "style='", "span", " >" and CR LF when the byte after
// it fits. More bytes may stop than need to; only none may be missed.
bool IsLitterStop(ByteView text, std::uint32_t i) {
  const std::uint8_t c = text.data[i];
  const std::uint8_t next = text.at(std::uint64_t{i} + 1);
  switch (c) {
    case '<':
    case '>': return true;
    case ';': return next == '\'';
    case 's': return next == 't' || next == 'p';
    case ' ': return next == '>';
    case '\r': return next == '\n';
    default: return false;
  }
}

// The first stop of a tag at or after `i`, or the size.
std::uint32_t NextLitterStop(ByteView text, std::uint32_t i) {
#ifdef WP_BYTE_SKIP_SSE2
  // Sixteen bytes and the byte after each at once.
  const auto eq = [](__m128i v, char b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(b)); };
  while (i < text.size && text.size - i >= 17) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + i + 1));
    __m128i hit = _mm_or_si128(eq(v, '<'), eq(v, '>'));
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, ';'), eq(w, '\'')));
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, 's'), _mm_or_si128(eq(w, 't'), eq(w, 'p'))));
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, ' '), eq(w, '>')));
    hit = _mm_or_si128(hit, _mm_and_si128(eq(v, '\r'), eq(w, '\n')));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  while (i < text.size && !IsLitterStop(text, i)) ++i;
  return i;
}

}  // namespace

std::uint32_t FindStyleAndTagLitter(std::uint8_t* bytes, std::uint32_t length, CutList& cuts) {
  cuts.Clear();
  const ByteView text{bytes, length};
  bool in_tag = false;
  bool in_special = false;
  Special mode = Special::kNone;
  std::uint32_t rule_start = kNoPosition;
  std::uint32_t brace = kNoPosition;
  bool in_braces = false;
  std::uint32_t pending_separator = kNoPosition;
  bool seen_other = false;

  // Outside comments only '<' and '>' and, in tags, the first bytes of the
  // tag patterns can matter; a comment holds the style sheet and reads every
  // byte.
  const ByteSet outside{'<', '>'};

  for (std::uint32_t i = 0; i < length; ++i) {
    if (mode != Special::kComment) {
      i = mode == Special::kNone && in_tag ? NextLitterStop(text, i)
                                           : outside.Next(bytes, i, length);
      if (i >= length) break;
    }
    const std::uint8_t c = bytes[i];
    if (c == '<') {
      in_tag = true;
      if (in_special) {
        if (mode == Special::kScript && MatchExactAt(text, i + 1, "/script>")) {
          mode = Special::kNone;
          in_special = false;
        }
      } else if (MatchExactAt(text, i + 1, "script>")) {
        mode = Special::kScript;
        in_special = true;
      } else if (MatchExactAt(text, i + 1, "!--")) {
        mode = Special::kComment;
        in_special = true;
      }
      continue;
    }
    if (c == '>') in_tag = false;
    const std::uint64_t next = std::uint64_t{i} + 1;

    if (mode == Special::kComment) {
      // Empty rules: a selector, its '{' and a '}' with only filler between.
      if (!IsRuleFiller(c)) {
        if (rule_start == kNoPosition) {
          // The '}' that closes a rule never starts the next one.
          if (c != '}') {
            rule_start = i;
            brace = kNoPosition;
          }
        } else if (c == '{') {
          brace = i;
        } else if (c == '}') {
          if (brace != kNoPosition) cuts.Add(rule_start, i);
          rule_start = kNoPosition;
          brace = kNoPosition;
        } else if (brace != kNoPosition) {
          rule_start = kNoPosition;
          brace = kNoPosition;
        }
      }
      // Doubled separators inside a rule's braces.
      if (c == '{') {
        in_braces = true;
        seen_other = true;
        pending_separator = kNoPosition;
      } else if (in_braces) {
        if (c == ';') {
          if (pending_separator == kNoPosition) {
            pending_separator = i;
            seen_other = false;
          } else if (!seen_other) {
            cuts.Add(pending_separator, i - 1);
            pending_separator = kNoPosition;
            seen_other = true;
          }
        } else if (!IsSpaceTabCrLf(c)) {
          seen_other = true;
          pending_separator = kNoPosition;
        }
      }
      if (c == '}') {
        in_braces = false;
        pending_separator = kNoPosition;
        seen_other = true;
        if (text.at(next) == '\r' && text.at(next + 1) == '\n' && text.at(next + 2) == ' ')
          cuts.Add(i + 3, i + 3);
      }
      if (c == '{' && text.at(next) == '\t') cuts.Add(i + 1, i + 1);
      if (c == ';' && text.at(next) == '\r' && text.at(next + 1) == '\n' &&
          text.at(next + 2) == '}')
        cuts.Add(i + 1, i + 2);
      if (MatchExactAt(text, i, "-->")) {
        in_braces = false;
        pending_separator = kNoPosition;
        seen_other = true;
        mode = Special::kNone;
        in_special = false;
        // A rule never runs on past the end of its comment.
        rule_start = kNoPosition;
        brace = kNoPosition;
      }
    }

    if (mode != Special::kNone || !in_tag) continue;
    if (c == ';' && text.at(next) == '\'' && text.at(next + 1) == '>') cuts.Add(i, i);
    if (MatchExactAt(text, i, "style='") && (text.at(next + 6) == ' ' || text.at(next + 6) == ';'))
      cuts.Add(i + 7, i + 7);
    if (c == ' ' && text.at(next) == '>') cuts.Add(i, i);
    if (c == '\r' && text.at(next) == '\n' && text.at(next + 1) == '>') cuts.Add(i, i + 1);
    if (MatchExactAt(text, i, "span\r\n")) {
      bytes[i + 4] = ' ';
      bytes[i + 5] = ' ';
    }
    if (MatchExactAt(text, i, "span  ")) cuts.Add(i + 5, i + 5);
  }
  return cuts.count();
}

}  // namespace wp

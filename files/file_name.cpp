// Replaces a file name by another inside the references of a document.
//
// When the host renames a file that belongs to a saved page (a picture, a
// frame page), every reference to it must follow. Only the name is replaced;
// a folder or path before it in the reference stays. Two kinds of reference:
// the values of href and src attributes, or, for the script of a frame set,
// the quoted value after `_href=` and the first quoted string of a
// `hreflist(` call.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "files/name_starts.h"
#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

struct Name {
  const char* bytes;
  std::uint32_t length;  // at least 1
};

bool EndsFileName(std::uint8_t b) {
  return b == ' ' || b == '>' || b == '\n' || b == '\r' || b == '\t' || b == '\'' || b == '"' ||
         b == '/';
}

/*** href and src attribute values ***/

// Inside a tag, white space and then href= or src= (any case) opens a value.
// White space right after the '=' is passed over; the second quote (double
// or apostrophe) ends the value, and so does a space before any quote. A name
// found in the value and followed by a byte that ends a file name is cut; the
// byte before it is not looked at, so the end of a longer name counts too.
// The in-tag flag stays set through a comment, so references there change.
//
// A '<' always starts a tag afresh: no value is open after it, and whether a
// comment is open depends only on where the comments begin and end. So the
// scan goes only through the tags that hold a place where the name begins,
// each from the last '<' before that place, and passes over the rest.

// Whether a comment is open at a given '<': one opens at each "<!--" and
// closes at the '>' of the next "-->" that follows it (that of "<!-->"
// itself included). Asked at positions that never go back, so every search
// covers new bytes.
class CommentState {
 public:
  explicit CommentState(ByteView text) : text_(text), next_(FindOpen(0)) {}

  // Whether a comment opened before the '<' at `at` is still open there.
  bool OpenBefore(std::uint32_t at) {
    while (next_ < at) {
      open_ = !open_;
      next_ = open_ ? FindClose(next_ + 2) : FindOpen(next_ + 1);
    }
    return open_;
  }

 private:
  // The '<' of the first "<!--" from `from` on, or the view's size.
  std::uint32_t FindOpen(std::uint32_t from) const {
    for (std::uint32_t i = FindBytePair(text_, from, '<', '!'); i < text_.size;
         i = FindBytePair(text_, i + 1, '<', '!'))
      if (MatchExactAt(text_, i + 2, "--")) return i;
    return text_.size;
  }
  // The '>' of the first "-->" that starts at `from` or later, or the view's size.
  std::uint32_t FindClose(std::uint32_t from) const {
    for (std::uint32_t i = FindBytePair(text_, from + 1, '-', '>'); i < text_.size;
         i = FindBytePair(text_, i + 1, '-', '>'))
      if (text_.data[i - 1] == '-') return i + 1;
    return text_.size;
  }

  ByteView text_;
  bool open_ = false;
  std::uint32_t next_;  // where the state changes next: a comment's '<' or its last '>'
};

// The first position from `i` on that holds '<' or '>', or a byte up to
// ' ' (white space among them) before "hr" or "sr" in either case: away from
// a value, the bytes that can change the scan in a tag. The view's size when
// there is none.
std::uint32_t NextTagStop(ByteView text, std::uint32_t i) {
  const std::uint8_t* data = text.data;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i open = _mm_set1_epi8('<');
  const __m128i close = _mm_set1_epi8('>');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i lower = _mm_set1_epi8(0x20);  // bit 5 folds only letters onto lower case
  const __m128i h = _mm_set1_epi8('h');
  const __m128i s = _mm_set1_epi8('s');
  const __m128i r = _mm_set1_epi8('r');
  // Sixteen positions a round while the two bytes after the last are inside the view.
  while (i < text.size && text.size - i >= 18) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i w =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1)), lower);
    const __m128i x =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2)), lower);
    const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(v, space), v);
    const __m128i name = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(w, h), _mm_cmpeq_epi8(w, s)),
                                       _mm_cmpeq_epi8(x, r));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)),
                     _mm_and_si128(blank, name));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return i + static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < text.size; ++i) {
    const std::uint8_t b = data[i];
    if (b == '<' || b == '>') return i;
    const std::uint8_t next = text.at(std::uint64_t{i} + 1) | 0x20;
    if (b <= ' ' && (next == 'h' || next == 's') && (text.at(std::uint64_t{i} + 2) | 0x20) == 'r')
      return i;
  }
  return text.size;
}

// In a value after its first byte: the tag's bytes and the bytes that end
// the value (a space only while no quote was seen). Every other byte is
// stepped without effect, apart from a place where the name begins.
struct ValueStops {
  ByteSet<5> bytes{'<', '>', '"', '\'', ' '};
};

// Scans the tag whose '<' stands at `open` up to the next '<' or the '>' that
// ends it, and returns where it stopped: that '<', or the byte after that '>'.
// `in_comment` tells whether a comment is open at the '<'.
std::uint32_t ScanTag(ByteView text, const files::NameStarts& starts, const Name& name,
                      const ValueStops& stops, std::uint32_t open, bool in_comment, CutList& cuts) {
  if (MatchExactAt(text, open + 1, "!--")) in_comment = true;
  const std::uint8_t* data = text.data;
  bool in_value = false;
  bool started = false;  // the value's first byte after the '=' was seen
  int quotes = 0;
  for (std::uint32_t i = open + 1; i < text.size; ++i) {
    if (!in_value) {
      i = NextTagStop(text, i);
    } else if (started) {
      i = stops.bytes.Next(data, i, static_cast<std::uint32_t>(starts.Next(i, text.size)));
    }
    if (i >= text.size) break;
    const std::uint8_t b = data[i];
    if (b == '<') return i;
    if (b == '>') {
      if (in_comment && data[i - 1] == '-' && data[i - 2] == '-') in_comment = false;
      if (!in_comment) return i + 1;
    }
    if (in_value) {
      if (!started && IsSpaceTabCrLf(b)) continue;
      started = true;
      if (b == '"' || b == '\'') {
        if (++quotes == 2) in_value = false;
        continue;
      }
      if (b != ' ' || quotes != 0) {
        if (starts.at(i) && EndsFileName(text.at(std::uint64_t{i} + name.length)))
          cuts.Add(i, i + name.length - 1);
        continue;
      }
      // The space that ends an unquoted value may start the next attribute.
      in_value = false;
    }
    if (!IsSpaceTabCrLf(b)) continue;
    // "hr" or "sr" first: most names after white space are neither.
    const std::uint8_t next = Fold(text.at(std::uint64_t{i} + 1));
    if ((next != 'h' && next != 's') || Fold(text.at(std::uint64_t{i} + 2)) != 'r') continue;
    std::uint32_t length = 0;
    if (MatchNoCaseAt(text, i + 1, "href=")) length = 5;
    if (MatchNoCaseAt(text, i + 1, "src=")) length = 4;
    if (length == 0) continue;
    in_value = true;
    started = false;
    quotes = 0;
    i += length;  // onto the '='
  }
  return text.size;
}

void FindAttributeReferences(ByteView text, const files::NameStarts& starts, const Name& name,
                             CutList& cuts) {
  CommentState comments(text);
  const ValueStops stops;
  std::uint32_t done = 0;  // the scan is outside any tag here
  for (std::uint64_t s = starts.Next(0, text.size); s < text.size;
       s = starts.Next(std::max<std::uint64_t>(s + 1, done), text.size)) {
    const auto at = static_cast<std::uint32_t>(s);
    const std::uint32_t open = FindLastByte(text, done, at + 1, '<');
    if (open > at) {
      done = at + 1;  // no tag began since the last one ended
      continue;
    }
    done = ScanTag(text, starts, name, stops, open, comments.OpenBefore(open), cuts);
  }
}

/*** Script references ***/

// `_href=` (any case), or white space and `hreflist(`, opens a reference.
// White space right after the '=' or '(' is passed over; the second double
// quote ends it, and so does a ')' in a hreflist call. While one double quote
// has been seen, a name that stands right after a byte and is followed by a
// double quote is cut: only a name that ends the first quoted string counts.
void FindScriptReferences(ByteView text, const files::NameStarts& starts, const Name& name,
                          CutList& cuts) {
  const ByteSet reference_starts{'_', ' ', '\t', '\r', '\n'};
  bool open = false;
  bool in_list = false;  // a hreflist( call
  bool started = false;
  int quotes = 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    // Until a reference opens, only a '_' or white space can start one.
    if (!open) {
      i = reference_starts.Next(text.data, i, text.size);
      if (i == text.size) break;
    }
    const std::uint8_t b = text.at(i);
    if (!open) {
      std::uint32_t length = 0;
      if (MatchNoCaseAt(text, i, "_href=")) {
        length = 6;
        in_list = false;
      } else if (IsSpaceTabCrLf(b) && MatchNoCaseAt(text, i + 1, "hreflist(")) {
        length = 10;
        in_list = true;
      }
      if (length == 0) continue;
      open = true;
      started = false;
      quotes = 0;
      i += length - 1;  // onto the '=' or '('
      continue;
    }
    if (!started && IsSpaceTabCrLf(b)) continue;
    started = true;
    if (in_list && b == ')') {
      open = false;
      continue;
    }
    if (b == '"' && ++quotes == 2) {
      open = false;
      continue;
    }
    if (quotes == 1 && starts.at(std::uint64_t{i} + 1) &&
        text.at(std::uint64_t{i} + 1 + name.length) == '"')
      cuts.Add(i + 1, i + name.length);
  }
}

// Appends a cut record over every occurrence of the name in the document's
// references; returns how many were appended.
std::uint32_t FindFileNameReferences(int mode, ByteView text, const Name& name, CutList& cuts) {
  const std::uint32_t before = cuts.count();
  const files::NameStarts starts(text, name.bytes, name.length);
  // Every cut begins where the name does.
  if (starts.Next(0, text.size) == text.size) return 0;
  if ((mode & 0xFFFF) == 1) {
    FindScriptReferences(text, starts, name, cuts);
  } else {
    FindAttributeReferences(text, starts, name, cuts);
  }
  return cuts.count() - before;
}

// Writes the first `length` source bytes to the destination with the
// replacement once in place of each run of bytes that the cuts cover (cuts
// that overlap or touch make one run; with an empty replacement the runs are
// only dropped). The cuts come in the order of their first bytes. Returns the
// bytes written. The destination needs room for `length` bytes and the
// replacement once per run; it may be the source itself when the replacement
// is no longer than the shortest cut, as every write then stays behind the
// bytes still to be read.
std::uint32_t ReplaceCutRuns(const CutList& cuts, const std::uint8_t* source, std::uint32_t length,
                             std::uint8_t* destination, const std::uint8_t* replacement,
                             std::uint32_t replacement_length) {
  std::uint32_t out = 0;
  std::uint32_t kept = 0;  // source[kept, run_first) is still to be copied
  std::uint32_t run_first = 0, run_end = 0;
  bool in_run = false;
  const auto flush = [&] {
    CopyBytes(run_first - kept, destination + out, source + kept);
    out += run_first - kept;
    CopyBytes(replacement_length, destination + out, replacement);
    out += replacement_length;
    kept = run_end;
  };
  for (const CutRecord& cut : cuts) {
    if (cut.first > cut.last || cut.first >= length) continue;
    const std::uint32_t end =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{cut.last} + 1, length));
    if (in_run && cut.first <= run_end) {
      run_end = std::max(run_end, end);
      continue;
    }
    if (in_run) flush();
    in_run = true;
    run_first = cut.first;
    run_end = end;
  }
  if (in_run) flush();
  // Rewritten in place, a tail that nothing moved stays where it is.
  if (destination + out != source + kept)
    CopyBytes(length - kept, destination + out, source + kept);
  return out + (length - kept);
}

// Reads the low 16 bits of a length argument as a signed number.
int Length16(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fChangeHTMLFileName(const char* source, const char* target,
                                                            const char* old_name, int old_length,
                                                            const char* new_name, int new_length,
                                                            int mode, int) {
  return wp::GuardPass([&] {
    const int old_bytes = wp::Length16(old_length);
    const int new_bytes = wp::Length16(new_length);
    if (old_bytes < 1 || new_bytes < 0 || old_name == nullptr) return 0;
    if (new_name == nullptr && new_bytes > 0) return 0;

    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    wp::CutList cuts;
    const wp::Name name{old_name, static_cast<std::uint32_t>(old_bytes)};
    const std::uint32_t count = wp::FindFileNameReferences(mode, doc.view(), name, cuts);

    // Room for the new name once per occurrence, however many there are.
    const std::uint64_t capacity =
        std::uint64_t{doc.n} + 2 + std::uint64_t{count} * static_cast<std::uint32_t>(new_bytes);
    if (capacity > std::numeric_limits<std::uint32_t>::max()) return 0;
    const auto* replacement = reinterpret_cast<const std::uint8_t*>(new_name);
    const auto replacement_length = static_cast<std::uint32_t>(new_bytes);
    if (new_bytes <= old_bytes) {
      // Never longer: the document is rewritten in its own buffer.
      const std::uint32_t length =
          wp::ReplaceCutRuns(cuts, doc.data(), doc.n, doc.data(), replacement, replacement_length);
      // `length` counts the copied zero tail, which no cut reaches.
      return wp::WriteTarget(target, doc.data(), length - 2) ? 1 : 0;
    }
    wp::Buffer out(capacity);
    if (!out) return 0;
    const std::uint32_t length =
        wp::ReplaceCutRuns(cuts, doc.data(), doc.n, out.data(), replacement, replacement_length);
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

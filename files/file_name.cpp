// Replaces a file name by another inside the references of a document.
//
// When the host renames a file that belongs to a saved page (a picture, a
// frame page), every reference to it must follow. Only the name is replaced;
// a folder or path before it in the reference stays. Two kinds of reference:
// the values of href and src attributes, or, for the script of a frame set,
// the quoted value after `_href=` and the first quoted string of a
// `hreflist(` call.
#include <cstdint>
#include <limits>
#include <vector>

#include "frame/buffer.h"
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

// Where the name begins in the text, as MatchCountedAt(text, i, name, length)
// finds it: the bytes before a zero byte of the name are compared, and a
// zero byte anywhere but last matches nothing. Found in one pass over the
// text (Knuth-Morris-Pratt), so comparing the name at every byte of a long
// value costs no more than the value, however long the name.
class NameStarts {
 public:
  NameStarts(ByteView text, const Name& name) : starts_(text.size, false) {
    std::uint32_t m = 0;
    while (m < name.length && name.bytes[m] != 0) ++m;
    if (m < name.length && m != name.length - 1) return;  // a zero byte inside: never found
    const auto* p = reinterpret_cast<const std::uint8_t*>(name.bytes);
    if (m == 0) {
      starts_.assign(text.size, true);
      return;
    }
    // border[k]: the longest proper border of the first k + 1 pattern bytes.
    std::vector<std::uint32_t> border(m, 0);
    for (std::uint32_t k = 1, b = 0; k < m; ++k) {
      while (b > 0 && p[k] != p[b]) b = border[b - 1];
      if (p[k] == p[b]) ++b;
      border[k] = b;
    }
    for (std::uint32_t i = 0, matched = 0; i < text.size; ++i) {
      const std::uint8_t c = text.at(i);
      while (matched > 0 && c != p[matched]) matched = border[matched - 1];
      if (c == p[matched]) ++matched;
      if (matched == m) {
        starts_[i + 1 - m] = true;
        matched = border[m - 1];
      }
    }
  }
  bool at(std::uint64_t i) const { return i < starts_.size() && starts_[i]; }

 private:
  std::vector<bool> starts_;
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
void FindAttributeReferences(ByteView text, const Name& name, CutList& cuts) {
  const NameStarts starts(text, name);
  bool in_tag = false;
  bool in_comment = false;
  bool in_value = false;
  bool started = false;  // the value's first byte after the '=' was seen
  int quotes = 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
    const std::uint8_t b = text.at(i);
    if (b == '<') {
      in_tag = true;
      in_value = false;
      if (MatchExactAt(text, i + 1, "!--")) in_comment = true;
      continue;
    }
    if (in_comment && b == '-' && MatchExactAt(text, i + 1, "->")) in_comment = false;
    if (b == '>' && !in_comment) {
      in_tag = false;
      in_value = false;
      continue;
    }
    if (!in_tag) continue;
    if (in_value) {
      if (!started && IsSpaceTabCrLf(b)) continue;
      started = true;
      if (b == '"' || b == '\'') {
        if (++quotes == 2) in_value = false;
        continue;
      }
      if (b == ' ' && quotes == 0) {
        // The space that ends an unquoted value may start the next attribute.
        in_value = false;
      } else {
        if (starts.at(i) && EndsFileName(text.at(std::uint64_t{i} + name.length)))
          cuts.Add(i, i + name.length - 1);
        continue;
      }
    }
    if (!IsSpaceTabCrLf(b)) continue;
    std::uint32_t length = 0;
    if (MatchNoCaseAt(text, i + 1, "href=")) length = 5;
    if (MatchNoCaseAt(text, i + 1, "src=")) length = 4;
    if (length == 0) continue;
    in_value = true;
    started = false;
    quotes = 0;
    i += length;  // onto the '='
  }
}

/*** Script references ***/

// `_href=` (any case), or white space and `hreflist(`, opens a reference.
// White space right after the '=' or '(' is passed over; the second double
// quote ends it, and so does a ')' in a hreflist call. While one double quote
// has been seen, a name that stands right after a byte and is followed by a
// double quote is cut: only a name that ends the first quoted string counts.
void FindScriptReferences(ByteView text, const Name& name, CutList& cuts) {
  const NameStarts starts(text, name);
  bool open = false;
  bool in_list = false;  // a hreflist( call
  bool started = false;
  int quotes = 0;
  for (std::uint32_t i = 0; i < text.size; ++i) {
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
  if ((mode & 0xFFFF) == 1) {
    FindScriptReferences(text, name, cuts);
  } else {
    FindAttributeReferences(text, name, cuts);
  }
  return cuts.count() - before;
}

// Copies each source byte whose mark is ' ' and writes the replacement once
// in place of each run of other marks (with an empty replacement the runs
// are only dropped); then two zero bytes. Returns the bytes written, not
// counting the zeros. The destination needs room for length + 2 bytes and
// the replacement once per run.
std::uint32_t CompactReplacingRuns(const std::uint8_t* marks, const std::uint8_t* source,
                                   std::uint8_t* destination, std::uint32_t length,
                                   const std::uint8_t* replacement,
                                   std::uint32_t replacement_length) {
  std::uint32_t out = 0;
  std::uint32_t i = 0;
  while (i < length) {
    std::uint32_t run = i;
    while (run < length && marks[run] == kKeep) ++run;
    CopyBytes(run - i, destination + out, source + i);
    out += run - i;
    if (run == length) break;
    CopyBytes(replacement_length, destination + out, replacement);
    out += replacement_length;
    i = run;
    while (i < length && marks[i] != kKeep) ++i;
  }
  destination[out] = 0;
  destination[out + 1] = 0;
  return out;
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
    wp::Buffer marks(doc.n);
    wp::Buffer out(capacity);
    if (!marks || !out) return 0;
    wp::FillMarks(marks, doc.n);
    wp::MarkCutRanges(cuts, marks);
    const std::uint32_t length = wp::CompactReplacingRuns(
        marks.data(), doc.data(), out.data(), doc.n,
        reinterpret_cast<const std::uint8_t*>(new_name), static_cast<std::uint32_t>(new_bytes));
    // `length` counts the copied zero tail, which no cut reaches.
    return wp::WriteTarget(target, out.data(), length - 2) ? 1 : 0;
  });
}

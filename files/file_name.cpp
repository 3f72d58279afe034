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
// The stops come from the masks of each block of 64 bytes, by state: outside
// a tag a '<'; in a tag '<', the tag's '>' (in a comment only the '>' of
// "-->", found with the dashes before it) and white space before "hr" or
// "sr" (either case); in a value, until its first byte after the '=', every
// byte; then '<', the tag's or comment's end, the quotes, a space while no
// quote was seen and the positions where the name begins. Every other byte
// would be stepped without effect. A comment ends at the '>' of its "-->"
// rather than at the first dash, which gives the same steps: the dash
// between matters only in a comment, and only as the start of an end.
void FindAttributeReferences(ByteView text, const Name& name, CutList& cuts) {
  const files::NameStarts starts(text, name.bytes, name.length);
  bool in_tag = false;
  bool in_comment = false;
  bool in_value = false;
  bool started = false;  // the value's first byte after the '=' was seen
  int quotes = 0;
  std::uint64_t resume = 0;         // where the scan goes on after an attribute name
  std::uint64_t dashes_before = 0;  // the dashes of the block before
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t last_two = std::uint64_t{3} << 62;
  for (std::uint64_t base = 0; base < text.size; base += 64) {
    const ByteMasks64 block(text, base);
    const std::uint64_t opens = block.Equal('<');
    const std::uint64_t closes = block.Equal('>');
    // White space (or another control byte: the step looks again) before
    // "hr" or "sr" (either case); in the block's last two bytes always, as
    // the bytes after them are in the next block.
    const std::uint64_t attributes =
        block.Below(' ' + 1) &
        ((block.EqualAnyFolded('h', 's') >> 1 & block.EqualAnyFolded('r') >> 2) | last_two);
    const std::uint64_t comment_opens = opens & (block.Equal('!') >> 1 | top);
    if (!in_value && !in_comment && (attributes | comment_opens) == 0) {
      // Nothing here but tag bytes: the block ends in a tag when its last
      // '<' comes after its last '>'. No value is open, so the scan did not
      // skip into the block, and no comment ends in the next one with
      // dashes from this one.
      const std::uint64_t tags = opens | closes;
      if (tags != 0) in_tag = (opens >> (63 - std::countl_zero(tags)) & 1) != 0;
      dashes_before = 0;
      continue;
    }
    const std::uint64_t dashes = block.Equal('-');
    const std::uint64_t comment_ends = CommentCloseBits(closes, dashes, dashes_before);
    dashes_before = dashes;
    // In a comment the scan stays in its tag: with no value open, a '<' and
    // a '>' that does not end the comment change nothing.
    if (in_comment && !in_value && (attributes | comment_ends) == 0) continue;
    // The masks of a value, made when the block has one.
    std::uint64_t value_stops = 0;
    std::uint64_t spaces = 0;
    bool value_masks = false;
    std::uint64_t ahead = resume > base ? BitsFrom(resume - base) : ~std::uint64_t{0};
    for (;;) {
      std::uint64_t stops = BitsBelow(text.size - base);  // every byte of the block
      if (!in_tag) {
        stops = opens;
      } else if (!in_value || started) {
        stops = opens | (in_comment ? comment_ends : closes);
        if (in_value && !value_masks) {
          value_stops = block.EqualAny('"', '\'') | starts.Word(base / 64);
          spaces = block.Equal(' ');
          value_masks = true;
        }
        stops |= !in_value ? attributes : value_stops | (quotes == 0 ? spaces : 0);
      }
      stops &= ahead;
      if (stops == 0) break;
      const int k = std::countr_zero(stops);
      auto i = static_cast<std::uint32_t>(base + k);
      ahead = ~std::uint64_t{1} << k;
      const std::uint8_t b = text.data[i];
      if (b == '<') {
        in_tag = true;
        in_value = false;
        if (MatchExactAt(text, i + 1, "!--")) in_comment = true;
        continue;
      }
      if (in_comment && b == '-' && MatchExactAt(text, i + 1, "->")) in_comment = false;
      if (in_comment && (comment_ends >> k & 1) != 0) in_comment = false;
      if (b == '>' && !in_comment) {
        in_tag = false;
        in_value = false;
        continue;
      }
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
      resume = std::uint64_t{i} + length + 1;  // past the '='
      ahead = BitsFrom(resume - base);
    }
  }
}

/*** Script references ***/

// `_href=` (any case), or white space and `hreflist(`, opens a reference.
// White space right after the '=' or '(' is passed over; the second double
// quote ends it, and so does a ')' in a hreflist call. While one double quote
// has been seen, a name that stands right after a byte and is followed by a
// double quote is cut: only a name that ends the first quoted string counts.
void FindScriptReferences(ByteView text, const Name& name, CutList& cuts) {
  const files::NameStarts starts(text, name.bytes, name.length);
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
  if ((mode & 0xFFFF) == 1) {
    FindScriptReferences(text, name, cuts);
  } else {
    FindAttributeReferences(text, name, cuts);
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

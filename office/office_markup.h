// The finder steps of fDeleteOfficeTag, and the option bits they read.
//
// Each step scans the current text (its zero tail included), clears the cut
// list, fills it with the ranges to drop and returns their number. The pass
// compacts the text after every step, so each step sees what the one before
// left.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "frame/buffer.h"
#include "frame/cut_list.h"

namespace wp {

// Markup options.
inline constexpr std::uint32_t kMarkupAtRules = 0x001;          // at-rules in comments
inline constexpr std::uint32_t kMarkupLang = 0x002;             // lang attributes
inline constexpr std::uint32_t kMarkupEmptyInline = 0x004;      // empty inline elements
inline constexpr std::uint32_t kMarkupVmlFallback = 0x008;      // downlevel !vml blocks whole
inline constexpr std::uint32_t kMarkupNamedMeta = 0x010;        // <meta name=...>
inline constexpr std::uint32_t kMarkupStyleRules = 0x020;       // the style-sheet rules
inline constexpr std::uint32_t kMarkupConditionals = 0x040;     // conditional comments
inline constexpr std::uint32_t kMarkupMsoDeclarations = 0x080;  // mso- declarations
inline constexpr std::uint32_t kMarkupNamespaces = 0x100;       // selected Office namespaces

// Extra options.
inline constexpr std::uint32_t kExtraEmptyStyleSpans = 0x1;  // <span style=''> counts as bare
inline constexpr std::uint32_t kExtraTrailingRows = 0x2;     // empty rows at the end first

// Namespace selection.
inline constexpr std::uint32_t kPrefixO = 0x01;
inline constexpr std::uint32_t kPrefixW = 0x02;
inline constexpr std::uint32_t kPrefixX = 0x04;
inline constexpr std::uint32_t kPrefixV = 0x08;
inline constexpr std::uint32_t kPrefixP = 0x10;

// Conditional-comment categories; a set deletion bit removes a block whole.
inline constexpr std::uint32_t kConditionMso = 0x1;     // mso, not after !mso
inline constexpr std::uint32_t kConditionVml = 0x2;     // vml, not after !vml
inline constexpr std::uint32_t kConditionNotMso = 0x4;  // !mso
inline constexpr std::uint32_t kConditionOther = 0x8;   // none of the three

// "No position" for the positions a scan remembers.
inline constexpr std::uint32_t kNoPosition = std::numeric_limits<std::uint32_t>::max();

// `last`, or the LF of a CR LF pair right after it.
inline std::uint32_t ThroughCrLf(ByteView text, std::uint32_t last) {
  return text.at(std::uint64_t{last} + 1) == '\r' && text.at(std::uint64_t{last} + 2) == '\n'
             ? last + 2
             : last;
}

// Conditional comments, style-sheet rules, Office tags, attributes,
// declarations, lang attributes and at-rules, in one scan. The records come
// in the order of their first bytes, apart from rare cuts that reach back
// (an at-rule from the line break before it, a declaration from its
// attribute); records that cover nothing (first > last) may be among them.
// Returns the number of cuts.
std::uint32_t FindOfficeMarkup(std::uint32_t markup, std::uint32_t extra, std::uint32_t namespaces,
                               std::uint32_t deletion, ByteView text, CutList& cuts);

// Style-sheet comments, lone apostrophes, separator runs and line breaks
// before '>' that the markup removal leaves in tags.
std::uint32_t FindTagLitter(ByteView text, CutList& cuts);

// What a scan of FindStyleAndTagLitter leaves for StyleAndTagLitterSettled:
// the pairs of bytes it overwrote and the comments and scripts it went
// through, in old positions and in order.
struct LitterTrace {
  struct Region {
    std::uint32_t open;  // the '<' that opened it
    std::uint32_t last;  // the last byte whose step still ends inside it (the length: never closed)
  };
  std::vector<std::uint32_t> writes;  // the first byte of each overwritten pair
  std::vector<Region> regions;
};

// A stretch of bytes that went, first to last.
struct DroppedRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Empty style rules, doubled separators and blanks in the style sheet and in
// tags. Also joins "span" and a line break after it by overwriting the CR LF
// with two spaces in `text` (one of which it then cuts). Run until it finds
// nothing.
std::uint32_t FindStyleAndTagLitter(std::uint8_t* text, std::uint32_t length, CutList& cuts,
                                    LitterTrace* trace = nullptr);

// Whether FindStyleAndTagLitter would find nothing in `text`, which is what a
// traced scan of it left once the union of its cuts (`dropped`: in old
// positions, in order, apart) went. Scans only around the changes.
bool StyleAndTagLitterSettled(std::uint8_t* text, std::uint32_t length, const LitterTrace& trace,
                              const std::vector<DroppedRange>& dropped);

// What running FindStyleAndTagLitter and dropping its cuts until it finds
// nothing does to `text` (its zero tail included), done in place, in time
// linear in the length and the bytes removed: after one full scan, each
// repetition rescans only around the changes of the one before. Returns the
// new length, zero tail included.
std::uint32_t RepeatStyleAndTagLitter(std::uint8_t* text, std::uint32_t length);

// The tags of spans without attributes (and, with kExtraEmptyStyleSpans, of
// spans whose only attribute is style=''), innermost first. Run until it finds
// nothing.
std::uint32_t FindBareSpans(std::uint32_t extra, ByteView text, CutList& cuts);

// Every cut that running FindBareSpans until it finds nothing would make, in
// one scan: a bare start tag goes with the end tag that matches it when span
// start tags (bare or not) and end tags are paired as brackets. False when a
// removal could join the bytes around it into a new tag (a '<' still open
// before it); the caller then repeats FindBareSpans instead.
bool FindAllBareSpans(std::uint32_t extra, ByteView text, CutList& cuts);

// True when no cut of `cuts` (sorted, from one scan of `text`) lies right
// after a '<' that no '>' has closed, so that removing the cuts in any order
// joins only bytes outside tags and never forms a tag that was not there.
bool CutsJoinOnlyOutsideTags(ByteView text, const CutList& cuts);

}  // namespace wp

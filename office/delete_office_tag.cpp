// Strips the markup that only Office reads and leaves plain HTML.
//
// A chain of finder steps over one text: each step scans the current text and
// lists cuts, which are compacted away before the next step scans. The tidy
// steps repeat until they find nothing, since each removal can leave new
// litter behind (a span that lost its only attribute is now bare, and so on).
#include <bit>
#include <vector>

#include "frame/byte_search.h"
#include "frame/cut_list.h"
#include "frame/matchers.h"
#include "frame/pass_frame.h"
#include "office/current_text.h"
#include "office/empty_inline.h"
#include "office/office_markup.h"
#include "tables/empty_rows.h"
#include "webprep.h"

namespace wp {
namespace {

using office::CurrentText;

constexpr int kFullLitterScans = 8;
// Office pages give one cut to about fifty bytes in the step that cuts most.
constexpr std::uint32_t kBytesPerCut = 32;

// Whether the text holds "</table" in any case. The trailing rows are looked
// for only behind one (a text without one has no table to take rows from),
// and a last table mostly ends near the end, where the search begins. It
// looks for the pair "/t" in either case, thirty-two positions a round where
// SSE2 is there: most texts hold few.
bool HasTableEnd(ByteView text) {
  const auto table_end_at = [text](std::uint32_t slash) {
    return text.before(slash) == '<' && MatchNoCaseAt(text, slash + 1, "table");
  };
  // Pairs at [0, i) are left to look at; one at the last byte has no second.
  std::uint32_t i = text.size > 0 ? text.size - 1 : 0;
#ifdef WP_BYTE_SEARCH_SSE2
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i letter = _mm_set1_epi8('t');
  const __m128i fold = _mm_set1_epi8(0x20);  // bit 5 folds only 'T' onto 't'
  // The pairs at the sixteen positions from `at` (bytes at to at + 16).
  const auto pairs = [&](std::uint32_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at));
    const __m128i next =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at + 1)), fold);
    return static_cast<std::uint32_t>(static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, slash), _mm_cmpeq_epi8(next, letter)))));
  };
  for (; i >= 32; i -= 32) {
    for (std::uint32_t mask = pairs(i - 32) | pairs(i - 16) << 16; mask != 0; mask &= mask - 1)
      if (table_end_at(i - 32 + static_cast<std::uint32_t>(std::countr_zero(mask)))) return true;
  }
#endif
  for (; i > 0; --i)
    if (text.data[i - 1] == '/' && Fold(text.data[i]) == 't' && table_end_at(i - 1)) return true;
  return false;
}

// Nested spans and inline elements would take one scan per level; where
// the result is known to be the same, one scan finds every level, and mostly
// one scan finds both.
void DropBareSpansAndEmptyInlineElements(std::uint32_t markup, std::uint32_t extra,
                                         CurrentText& text, CutList& cuts) {
  const bool empty_inline = (markup & kMarkupEmptyInline) != 0;
  if (empty_inline && FindAllBareSpansAndEmptyInlineElements(extra, text.view(), cuts)) {
    text.Apply(cuts);
    return;
  }
  if (FindAllBareSpans(extra, text.view(), cuts)) {
    text.Apply(cuts);
  } else {
    while (FindBareSpans(extra, text.view(), cuts) > 0 && text.Apply(cuts)) {
    }
  }
  if (!empty_inline) return;
  if (FindAllEmptyInlineElements(text.view(), cuts)) {
    text.Apply(cuts);
  } else {
    while (FindEmptyInlineElements(text.view(), cuts) > 0 && text.Apply(cuts)) {
    }
  }
}

int DeleteOfficeTag(const char* source, const char* target, std::uint32_t markup,
                    std::uint32_t extra, std::uint32_t namespaces, std::uint32_t deletion) {
  Document doc;
  if (!ReadSource(source, doc)) return 0;
  CurrentText text(doc);
  CutList cuts;
  cuts.Reserve(doc.n / kBytesPerCut);

  if ((extra & kExtraTrailingRows) && HasTableEnd(text.view())) {
    FindTrailingEmptyRows(text.view(), cuts);
    text.Apply(cuts);
  }
  FindOfficeMarkup(markup, extra, namespaces, deletion, text.view(), cuts);
  text.Apply(cuts);
  FindTagLitter(text.view(), cuts);
  text.Apply(cuts);
  {  // the trace goes before the next steps, which need room of their own
    // A run of blanks loses one byte per scan. Real pages are done within a
    // few scans; past that, the repetition rescans only around its changes.
    // Most pages are done after one: that is checked around its changes only.
    LitterTrace trace;
    std::vector<DroppedRange> dropped;
    if (FindStyleAndTagLitter(text.data(), text.length(), cuts, &trace) > 0 &&
        text.Apply(cuts, &dropped) &&
        !StyleAndTagLitterSettled(text.data(), text.length(), trace, dropped)) {
      for (int scans = 2;
           FindStyleAndTagLitter(text.data(), text.length(), cuts) > 0 && text.Apply(cuts);
           ++scans) {
        if (scans == kFullLitterScans) {
          text.set_length(RepeatStyleAndTagLitter(text.data(), text.length()));
          break;
        }
      }
    }
  }
  DropBareSpansAndEmptyInlineElements(markup, extra, text, cuts);
  return WriteTarget(target, text.data(), text.length() - 2) ? 1 : 0;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fDeleteOfficeTag(const char* source, const char* target,
                                                         int markup, int extra, int namespaces,
                                                         int deletion) {
  return wp::GuardPass([&] {
    return wp::DeleteOfficeTag(
        source, target, static_cast<std::uint32_t>(markup), static_cast<std::uint32_t>(extra),
        static_cast<std::uint32_t>(namespaces), static_cast<std::uint32_t>(deletion));
  });
}

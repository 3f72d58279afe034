// Repeats the style-and-tag litter scan until it finds nothing, rescanning
// only where the previous repetition changed the text.
//
// A run of k blanks before a tag's '>' loses one blank per scan, so the plain
// repetition costs k full scans and k compactions. Here the text stays where
// it is and removed bytes are only unlinked (two union-find arrays give the
// next and the previous byte still there). The scan reads at most eight bytes
// ahead and no byte behind, so a repetition can only behave differently from
// the one before it from eight bytes before a change on. Each repetition
// keeps the scan state it had before every byte; a rescan starts from the
// state kept a few bytes before the first change, and once it is past the
// change and its state equals the state the previous repetition had at the
// same byte, everything up to the next change goes exactly as before, where
// the previous repetition found nothing: the rescan jumps there.
#include <algorithm>
#include <vector>

#include "frame/matchers.h"
#include "office/office_markup.h"

namespace wp {
namespace {

enum class Mode : std::uint8_t { kNone, kScript, kComment };

struct State {
  std::uint32_t rule_start = kNoPosition;
  std::uint32_t brace = kNoPosition;
  std::uint32_t pending_separator = kNoPosition;
  bool in_tag = false;
  Mode mode = Mode::kNone;
  bool in_braces = false;
  bool seen_other = false;
  bool operator==(const State&) const = default;
};

// A changed stretch of the text, in positions of the buffer: cut bytes, or
// bytes overwritten in place.
struct Change {
  std::uint32_t first;
  std::uint32_t last;
};

// How far the scan reads ahead of its byte ("</script>" after a '<').
constexpr int kAhead = 8;

// The bytes of the text still there.
class LiveBytes {
 public:
  explicit LiveBytes(std::uint32_t length) : next_(length + 1), prev_(length + 1) {
    for (std::uint32_t i = 0; i <= length; ++i) next_[i] = prev_[i] = i;
  }

  // The first byte still there at or after `i` (the length when none).
  std::uint32_t Next(std::uint32_t i) { return Find(next_, i); }

  // The last byte still there at or before `i`, or kNoPosition.
  std::uint32_t Prev(std::uint32_t i) {
    const std::uint32_t slot = Find(prev_, i + 1);  // slot 0 stands before the text
    return slot == 0 ? kNoPosition : slot - 1;
  }

  // Unlinks every byte still there in [first, last].
  void Remove(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t i = Next(first); i <= last; i = Next(i + 1)) {
      next_[i] = i + 1;
      prev_[i + 1] = i;
    }
  }

 private:
  static std::uint32_t Find(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];  // path halving
      i = parent[i];
    }
    return i;
  }

  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> prev_;
};

class Repetition {
 public:
  Repetition(std::uint8_t* bytes, std::uint32_t length)
      : bytes_(bytes), length_(length), live_(length), states_(length) {}

  std::uint32_t Run() {
    // The first scan reads the whole text.
    changes_ = {{0, length_}};
    bool first = true;
    while (!changes_.empty()) {
      cuts_.clear();
      written_.clear();
      Scan(changes_, first);
      first = false;
      if (cuts_.empty()) break;
      Apply();
    }
    // Close the gaps: every byte still there moves to the front, in order.
    std::uint32_t kept = 0;
    for (std::uint32_t i = live_.Next(0); i < length_; i = live_.Next(i + 1))
      bytes_[kept++] = bytes_[i];
    for (std::uint32_t i = kept; i < length_ && i < kept + 2; ++i) bytes_[i] = 0;
    return kept;
  }

 private:
  std::uint8_t At(std::uint32_t position) const {
    return position < length_ ? bytes_[position] : 0;
  }

  // The byte `k` places ahead of the current one, as the contiguous text
  // would read it (zero past the end).
  std::uint8_t Ahead(int k) const { return ahead_bytes_[Slot(k)]; }

  // The ring slot of the byte `k` places ahead of the current one.
  unsigned Slot(int k) const { return (head_ + static_cast<unsigned>(k)) & kRingMask; }

  // The position of the byte `k` places ahead of the current one.
  std::uint32_t Pos(int k) const { return ahead_[Slot(k)]; }

  bool MatchAhead(int from, const char* literal) const {
    for (int k = 0; literal[k] != '\0'; ++k)
      if (from + k > kAhead || Ahead(from + k) != static_cast<std::uint8_t>(literal[k]))
        return false;
    return true;
  }

  void LoadAhead(std::uint32_t position) {
    head_ = 0;
    ahead_[0] = position;
    for (int k = 1; k <= kAhead; ++k)
      ahead_[k] = ahead_[k - 1] >= length_ ? length_ : live_.Next(ahead_[k - 1] + 1);
    for (int k = 0; k <= kAhead; ++k) ahead_bytes_[k] = At(ahead_[k]);
  }

  void Shift() {
    const std::uint32_t last = Pos(kAhead);
    head_ = (head_ + 1) & kRingMask;
    const std::uint32_t next = last >= length_ ? length_ : live_.Next(last + 1);
    ahead_[Slot(kAhead)] = next;
    ahead_bytes_[Slot(kAhead)] = At(next);
  }

  void Cut(std::uint32_t first, std::uint32_t last) { cuts_.push_back({first, last}); }

  // Where a rescan for a change must start: far enough before it that no
  // byte read from an earlier position has changed.
  std::uint32_t WindowStart(const Change& change) {
    std::uint32_t start = change.first;
    for (int k = 0; k <= kAhead + 1; ++k) {
      if (start == 0) return live_.Next(0);
      const std::uint32_t before = live_.Prev(start - 1);
      if (before == kNoPosition) return live_.Next(0);
      start = before;
    }
    return start;
  }

  void Scan(const std::vector<Change>& changes, bool first) {
    State state;
    std::size_t k = 0;
    std::uint32_t position = 0;
    std::uint32_t window_end = 0;  // no resync at or before this
    std::vector<std::uint32_t>& starts = starts_;
    starts.resize(changes.size());
    for (std::size_t c = 0; c < changes.size(); ++c) starts[c] = WindowStart(changes[c]);
    while (k < changes.size()) {
      // Jump to the next change's window (the state there is the one kept).
      position = std::max(position, starts[k]);
      if (position >= length_) break;
      state = first ? State{} : states_[position];
      LoadAhead(position);
      for (;;) {
        while (k < changes.size() && starts[k] <= position) {
          window_end = std::max(window_end, first ? length_ : changes[k].last);
          ++k;
        }
        if (position > window_end && state == states_[position]) break;  // in step again
        states_[position] = state;
        Step(state);
        Shift();
        position = Pos(0);
        if (position >= length_) return;
      }
    }
  }

  // One byte of the scan: the same steps as FindStyleAndTagLitter.
  void Step(State& s) {
    const std::uint32_t i = Pos(0);
    const std::uint8_t c = Ahead(0);
    if (c == '<') {
      s.in_tag = true;
      if (s.mode != Mode::kNone) {
        if (s.mode == Mode::kScript && MatchAhead(1, "/script>")) s.mode = Mode::kNone;
      } else if (MatchAhead(1, "script>")) {
        s.mode = Mode::kScript;
      } else if (MatchAhead(1, "!--")) {
        s.mode = Mode::kComment;
      }
      return;
    }
    if (c == '>') s.in_tag = false;

    if (s.mode == Mode::kComment) {
      if (!(IsSpaceTabCrLf(c) || c == ';' || c == '!' || c == '-')) {
        if (s.rule_start == kNoPosition) {
          if (c != '}') {
            s.rule_start = i;
            s.brace = kNoPosition;
          }
        } else if (c == '{') {
          s.brace = i;
        } else if (c == '}') {
          if (s.brace != kNoPosition) Cut(s.rule_start, i);
          s.rule_start = kNoPosition;
          s.brace = kNoPosition;
        } else if (s.brace != kNoPosition) {
          s.rule_start = kNoPosition;
          s.brace = kNoPosition;
        }
      }
      if (c == '{') {
        s.in_braces = true;
        s.seen_other = true;
        s.pending_separator = kNoPosition;
      } else if (s.in_braces) {
        if (c == ';') {
          if (s.pending_separator == kNoPosition) {
            s.pending_separator = i;
            s.seen_other = false;
          } else if (!s.seen_other) {
            Cut(s.pending_separator, i - 1);
            s.pending_separator = kNoPosition;
            s.seen_other = true;
          }
        } else if (!IsSpaceTabCrLf(c)) {
          s.seen_other = true;
          s.pending_separator = kNoPosition;
        }
      }
      if (c == '}') {
        s.in_braces = false;
        s.pending_separator = kNoPosition;
        s.seen_other = true;
        if (MatchAhead(1, "\r\n ")) Cut(Pos(3), Pos(3));
      }
      if (c == '{' && Ahead(1) == '\t') Cut(Pos(1), Pos(1));
      if (c == ';' && MatchAhead(1, "\r\n}")) Cut(Pos(1), Pos(2));
      if (MatchAhead(0, "-->")) {
        s.in_braces = false;
        s.pending_separator = kNoPosition;
        s.seen_other = true;
        s.mode = Mode::kNone;
        s.rule_start = kNoPosition;
        s.brace = kNoPosition;
      }
    }

    if (s.mode != Mode::kNone || !s.in_tag) return;
    switch (c) {
      case ';':
        if (MatchAhead(1, "'>")) Cut(i, i);
        break;
      case ' ':
        if (Ahead(1) == '>') Cut(i, i);
        break;
      case '\r':
        if (MatchAhead(1, "\n>")) Cut(i, Pos(1));
        break;
      case 's':
        if (MatchAhead(1, "tyle='") && (Ahead(7) == ' ' || Ahead(7) == ';')) Cut(Pos(7), Pos(7));
        if (MatchAhead(1, "pan\r\n")) {
          bytes_[Pos(4)] = ahead_bytes_[Slot(4)] = ' ';
          bytes_[Pos(5)] = ahead_bytes_[Slot(5)] = ' ';
          written_.push_back({Pos(4), Pos(5)});
        }
        if (MatchAhead(1, "pan  ")) Cut(Pos(5), Pos(5));
        break;
      default: break;
    }
  }

  // Unlinks the cut bytes; the changed stretches, in order, become the
  // changes the next repetition rescans around.
  void Apply() {
    std::vector<Change>& changes = sorted_;
    changes.assign(cuts_.begin(), cuts_.end());
    changes.insert(changes.end(), written_.begin(), written_.end());
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.first < b.first; });
    std::vector<Change>& merged = changes_;
    merged.clear();
    for (const Change& c : changes) {
      if (!merged.empty() && c.first <= merged.back().last + std::uint64_t{1}) {
        merged.back().last = std::max(merged.back().last, c.last);
      } else {
        merged.push_back(c);
      }
    }
    for (const Change& c : cuts_) live_.Remove(c.first, c.last);
  }

  std::uint8_t* bytes_;
  std::uint32_t length_;
  LiveBytes live_;
  std::vector<State> states_;  // the scan state before each byte, as last scanned
  std::vector<Change> cuts_;
  std::vector<Change> written_;
  // Kept from one repetition to the next, so that a repetition allocates
  // nothing: the changes to rescan around, their window starts, and the
  // changes before merging.
  std::vector<Change> changes_;
  std::vector<std::uint32_t> starts_;
  std::vector<Change> sorted_;
  // The positions of the current byte and the kAhead after it, from head_ on
  // in a ring, so that a step moves one index.
  static constexpr unsigned kRingMask = 15;
  static_assert(kAhead <= static_cast<int>(kRingMask));
  std::uint32_t ahead_[kRingMask + 1] = {};
  std::uint8_t ahead_bytes_[kRingMask + 1] = {};  // the bytes there (zero past the end)
  unsigned head_ = 0;
};

}  // namespace

std::uint32_t RepeatStyleAndTagLitter(std::uint8_t* text, std::uint32_t length) {
  return Repetition(text, length).Run();
}

}  // namespace wp

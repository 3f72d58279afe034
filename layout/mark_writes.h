// Writes into a mark buffer kept as data, and the final marks they leave,
// for a pass whose marks are few next to its text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

namespace wp {

// One write into the marks: bytes first..last get `mark`. A later write wins
// over an earlier one where they meet.
struct MarkWrite {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t mark;
};

// A stretch of bytes that some write covers, with the mark it ends with.
struct MarkedStretch {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t mark;
};

// The final marks the writes leave, as stretches in document order. A sweep
// over the points where writes begin and end: between two such points the
// latest write covering the bytes gives their mark, as if each write had gone
// over a mark buffer in turn.
inline std::vector<MarkedStretch> ResolveMarks(const std::vector<MarkWrite>& writes) {
  struct Edge {
    std::uint64_t at;
    std::uint32_t write;
    bool begins;
  };
  std::vector<Edge> edges;
  edges.reserve(writes.size() * 2);
  for (std::uint32_t i = 0; i < writes.size(); ++i) {
    edges.push_back({writes[i].first, i, true});
    edges.push_back({std::uint64_t{writes[i].last} + 1, i, false});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
  std::priority_queue<std::uint32_t> covering;  // the latest write on top
  std::vector<bool> ended(writes.size(), false);
  std::vector<MarkedStretch> stretches;
  for (std::size_t e = 0; e < edges.size();) {
    const std::uint64_t at = edges[e].at;
    for (; e < edges.size() && edges[e].at == at; ++e) {
      if (edges[e].begins) {
        covering.push(edges[e].write);
      } else {
        ended[edges[e].write] = true;
      }
    }
    while (!covering.empty() && ended[covering.top()]) covering.pop();
    if (covering.empty() || e == edges.size()) continue;
    const std::uint8_t mark = writes[covering.top()].mark;
    const auto first = static_cast<std::uint32_t>(at);
    const auto last = static_cast<std::uint32_t>(edges[e].at - 1);
    if (!stretches.empty() && stretches.back().last + 1 == first && stretches.back().mark == mark) {
      stretches.back().last = last;
    } else {
      stretches.push_back({first, last, mark});
    }
  }
  return stretches;
}

}  // namespace wp

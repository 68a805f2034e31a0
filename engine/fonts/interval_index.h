#pragma once

// Which of many overlapping integer intervals holds a value, when the intervals are kept in
// an order and the first (or last) of them that holds it wins: the answer a scan of the list
// gives, found by binary search over disjoint pieces built once.
#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

namespace vx {

class TvxIntervalIndex {
 public:
  enum class Wins { First, Last };

  // `bounds(i)` gives interval i's low and high (inclusive) as a std::pair; intervals with
  // low > high hold nothing.
  template <typename Bounds>
  void Build(size_t count, Bounds bounds, Wins wins) {
    struct Event {
      int64_t at;
      int32_t interval;
      bool opens;
    };
    std::vector<Event> events;
    events.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
      const auto [low, high] = bounds(i);
      if (low > high) continue;
      events.push_back({static_cast<int64_t>(low), static_cast<int32_t>(i), true});
      events.push_back({static_cast<int64_t>(high) + 1, static_cast<int32_t>(i), false});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    // A max-heap of the open intervals by rank: the index itself when the last wins, its
    // negation when the first wins. Closed ones leave the heap when they reach its top.
    auto rank = [wins](int32_t i) { return wins == Wins::Last ? i : -i; };
    std::priority_queue<int32_t> open;
    std::vector<bool> closed(count);
    pieces_.clear();
    for (size_t e = 0; e < events.size();) {
      const int64_t at = events[e].at;
      for (; e < events.size() && events[e].at == at; ++e) {
        if (events[e].opens)
          open.push(rank(events[e].interval));
        else
          closed[events[e].interval] = true;
      }
      while (!open.empty() && closed[rank(open.top())]) open.pop();
      const int32_t winner = open.empty() ? -1 : rank(open.top());
      if (pieces_.empty() ? winner >= 0 : pieces_.back().interval != winner)
        pieces_.push_back({at, winner});
    }
    pieces_.shrink_to_fit();
  }

  // The winning interval's index, or -1 when none holds `value`.
  int32_t Find(int64_t value) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), value,
                               [](int64_t v, const Piece& p) { return v < p.start; });
    return it == pieces_.begin() ? -1 : std::prev(it)->interval;
  }

 private:
  // A piece runs from its start up to the next piece's start.
  struct Piece {
    int64_t start;
    int32_t interval;
  };
  std::vector<Piece> pieces_;
};

}  // namespace vx

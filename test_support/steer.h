// A simple steering policy for long scripted games (the soak, the fuzzer's seeds, the invariant
// tests): each tick it takes the move that keeps the most room ahead of the head and, among
// those, heads for the nearest crab. It plays well enough to eat, grow and clear levels, and
// badly enough to crash now and then. Not the game's bot: no path-finding, no look-ahead. Its
// wander keeps clear of the crabs instead, so that they gather on the field (for pictures).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/state.h"
#include "platform/key_queue.h"
#include "screen/buffer.h"
#include "test_support/glyphs.h"
#include "test_support/tick_model.h"

namespace test_support::steer {

// The extended key that steers in direction nap (1 up, 2 left, 3 down, 4 right).
inline platform::Key key_for(int nap) {
  return {model::arrow_code(nap), true};
}

class Pilot {
 public:
  // The direction for the next tick, given the state and the screen after a tick.
  int choose(const game::State& s, const screen::Buffer& b) {
    find_crabs(b);
    const model::Place head{s.column(0), s.row(0), s.wide(0)};
    // Room is counted up to a little more than the snake is long.
    const int enough = std::min(40 + 2 * s.dlin, 600);
    int best = s.newnap;
    long best_score = -1;
    for (int nap = 1; nap <= 4; ++nap) {
      const model::Place to = model::next_head(head, nap, s.prednap);
      const model::EatTest eat = model::eat_test(b, head, nap, s.prednap);
      const auto free = [&](int x, int y) {
        if (!model::in_field(x, y)) return false;
        return eat.erases(x, y) || model::empty(b.char_at(x, y));
      };
      if (!free(to.column, to.row) || (to.wide && !free(to.column + 1, to.row))) continue;
      const int room = std::min(this->room(b, to, enough), enough);
      const int distance = nearest_crab(to);
      const long score =
          static_cast<long>(room) * 100000 + (10000 - distance) * 2 + (nap == s.newnap ? 1 : 0);
      if (score > best_score) best_score = score, best = nap;
    }
    return best;
  }

  void find_crabs(const screen::Buffer& b) {
    crabs_.clear();
    for (int y = model::kFirstRow; y <= model::kLastRow; ++y)
      for (int x = model::kFirstColumn; x <= model::kLastColumn; ++x) {
        const std::uint8_t ch = b.char_at(x, y);
        if (ch == glyphs::kCrabLeft || ch == glyphs::kCrabRight) crabs_.push_back({x, y});
      }
  }

  // A way for the snake that eats nothing and keeps the most room ahead, going straight when it
  // can: crabs are counted as walls, so they stay where they land.
  int wander(const game::State& s, const screen::Buffer& b) {
    const model::Place head{s.column(0), s.row(0), s.wide(0)};
    const auto open = [&](int x, int y) {
      return model::in_field(x, y) && model::empty(b.char_at(x, y));
    };
    int best = s.newnap;
    long best_score = -1;
    for (int nap = 1; nap <= 4; ++nap) {
      if (model::eat_test(b, head, nap, s.prednap).ate) continue;
      const model::Place to = model::next_head(head, nap, s.prednap);
      if (!open(to.column, to.row) || (to.wide && !open(to.column + 1, to.row))) continue;
      const long score = static_cast<long>(room(b, to, kNoLimit, false)) * 2 + (nap == s.newnap);
      if (score > best_score) best_score = score, best = nap;
    }
    return best;
  }

 private:
  struct Cell {
    int x = 0;
    int y = 0;
  };
  static constexpr int kNoLimit = screen::kColumns * screen::kRows;

  int nearest_crab(const model::Place& to) const {
    int best = 9999;
    for (const Cell& c : crabs_)
      best = std::min(best, std::abs(c.x - to.column) + std::abs(c.y - to.row));
    return best;
  }

  // Free cells reachable from the new head, up to limit; crab halves count as free when
  // crabs_free, as walls otherwise.
  int room(const screen::Buffer& b, const model::Place& to, int limit, bool crabs_free = true) {
    ++stamp_;
    queue_.clear();
    const auto visit = [&](int x, int y) {
      if (!model::in_field(x, y)) return;
      const std::size_t i = static_cast<std::size_t>(y * screen::kColumns + x);
      if (seen_[i] == stamp_) return;
      const std::uint8_t ch = b.char_at(x, y);
      const bool crab = ch == glyphs::kCrabLeft || ch == glyphs::kCrabRight;
      if (!model::empty(ch) && !(crab && crabs_free)) return;
      seen_[i] = stamp_;
      queue_.push_back({x, y});
    };
    visit(to.column, to.row);
    if (to.wide) visit(to.column + 1, to.row);
    for (std::size_t k = 0; k < queue_.size() && queue_.size() < static_cast<std::size_t>(limit);
         ++k) {
      const Cell c = queue_[k];
      visit(c.x + 1, c.y);
      visit(c.x - 1, c.y);
      visit(c.x, c.y + 1);
      visit(c.x, c.y - 1);
    }
    return static_cast<int>(queue_.size());
  }

  std::vector<Cell> crabs_;
  std::vector<Cell> queue_;
  std::array<std::uint32_t, screen::kColumns * screen::kRows> seen_{};
  std::uint32_t stamp_ = 0;
};

}  // namespace test_support::steer

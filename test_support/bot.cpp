#include "test_support/bot.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "test_support/glyphs.h"

namespace test_support::bot {
namespace {

using model::in_field, model::reverse;
using screen::kColumns, screen::kRows;
constexpr int kNever = 1 << 30;
constexpr int kStates = kColumns * kRows * 4;

using glyphs::kCrabLeft, glyphs::kCrabRight;

// How far ahead, and with how many tries, the bot makes sure a move does not lead into a dead end.
constexpr int kSurvivalDepth = 40;
constexpr int kSurvivalBudget = 4000;

// How many ticks the bot circles without a safe crab before it takes an unsafe one.
constexpr int kPatience = 400;

int cell(int x, int y) {
  return y * kColumns + x;
}
int state_of(int x, int y, int dir) {
  return cell(x, y) * 4 + dir - 1;
}

}  // namespace

Bot::Bot() : seen_(kStates, 0), parent_(kStates, 0), move_(kStates, 0), depth_(kStates, 0) {}

void Bot::free_times(const Model& m, bool crabs_passable) {
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const std::uint8_t ch = m.at(x, y);
      const bool crab = ch == kCrabLeft || ch == kCrabRight;
      free_at_[cell(x, y)] = model::empty(ch) || (crab && crabs_passable) ? 0 : kNever;
    }
  // The tail erasure blanks a segment's cells after the collision test of its tick; with growth
  // pending the tail stays put for udli ticks first.
  const int dlin = static_cast<int>(m.snake().size()) - 1;
  for (int k = 0; k <= dlin; ++k) {
    const Segment& s = m.snake()[k];
    const int t = dlin - k + m.udli() + 2;
    for (int c = 0; c <= (s.wide ? 1 : 0); ++c) {
      if (!in_field(s.column + c, s.row)) continue;
      int& f = free_at_[cell(s.column + c, s.row)];
      if (f != 0) f = std::min(f, t);
    }
  }
}

template <typename Look, typename Done>
void Bot::breadth_first(const Model& m, Look look, Done done) {
  ++search_;
  const Segment& h = m.snake().front();
  const int start = state_of(h.column, h.row, m.prednap());
  queue_.assign(1, start);
  seen_[start] = search_;
  depth_[start] = 0;
  for (std::size_t q = 0; q < queue_.size() && !done(); ++q) {
    const int s = queue_[q];
    const Segment from{(s / 4) % kColumns, (s / 4) / kColumns, false};
    const int p = s % 4 + 1;
    const int t = depth_[s] + 1;
    for (int dir = 1; dir <= 4; ++dir) {
      if (dir == reverse(p)) continue;
      const Segment n = model::next_head(from, dir, p);
      const int ns = state_of(n.column, n.row, dir);
      const Move move = look(Edge{s, from, p, dir, n, t, seen_[ns] != search_});
      if (move == Move::kStop) return;
      if (move == Move::kBlocked || seen_[ns] == search_) continue;
      seen_[ns] = search_;
      parent_[ns] = s;
      move_[ns] = static_cast<std::int8_t>(dir);
      depth_[ns] = t;
      queue_.push_back(ns);
    }
  }
}

std::vector<std::vector<int>> Bot::paths_to_crabs(const Model& m, int limit) {
  free_times(m, false);
  std::vector<std::pair<int, int>> goals;  // state, move
  const auto at = [&m](int x, int y) { return m.at(x, y); };
  const auto open = [&](const Edge& e) {
    if (model::eat_test(at, e.from, e.dir, e.from_dir).ate) {
      goals.emplace_back(e.from_state, e.dir);
      return Move::kBlocked;
    }
    const Segment& n = e.to;
    if (!in_field(n) || free_at_[cell(n.column, n.row)] > e.tick) return Move::kBlocked;
    if (n.wide && free_at_[cell(n.column + 1, n.row)] > e.tick) return Move::kBlocked;
    return Move::kOpen;
  };
  breadth_first(m, open, [&] { return static_cast<int>(goals.size()) >= limit; });
  const Segment& h = m.snake().front();
  const int start = state_of(h.column, h.row, m.prednap());
  std::vector<std::vector<int>> paths;
  for (auto [s, dir] : goals) {
    std::vector<int> path{dir};
    for (; s != start; s = parent_[s]) path.push_back(move_[s]);
    std::reverse(path.begin(), path.end());
    paths.push_back(std::move(path));
  }
  return paths;
}

Bot::Reach Bot::reach(const Model& m) {
  free_times(m, true);
  Reach r;
  const int body_gone = static_cast<int>(m.snake().size()) + m.udli() + 1;
  std::array<bool, kColumns * kRows> covered{};
  int first_exit = kNever;  // earliest tick a body cell that walls the reachable area opens
  const auto open = [&](const Edge& e) {
    const Segment& n = e.to;
    if (!in_field(n)) return Move::kBlocked;
    bool blocked = false, tail = false;
    for (int c = 0; c <= (n.wide ? 1 : 0); ++c) {
      const int f = free_at_[cell(n.column + c, n.row)];
      if (f > e.tick) {
        blocked = true;
        if (f != kNever) first_exit = std::min(first_exit, f);
      } else if (f > 0) {
        tail = true;  // a cell the tail has left by then
      }
    }
    if (blocked) return Move::kBlocked;
    if (tail || e.tick > body_gone) r.safe = true;
    if (e.first_visit) {
      for (int c = 0; c <= (n.wide ? 1 : 0); ++c) {
        bool& seen_cell = covered[cell(n.column + c, n.row)];
        r.cells += !seen_cell;
        seen_cell = true;
      }
    }
    return Move::kOpen;
  };
  breadth_first(m, open);
  // Room enough to keep moving until the body opens a way out.
  if (first_exit != kNever && r.cells >= 2 * first_exit) r.safe = true;
  return r;
}

int Bot::tail_distance(const Model& m) {
  free_times(m, true);
  const Segment& tail = m.snake().back();
  const auto is_tail = [&](int x, int y) {
    return y == tail.row && (x == tail.column || (tail.wide && x == tail.column + 1));
  };
  int distance = -1;
  const auto open = [&](const Edge& e) {
    const Segment& n = e.to;
    if (!in_field(n)) return Move::kBlocked;
    bool blocked = false, reached = false;
    for (int c = 0; c <= (n.wide ? 1 : 0); ++c) {
      if (is_tail(n.column + c, n.row))
        reached = true;
      else if (free_at_[cell(n.column + c, n.row)] != 0)
        blocked = true;
    }
    if (blocked) return Move::kBlocked;
    if (!reached) return Move::kOpen;
    distance = e.tick;
    return Move::kStop;
  };
  breadth_first(m, open);
  return distance;
}

bool Bot::survives(const Model& m, int depth, int& budget) {
  if (depth == 0 || budget <= 0) return true;
  // Straight on first: it is the move that most often keeps room.
  const int order[] = {m.prednap(), m.prednap() % 4 + 1, (m.prednap() + 2) % 4 + 1};
  for (const int dir : order) {
    if (--budget < 0) return true;
    Model next = m;
    const Model::Step r = next.step(dir);
    if (r == Model::Step::kLevelDone) return true;
    if (r == Model::Step::kCrash || !in_field(next.snake().front())) continue;
    if (survives(next, depth - 1, budget)) return true;
  }
  return false;
}

bool Bot::safe_after_eat(const Model& m) {
  // The tail keeps still while the snake grows: a way to it shorter than that runs into it.
  const int d = tail_distance(m);
  if (d < 0) return false;
  if (d < m.udli() + 2 && !reach(m).safe) return false;
  int budget = kSurvivalBudget;
  return survives(m, kSurvivalDepth, budget);
}

int Bot::fallback(const Model& m) {
  // Without a safe crab: first a move the survival search can go on from; then one that keeps
  // the tail within reach, the long way round (chasing the tail keeps the free room in one
  // piece); then the most room.
  int best = m.prednap();
  std::tuple<bool, int, bool, int> best_score{};
  bool any = false;
  for (int dir = 1; dir <= 4; ++dir) {
    if (dir == reverse(m.prednap())) continue;
    Model next = m;
    const Model::Step r = next.step(dir);
    if (r == Model::Step::kLevelDone) return dir;
    if (r == Model::Step::kCrash || !in_field(next.snake().front())) continue;
    int budget = kSurvivalBudget;
    const bool lives_on = survives(next, kSurvivalDepth, budget);
    int tail = tail_distance(next);
    if (tail < next.udli() + 2) tail = -1;  // the tail is still there when the head arrives
    const Reach room = reach(next);
    const std::tuple score{lives_on, tail, room.safe, room.cells};
    if (!any || score > best_score || (score == best_score && dir == m.prednap())) {
      best = dir;
      best_score = score;
      any = true;
    }
  }
  return best;
}

int Bot::choose(const game::State& s, const platform::Console& con) {
  const Model now = Model::capture(s, con);
  if (expected_ && !expected_->same_world(now)) {
    ++mismatches_;
    plan_.clear();
    next_ = 0;
  }
  int dir = 0;
  if (next_ < plan_.size()) {
    dir = plan_[next_++];
  } else {
    plan_.clear();
    next_ = 0;
    for (auto& path : paths_to_crabs(now, 12)) {
      // Try the path on a copy of the world: crabs placed on the way may stand in it.
      Model sim = now;
      Model::Step last = Model::Step::kMoved;
      std::size_t used = 0;
      while (used < path.size() && last == Model::Step::kMoved) {
        last = sim.step(path[used++]);
        if (last == Model::Step::kCrash) break;
        if (last != Model::Step::kLevelDone && !in_field(sim.snake().front()))
          last = Model::Step::kCrash;
      }
      if (last == Model::Step::kCrash || last == Model::Step::kMoved) continue;
      if (last == Model::Step::kLevelDone || fallback_run_ > kPatience || safe_after_eat(sim)) {
        path.resize(used);
        plan_ = std::move(path);
        break;
      }
    }
    if (!plan_.empty()) {
      ++plans_;
      fallback_run_ = 0;
      dir = plan_[next_++];
    } else {
      ++fallbacks_;
      ++fallback_run_;
      dir = fallback(now);
    }
  }
  expected_ = std::make_unique<Model>(now);
  const Model::Step r = expected_->step(dir);
  if (r == Model::Step::kLevelDone || r == Model::Step::kCrash) expected_.reset();
  return dir;
}

}  // namespace test_support::bot

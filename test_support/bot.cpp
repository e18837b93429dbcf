#include "test_support/bot.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "game/game.h"
#include "game/texts.h"
#include "screen/buffer.h"
#include "test_support/glyphs.h"

namespace test_support::bot {
namespace {

using model::in_field, model::reverse, model::vertical;
using screen::kColumns, screen::kRows;
constexpr int kNever = 1 << 30;
constexpr int kStates = kColumns * kRows * 4;

using glyphs::kBlank, glyphs::kBody, glyphs::kHeadFlat, glyphs::kHeadWide, glyphs::kCrabLeft,
    glyphs::kCrabRight;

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

bool row_shows(const screen::Buffer& cells, int x, int y, const char* text) {
  for (int i = 0; text[i] != '\0'; ++i)
    if (cells.char_at(x + i, y) != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

}  // namespace

platform::Key arrow(int dir) {
  return {model::arrow_code(dir), true};
}

// ---- Model ----

Model Model::capture(const game::State& s, const platform::Console& con) {
  Model m;
  const auto& cells = con.cells();
  // The status row is left out: the play never steers by it, and the model does not print.
  for (int y = 0; y < kRows - 1; ++y)
    for (int x = 0; x < kColumns; ++x) m.grid_[cell(x, y)] = cells.char_at(x, y);
  for (int n = 0; n <= s.dlin; ++n) m.snake_.push_back({s.column(n), s.row(n), s.wide(n)});
  m.udli_ = s.udli;
  m.prednap_ = s.prednap;
  m.krab_ = s.krab;
  m.koeff_ = s.koeff;
  m.wrema_ = s.wrema;
  m.timeout_ = s.timeout;
  m.random_.state = con.rand_state();
  return m;
}

std::uint8_t Model::at(int x, int y) const {
  if (x < 0 || x >= kColumns || y < 0 || y >= kRows) return kBlank;
  return grid_[cell(x, y)];
}

void Model::set(int x, int y, std::uint8_t ch) {
  if (x < 0 || x >= kColumns || y < 0 || y >= kRows) return;
  grid_[cell(x, y)] = ch;
}

bool Model::empty(int x, int y) const {
  return model::empty(at(x, y));
}

bool Model::eat_test(int dir) {
  const model::EatTest e =
      model::eat_test([this](int x, int y) { return at(x, y); }, snake_.front(), dir, prednap_);
  if (!e.ate) return false;
  for (const model::Cell& c : e.erased) set(c.x, c.y, kBlank);
  return true;
}

void Model::place_crab() {
  const auto crab = model::place_crab([this](int x, int y) { return at(x, y); }, random_);
  if (!crab) return;
  set(crab->x, crab->y, kCrabLeft);
  set(crab->x + 1, crab->y, kCrabRight);
}

Model::Step Model::step(int dir) {
  const Segment head = snake_.front();
  bool ate = false;
  if (eat_test(dir)) {
    random_.skip(model::kChirpDraws);
    wrema_ = static_cast<std::uint8_t>(timeout_ - 2);
    udli_ += koeff_;
    if (--krab_ == 0) return Step::kLevelDone;
    ate = true;
  }
  if (++wrema_ >= timeout_) {
    wrema_ = 0;
    place_crab();
  }
  const Segment next = model::next_head(head, dir, prednap_);
  if (next.wide) {
    if (!empty(next.column, next.row) || !empty(next.column + 1, next.row)) return Step::kCrash;
    set(next.column, next.row, kHeadWide);
    set(next.column + 1, next.row, kHeadWide);
  } else {
    if (dir == kRight && vertical(prednap_)) {
      set(head.column, head.row, kBody);
      set(head.column + 1, head.row, kBody);
    }
    if (!empty(next.column, next.row)) return Step::kCrash;
    set(next.column, next.row, kHeadFlat);
  }
  set(head.column, head.row, kBody);
  if (head.wide) set(head.column + 1, head.row, kBody);
  if (udli_ == 0) {
    const Segment tail = snake_.back();
    set(tail.column, tail.row, kBlank);
    if (tail.wide) set(tail.column + 1, tail.row, kBlank);
    snake_.pop_back();
  } else {
    --udli_;
  }
  snake_.push_front(next);
  prednap_ = dir;
  return ate ? Step::kAte : Step::kMoved;
}

bool Model::same_world(const Model& o) const {
  return std::memcmp(grid_.data(), o.grid_.data(), kColumns * (kRows - 1)) == 0 &&
         snake_ == o.snake_ && udli_ == o.udli_ && prednap_ == o.prednap_ && krab_ == o.krab_ &&
         wrema_ == o.wrema_ && random_.state == o.random_.state;
}

// ---- Bot ----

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

std::vector<std::vector<int>> Bot::paths_to_crabs(const Model& m, int limit) {
  free_times(m, false);
  ++search_;
  const Segment& h = m.snake().front();
  const int start = state_of(h.column, h.row, m.prednap());
  std::vector<int> queue{start};
  seen_[start] = search_;
  depth_[start] = 0;
  std::vector<std::pair<int, int>> goals;  // state, move
  const auto at = [&m](int x, int y) { return m.at(x, y); };
  for (std::size_t q = 0; q < queue.size() && static_cast<int>(goals.size()) < limit; ++q) {
    const int s = queue[q];
    const int x = (s / 4) % kColumns, y = (s / 4) / kColumns, p = s % 4 + 1;
    const int t = depth_[s] + 1;
    for (int dir = 1; dir <= 4; ++dir) {
      if (dir == reverse(p)) continue;
      if (model::eat_test(at, {x, y, false}, dir, p).ate) {
        goals.emplace_back(s, dir);
        continue;
      }
      const Segment n = model::next_head({x, y, false}, dir, p);
      if (!in_field(n) || free_at_[cell(n.column, n.row)] > t) continue;
      if (n.wide && free_at_[cell(n.column + 1, n.row)] > t) continue;
      const int ns = state_of(n.column, n.row, dir);
      if (seen_[ns] == search_) continue;
      seen_[ns] = search_;
      parent_[ns] = s;
      move_[ns] = static_cast<std::int8_t>(dir);
      depth_[ns] = t;
      queue.push_back(ns);
    }
  }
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
  ++search_;
  Reach r;
  const Segment& h = m.snake().front();
  const int start = state_of(h.column, h.row, m.prednap());
  const int body_gone = static_cast<int>(m.snake().size()) + m.udli() + 1;
  std::vector<int> queue{start};
  seen_[start] = search_;
  depth_[start] = 0;
  std::array<bool, kColumns * kRows> covered{};
  int first_exit = kNever;  // earliest tick a body cell that walls the reachable area opens
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const int s = queue[q];
    const int x = (s / 4) % kColumns, y = (s / 4) / kColumns, p = s % 4 + 1;
    const int t = depth_[s] + 1;
    for (int dir = 1; dir <= 4; ++dir) {
      if (dir == reverse(p)) continue;
      const Segment n = model::next_head({x, y, false}, dir, p);
      if (!in_field(n)) continue;
      bool blocked = false, tail = false;
      for (int c = 0; c <= (n.wide ? 1 : 0); ++c) {
        const int f = free_at_[cell(n.column + c, n.row)];
        if (f > t) {
          blocked = true;
          if (f != kNever) first_exit = std::min(first_exit, f);
        } else if (f > 0) {
          tail = true;  // a cell the tail has left by then
        }
      }
      if (blocked) continue;
      if (tail || t > body_gone) r.safe = true;
      const int ns = state_of(n.column, n.row, dir);
      if (seen_[ns] == search_) continue;
      seen_[ns] = search_;
      depth_[ns] = t;
      queue.push_back(ns);
      for (int c = 0; c <= (n.wide ? 1 : 0); ++c) {
        bool& seen_cell = covered[cell(n.column + c, n.row)];
        r.cells += !seen_cell;
        seen_cell = true;
      }
    }
  }
  // Room enough to keep moving until the body opens a way out.
  if (first_exit != kNever && r.cells >= 2 * first_exit) r.safe = true;
  return r;
}

int Bot::tail_distance(const Model& m) {
  free_times(m, true);
  ++search_;
  const Segment& h = m.snake().front();
  const Segment& tail = m.snake().back();
  const auto is_tail = [&](int x, int y) {
    return y == tail.row && (x == tail.column || (tail.wide && x == tail.column + 1));
  };
  const int start = state_of(h.column, h.row, m.prednap());
  std::vector<int> queue{start};
  seen_[start] = search_;
  depth_[start] = 0;
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const int s = queue[q];
    const int x = (s / 4) % kColumns, y = (s / 4) / kColumns, p = s % 4 + 1;
    const int t = depth_[s] + 1;
    for (int dir = 1; dir <= 4; ++dir) {
      if (dir == reverse(p)) continue;
      const Segment n = model::next_head({x, y, false}, dir, p);
      if (!in_field(n)) continue;
      bool blocked = false, reached = false;
      for (int c = 0; c <= (n.wide ? 1 : 0); ++c) {
        if (is_tail(n.column + c, n.row))
          reached = true;
        else if (free_at_[cell(n.column + c, n.row)] != 0)
          blocked = true;
      }
      if (blocked) continue;
      if (reached) return t;
      const int ns = state_of(n.column, n.row, dir);
      if (seen_[ns] == search_) continue;
      seen_[ns] = search_;
      depth_[ns] = t;
      queue.push_back(ns);
    }
  }
  return -1;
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

// ---- A whole game ----

GameRecord play_game(const GameOptions& o) {
  GameRecord rec;
  // The intro key, then the two settings; the start gates are answered when the game waits.
  rec.keys = {{0, {'a', false}},
              {0, {static_cast<std::uint8_t>(o.difficulty), false}},
              {0, {static_cast<std::uint8_t>(o.speed), false}}};
  rec.host = std::make_unique<platform::script::ScriptHost>(rec.keys, o.start_seconds);
  rec.console = std::make_unique<platform::Console>(*rec.host);
  platform::script::ScriptHost& host = *rec.host;
  platform::Console& con = *rec.console;
  Bot bot;
  int lives = 3;

  const auto feed = [&](platform::Key key, std::uint64_t delay) {
    // The same arrival time the host gives the key: later keys never come before earlier ones.
    const std::uint64_t at = std::max(host.clock_ms() + delay, rec.keys.back().at_ms);
    host.feed(key, delay);
    rec.keys.push_back({at, key});
  };
  host.on_present = o.on_present;
  host.on_starve = [&]() {
    const auto& cells = con.cells();
    if (row_shows(cells, 28, 10, game::text::kVictoryLine.c_str())) {
      if (!rec.victory) rec.victory_keys_from = rec.keys.size();
      rec.victory = true;
      if (rec.victory_waits >= static_cast<int>(o.victory_keys.size())) return false;
      const auto& [key, delay] = o.victory_keys[rec.victory_waits++];
      feed(key, delay);
      return true;
    }
    if (row_shows(cells, 28, 10, game::text::kGameOverLine.c_str())) {
      rec.game_over = true;
      return false;
    }
    // A start gate or the key wait after a crash: an arrow opens either.
    feed(arrow(kRight), 0);
    return true;
  };
  const game::TickHook hook = [&](const game::State& s, platform::Console& c) {
    ++rec.ticks;
    if (s.life < lives) rec.crashes += lives - s.life;
    lives = s.life;
    if (s.lev >= 1 && s.lev <= 9) rec.max_dlin[s.lev] = std::max<int>(rec.max_dlin[s.lev], s.dlin);
    if (o.watch) o.watch(s, c, host);
    if (rec.ticks >= o.max_ticks) throw platform::RunEnded{platform::EndReason::kBlocked};
    const int dir = bot.choose(s, c);
    if (dir != s.newnap) feed(arrow(dir), 0);
  };

  rec.end = platform::end_name(game::run_to_end(con, hook));
  if (rec.game_over) ++rec.crashes;  // the last crash leaves no tick behind it
  rec.virtual_ms = host.clock_ms();
  rec.plans = bot.plans();
  rec.fallbacks = bot.fallbacks();
  rec.mismatches = bot.mismatches();
  host.on_starve = nullptr;  // both refer to this frame
  host.on_present = nullptr;
  return rec;
}

}  // namespace test_support::bot

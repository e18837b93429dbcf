/*
 * Copies the running game into a plain value and advances that copy tick by tick, so a move can be
 * tried without touching the game. Capture fills the grid, snake and counters; step then draws
 * each result back into the grid, which the next step's eat and collision tests read. A step that
 * ends in kCrash or kLevelDone stops partway through the tick, so that copy must not be stepped
 * further.
 */
#include "test_support/bot_model.h"

#include <cstring>

#include "test_support/glyphs.h"

namespace test_support::bot {
namespace {

using glyphs::kBlank, glyphs::kBody, glyphs::kHeadFlat, glyphs::kHeadWide, glyphs::kCrabLeft,
    glyphs::kCrabRight;
using model::vertical;
using screen::kColumns, screen::kRows;

int cell(int x, int y) {
  return y * kColumns + x;
}

}  // namespace

platform::Key arrow(int dir) {
  return {model::arrow_code(dir), true};
}

Model Model::capture(const game::State& s, const platform::Console& con) {
  Model m;
  const auto& cells = con.cells();
  // The status row is left out: the play never steers by it, and the model does not print.
  for (int y = 0; y < kRows - 1; ++y)
    for (int x = 0; x < kColumns; ++x) m.grid_[cell(x, y)] = cells.char_at(x, y);
  // dlin is the index of the last segment, so dlin + 1 segments are copied, head first.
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
    // With timeout_ at 50 this sets 48; the increment below makes 49, so the next crab comes one
    // tick later.
    wrema_ = static_cast<std::uint8_t>(timeout_ - 2);
    // Added before the tail is handled: from 0 with koeff_ 3, the tail stays for this tick and two
    // more.
    udli_ += koeff_;
    if (--krab_ == 0) return Step::kLevelDone;
    ate = true;
  }
  if (++wrema_ >= timeout_) {
    wrema_ = 0;
    // Placed before the collision test, so a new crab can block this very move.
    place_crab();
  }
  const Segment next = model::next_head(head, dir, prednap_);
  if (next.wide) {
    // Cells off the screen read as blank, so leaving it is no crash here; callers check the head
    // with in_field.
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
  // Erasing after the collision test means the head cannot enter a cell the tail leaves in the
  // same tick.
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
  // Compares the first 80 * 24 = 1920 cells; step never changes koeff_ or timeout_, which are not
  // compared.
  return std::memcmp(grid_.data(), o.grid_.data(), kColumns * (kRows - 1)) == 0 &&
         snake_ == o.snake_ && udli_ == o.udli_ && prednap_ == o.prednap_ && krab_ == o.krab_ &&
         wrema_ == o.wrema_ && random_.state == o.random_.state;
}

}  // namespace test_support::bot

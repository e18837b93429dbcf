// The game's invariants, checked after every completed tick of play: the fuzzer, the soak and
// the tests call a Checker from their game::TickHook and stop at the first violation.
//
// Two layers. check_state() looks at one state and its screen alone: the snake's bounds, the
// counters, the frame, the cells the next tick can touch. Checker::check() adds what needs the
// previous tick, held to the model of a tick (test_support/tick_model.h): the move from the old
// head, the shift of the store, eating, growth and the crab timer, every number drawn from the
// generator and where a new crab lands, and the exact agreement between the screen and mass,
// including the blanks the game leaves in its own snake.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "game/state.h"
#include "platform/console.h"
#include "screen/buffer.h"
#include "test_support/tick_model.h"

namespace test_support::invariants {

// One bit per screen cell, at y * 80 + x.
using CellSet = std::bitset<screen::kColumns * screen::kRows>;

// The first invariant that one state after a tick breaks, or nothing.
std::optional<std::string> check_state(const game::State& s, const platform::Console& con);

// Follows one run of the game tick by tick. Call check() from the tick hook after every
// completed tick, after anything the hook draws itself: the checker keeps the screen as it
// stands then to explain the next tick's writes. A new level attempt (a new level, a crash
// retry, a new game) is recognised from lev, life and score, which every attempt changes.
class Checker {
 public:
  // The first invariant the tick broke, prefixed with the attempt's tick, or nothing.
  std::optional<std::string> check(const game::State& s, const platform::Console& con);

  int tick() const { return tick_; }            // of the current level attempt, 1 for the first
  long long ticks() const { return checked_; }  // all ticks checked
  long long gap_cells() const { return gap_cells_; }  // explained gaps seen, summed over ticks

 private:
  std::optional<std::string> check_tick(const game::State& s, const platform::Console& con);

  bool started_ = false;
  int tick_ = 0;
  long long checked_ = 0;
  long long gap_cells_ = 0;
  game::State prev_;               // the state after the previous tick of this attempt
  screen::Buffer prev_screen_{};   // the screen then
  std::uint32_t prev_random_ = 0;  // the generator's state then
  bool have_prev_screen_ = false;  // not before the first tick of an attempt
  // Cells of the store that were allowed to show no snake after the previous tick.
  CellSet gaps_;
};

}  // namespace test_support::invariants

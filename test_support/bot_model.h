// The test bot's world: the screen's characters, the snake and the counters one tick of play
// touches, stepped by the invariant checker's model of a tick (test_support/tick_model.h: the
// head advance, the eat test, the generator, the crab placement and the playfield), which is
// exact, so a plan can be tried on a copy of the world before a key is pressed.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "game/state.h"
#include "platform/console.h"
#include "platform/key_queue.h"
#include "screen/buffer.h"
#include "test_support/tick_model.h"

namespace test_support::bot {

// Directions as the game numbers them (newnap, prednap).
using model::kDown, model::kLeft, model::kRight, model::kUp;

// The arrow key that steers in a direction.
platform::Key arrow(int dir);

// One snake segment: its stored column (the left cell of a wide one), its row, its wide bit.
using Segment = model::Place;

// The world as one tick of play sees it: the character bytes of the screen, the snake and the
// counters the tick touches. step() does what the game's tick does after the key is decoded.
class Model {
 public:
  enum class Step { kMoved, kAte, kLevelDone, kCrash };

  static Model capture(const game::State& s, const platform::Console& con);

  Step step(int dir);

  std::uint8_t at(int x, int y) const;  // off the screen reads as a blank, like inchar
  const std::deque<Segment>& snake() const { return snake_; }
  int prednap() const { return prednap_; }
  int udli() const { return udli_; }
  int krab() const { return krab_; }
  // The same playfield, snake, counters and random state (the status row is not compared).
  bool same_world(const Model& other) const;

 private:
  void set(int x, int y, std::uint8_t ch);
  bool empty(int x, int y) const;
  bool eat_test(int dir);
  void place_crab();

  std::array<std::uint8_t, screen::kColumns * screen::kRows> grid_{};
  std::deque<Segment> snake_;  // head first
  int udli_ = 0;
  int prednap_ = kRight;
  int krab_ = 0;
  int koeff_ = 0;
  std::uint8_t wrema_ = 0;
  std::uint8_t timeout_ = model::kTimeout;
  model::Random random_;
};

}  // namespace test_support::bot

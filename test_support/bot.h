// A test bot that plays the whole game: it reads the crabs off the screen, plans a path to one
// with the game's own movement rules, and only takes a crab when it can still reach its tail
// afterwards. Every plan is tried on a copy of its world (bot_model.h) before a key is pressed;
// bot_game.h plays whole games with it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/state.h"
#include "platform/console.h"
#include "screen/buffer.h"
#include "test_support/bot_model.h"

namespace test_support::bot {

class Bot {
 public:
  Bot();
  // After a completed tick: the direction for the next one.
  int choose(const game::State& s, const platform::Console& con);

  int plans() const { return plans_; }            // paths to a crab worked out
  int fallbacks() const { return fallbacks_; }    // ticks with no safe crab in reach
  int mismatches() const { return mismatches_; }  // ticks the game did not do what the model did

 private:
  // The head's room in the long view, the cells of the body opening as the tail moves on (the
  // snake's own new body is not foreseen). safe: the head can get to a cell the tail has left,
  // or outlast the whole body, or has room enough until the body opens a way out.
  struct Reach {
    bool safe = false;
    int cells = 0;  // distinct cells the head can reach
  };
  // One move the search looks at: from a head state (its index, the head's cell, the direction
  // it came in) in dir to the head `to` at tick `tick`; first_visit when no move has reached
  // that state yet.
  struct Edge {
    int from_state;
    Segment from;
    int from_dir;
    int dir;
    Segment to;
    int tick;
    bool first_visit;
  };
  enum class Move { kBlocked, kOpen, kStop };
  // The one breadth-first search over the head's states (its cell and direction), a tick a
  // level, from the head now: look says of each move whether it leads on, and kStop ends the
  // search; done is asked before each state is taken from the queue. Each state is reached once
  // (parent_, move_ and depth_ say how); free_times first says which cells are free when.
  template <typename Look, typename Done = bool (*)()>
  void breadth_first(
      const Model& m, Look look, Done done = [] { return false; });
  // Shortest paths (in BFS order) to moves whose eat test takes a crab, at most limit of them.
  std::vector<std::vector<int>> paths_to_crabs(const Model& m, int limit);
  Reach reach(const Model& m);
  // Shortest way from the head to the tail segment's cells, the rest of the snake as walls:
  // the number of ticks, or -1 when the tail cannot be reached.
  int tail_distance(const Model& m);
  // Whether the world after an eat leaves the snake a way on: its tail within reach (not
  // sooner than the growth lets it move) and the survival search finding a way.
  bool safe_after_eat(const Model& m);
  // Whether some sequence of moves, tried on copies of the world, keeps the snake alive for
  // depth more ticks; budget caps the moves tried (an exhausted budget counts as alive).
  bool survives(const Model& m, int depth, int& budget);
  int fallback(const Model& m);
  // First tick at which each cell is free; crab halves count as free when crabs_passable (in the
  // long view a crab in the way is eaten, not hit).
  void free_times(const Model& m, bool crabs_passable);

  std::vector<int> plan_;
  std::size_t next_ = 0;
  std::unique_ptr<Model> expected_;  // the world the model foresaw after the last chosen move
  int fallback_run_ = 0;             // consecutive ticks without a safe crab
  int plans_ = 0;
  int fallbacks_ = 0;
  int mismatches_ = 0;
  // Search buffers, kept between calls.
  // First tick whose collision test finds the cell empty.
  std::array<int, screen::kColumns * screen::kRows> free_at_{};
  std::vector<int> queue_;
  std::vector<int> seen_;  // per head state: the search that reached it
  std::vector<int> parent_;
  std::vector<std::int8_t> move_;
  std::vector<int> depth_;
  int search_ = 0;
};

}  // namespace test_support::bot

// A test bot that plays the whole game in virtual time: it reads the crabs off the screen, plans
// a path to one with the game's own movement rules, and only takes a crab when it can still reach
// its tail afterwards. Its world steps by the invariant checker's model of a tick
// (test_support/tick_model.h: the head advance, the eat test, the generator, the crab placement and
// the playfield), which is exact, so every plan is tried on a copy of the world before a key is
// pressed.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/stages.h"
#include "platform/console.h"
#include "platform/script/key_script.h"
#include "platform/script/script_host.h"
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
  std::vector<int> seen_;  // per head state: the search that reached it
  std::vector<int> parent_;
  std::vector<std::int8_t> move_;
  std::vector<int> depth_;
  int search_ = 0;
};

struct GameOptions {
  std::int32_t start_seconds = 0;  // the clock's seconds at the start: the seed of the game
  char difficulty = '9';
  char speed = '9';
  // What answers the key waits after the victory: one key per wait, arriving that many
  // milliseconds after the wait begins. A wait with none left ends the run ("blocked").
  std::vector<std::pair<platform::Key, std::uint64_t>> victory_keys = {{{13, false}, 0},
                                                                       {{13, false}, 0}};
  long max_ticks = 300000;  // the run is given up ("blocked") after this many ticks
  // Called after every tick, before the bot steers.
  std::function<void(const game::State&, platform::Console&, const platform::script::ScriptHost&)>
      watch;
  std::function<void(const platform::ScreenView&)> on_present;
};

struct GameRecord {
  std::string end;         // "exit", "break" or "blocked", as the replay tool names them
  bool victory = false;    // a key wait found the victory box on the screen
  bool game_over = false;  // a key wait found the game-over box
  int crashes = 0;
  long ticks = 0;
  std::uint64_t virtual_ms = 0;
  std::array<int, 11> max_dlin{};       // per level (index 1..9): the longest snake, as dlin
  int victory_waits = 0;                // key waits answered after the victory
  std::uint64_t victory_keys_from = 0;  // index in keys of the first key answering the victory
  std::vector<platform::script::ScriptedKey> keys;  // every key of the run: a replayable script
  int plans = 0, fallbacks = 0, mismatches = 0;
  std::unique_ptr<platform::script::ScriptHost> host;
  std::unique_ptr<platform::Console> console;
};

// Plays a whole game from the intro screen, the settings given, steered by the bot.
GameRecord play_game(const GameOptions& options = {});

}  // namespace test_support::bot

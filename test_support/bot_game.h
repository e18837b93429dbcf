// A whole game played by the test bot in virtual time, from the intro screen to the victory
// (or to wherever it ends): the keys it pressed, as a replayable script, and what happened.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/state.h"
#include "platform/console.h"
#include "platform/script/key_script.h"
#include "platform/script/script_host.h"

namespace test_support::bot {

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

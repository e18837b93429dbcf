// How fast whole games run in virtual time on the scripted host: the bot playing to the victory
// (its thinking included), the same games replayed from the keys it pressed (the game alone),
// and an hour of game overs replayed from a key script. Prints a table; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "replay/replay.h"
#include "test_support/bot_game.h"
#include "test_support/bot_model.h"
#include "test_support/long_games.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Row {
  std::string what;
  std::uint64_t virtual_ms = 0;
  long ticks = 0;
  double real_ms = 0;
};

void print(const Row& r) {
  const double minutes = r.virtual_ms / 60000.0;
  std::printf("%-34s %9.1f %8ld %10.1f %14.2f %12.0f %14.0f\n", r.what.c_str(), minutes, r.ticks,
              r.real_ms, r.real_ms / minutes, r.ticks / (r.real_ms / 1000.0),
              r.virtual_ms / r.real_ms);
}

// Replays a script, best of `runs` timings.
Row replay_row(const std::string& what, const std::vector<platform::script::ScriptedKey>& keys,
               std::int32_t seconds, int runs) {
  Row row{what};
  row.real_ms = 1e300;
  for (int i = 0; i < runs; ++i) {
    replay::Result result = replay::prepare(keys, seconds);
    long ticks = 0;
    const auto start = Clock::now();
    replay::play(result, [&ticks](const game::State&, platform::Console&) { ++ticks; });
    row.real_ms = std::min(row.real_ms, ms_since(start));
    row.virtual_ms = result.host->clock_ms();
    row.ticks = ticks;
  }
  return row;
}

}  // namespace

int main() {
  std::printf("%-34s %9s %8s %10s %14s %12s %14s\n", "run", "virt min", "ticks", "real ms",
              "ms/virt min", "ticks/s", "virt ms/real ms");
  for (const int seed : {0, 1, 2, 3, 4}) {
    test_support::bot::GameOptions options;
    options.start_seconds = seed;
    const auto start = Clock::now();
    const test_support::bot::GameRecord game = test_support::bot::play_game(options);
    print({"bot to the victory, seed " + std::to_string(seed) + (game.victory ? "" : " (lost)"),
           game.virtual_ms, game.ticks, ms_since(start)});
    print(replay_row("  its keys replayed", game.keys, seed, 5));
  }
  const auto script = test_support::long_games::game_overs(60);
  print(
      replay_row("game overs, " + std::to_string(script.size()) + " keys replayed", script, 0, 5));
  return 0;
}

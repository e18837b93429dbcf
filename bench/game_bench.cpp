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

bool shows(const screen::Buffer& cells, int x, int y, const std::string& cp866) {
  for (std::size_t i = 0; i < cp866.size(); ++i)
    if (cells.char_at(x + static_cast<int>(i), y) != static_cast<std::uint8_t>(cp866[i]))
      return false;
  return true;
}

// A key script of about `minutes` of virtual play: game after game in which nobody steers, so
// the snake runs into the frame four times, at every speed in turn. The keys are worked out by
// playing once and answering each key wait 300 ms after it begins.
std::vector<platform::script::ScriptedKey> game_overs_script(int minutes) {
  std::vector<platform::script::ScriptedKey> keys = {{0, {'a', false}}};
  platform::script::ScriptHost host(keys);
  platform::Console con(host);
  // The two prompts as the screen shows them (code page 866), at (29, 9) and (29, 11).
  const std::string difficulty = "\x91\xab\xae\xa6\xad\xa0\xe1\xe2\xec";  // "Сложнасть"
  const std::string speed = "\x91\xaa\xae\xe0\xa0\xe1\xe2\xec";           // "Скорасть"
  int games = 0;
  host.on_starve = [&]() {
    if (host.clock_ms() >= static_cast<std::uint64_t>(minutes) * 60000) return false;
    platform::Key key =
        test_support::bot::arrow(test_support::bot::kRight);  // start gates and crashes
    if (shows(con.cells(), 29, 11, speed)) {
      key = {static_cast<std::uint8_t>('1' + games++ % 9), false};
    } else if (shows(con.cells(), 29, 9, difficulty)) {
      key = {'5', false};
    } else if (con.cells().char_at(28, 9) == '+') {
      key = {' ', false};  // the game-over box's two key waits
    }
    const std::uint64_t at = std::max(host.clock_ms() + 300, keys.back().at_ms);
    host.feed(key, 300);
    keys.push_back({at, key});
    return true;
  };
  try {
    game::run(con);
  } catch (const platform::RunEnded&) {
  }
  return keys;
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
  const auto script = game_overs_script(60);
  print(
      replay_row("game overs, " + std::to_string(script.size()) + " keys replayed", script, 0, 5));
  return 0;
}

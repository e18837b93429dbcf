/*
 * Plays the game once on a scripted host, choosing each key from what the screen shows when the
 * host wants one, and returns the keys with their times as a script.
 */
#include "test_support/long_games.h"

#include <algorithm>
#include <string>

#include "game/game.h"
#include "platform/console.h"
#include "platform/script/script_host.h"
#include "test_support/bot_model.h"

namespace test_support::long_games {

namespace {

bool shows(const screen::Buffer& cells, int x, int y, const std::string& cp866) {
  for (std::size_t i = 0; i < cp866.size(); ++i)
    if (cells.char_at(x + static_cast<int>(i), y) != static_cast<std::uint8_t>(cp866[i]))
      return false;
  return true;
}

}  // namespace

std::vector<platform::script::ScriptedKey> game_overs(int minutes) {
  std::vector<platform::script::ScriptedKey> keys = {{0, {'a', false}}};
  platform::script::ScriptHost host(keys);
  platform::Console con(host);
  // The two prompts as the screen shows them (code page 866), at (29, 9) and (29, 11).
  const std::string difficulty = "\x91\xab\xae\xa6\xad\xa0\xe1\xe2\xec";  // "Сложнасть"
  const std::string speed = "\x91\xaa\xae\xe0\xa0\xe1\xe2\xec";           // "Скорасть"
  int games = 0;
  host.on_starve = [&]() {
    // Time is checked only when a key is wanted; 2 minutes gives a limit of 120000 ms.
    if (host.clock_ms() >= static_cast<std::uint64_t>(minutes) * 60000) return false;
    platform::Key key = bot::arrow(bot::kRight);  // start gates and crashes
    if (shows(con.cells(), 29, 11, speed)) {
      // The count goes up only here, so speeds run from '1' to '9' and the tenth answer is '1'
      // again.
      key = {static_cast<std::uint8_t>('1' + games++ % 9), false};
    } else if (shows(con.cells(), 29, 9, difficulty)) {
      key = {'5', false};
    } else if (con.cells().char_at(28, 9) == '+') {
      key = {' ', false};  // the game-over box's two key waits
    }
    // Never earlier than the key before, so the times stay in order; the entry that keys starts
    // with makes back() valid on the first call.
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

}  // namespace test_support::long_games

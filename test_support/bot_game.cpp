#include "test_support/bot_game.h"

#include <algorithm>

#include "game/game.h"
#include "game/texts.h"
#include "platform/live/run_outcome.h"
#include "test_support/bot.h"
#include "test_support/glyphs.h"

namespace test_support::bot {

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
    if (glyphs::row_shows(cells, 28, 10, game::text::kVictoryLine.c_str())) {
      if (!rec.victory) rec.victory_keys_from = rec.keys.size();
      rec.victory = true;
      if (rec.victory_waits >= static_cast<int>(o.victory_keys.size())) return false;
      const auto& [key, delay] = o.victory_keys[rec.victory_waits++];
      feed(key, delay);
      return true;
    }
    if (glyphs::row_shows(cells, 28, 10, game::text::kGameOverLine.c_str())) {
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

  rec.end = platform::live::end_word(game::run_to_end(con, hook));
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

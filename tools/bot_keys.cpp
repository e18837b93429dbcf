// zmyrk-bot-keys [--time SECONDS] [--difficulty D] [--speed S] [--stop LEVEL:TICK [--then WHAT]]
// Lets the test bot play a game in virtual time and prints every key pressed as a key script
// for zmyrk-replay: for pictures of games too long to script by hand.
//   without --stop      the bot plays until the victory box waits for its first key
//   --stop L:T          the bot plays until the T-th tick of level L, and then
//     --then break      Ctrl+C: the game stays on the screen as it was in play (the default)
//     --then crash      the reverse of the snake's way, which runs it into itself: the replay
//                       ends at the key wait after the crash marks
//     --then wander:N   N more ticks steered clear of the crabs, so that they gather on the
//                       field, then Ctrl+C
//     --then game-over  that crash, and one more early in every life left: the replay ends at
//                       the game-over box
// The script replays with zmyrk-replay --time SECONDS. Exit status 1 when the game did not get
// where it was asked to, 2 for a mistake in the command line.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "game/texts.h"
#include "platform/cli/options.h"
#include "platform/cli/output_file.h"
#include "platform/script/key_script.h"
#include "platform/script/script_host.h"
#include "screen/buffer.h"
#include "test_support/bot.h"
#include "test_support/glyphs.h"
#include "test_support/steer.h"
#include "test_support/tick_model.h"

namespace {

namespace bot = test_support::bot;
namespace model = test_support::model;

// The usage, wrapped as a manual page's synopsis.
std::string usage() {
  const std::string groups[] = {"[--time SECONDS]", "[--difficulty D]", "[--speed S]",
                                "[--stop LEVEL:TICK", "[--then break|crash|game-over|wander:N]]"};
  return platform::cli::synopsis("zmyrk-bot-keys", groups);
}
constexpr long kMaxTicks = 300000;

int usage_error(const std::string& why) {
  std::cerr << "zmyrk-bot-keys: " << why << "\n" << usage() << "\n";
  return 2;
}

std::optional<int> parse_int(std::string_view text, int lo, int hi) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t seconds = 0;
  char difficulty = '9';
  char speed = '9';
  std::optional<std::pair<int, int>> stop;
  std::string then = "break";
  bool then_given = false;
  int wander_ticks = 0;
  std::string command = "zmyrk-bot-keys";
  namespace cli = platform::cli;
  // Each option is written into the script's "# made by:" line as "--name value".
  const auto option = [&](const char* name, auto take) {
    return cli::Option{name, 0, true, [&command, name, take](std::string_view value) -> cli::Step {
                         command += std::string(" --") + name + " " + std::string(value);
                         return take(value);
                       }};
  };
  const auto digit = [](char& setting, const char* name) {
    return [&setting, name](std::string_view value) -> cli::Step {
      const auto v = parse_int(value, 1, 9);
      if (!v) return usage_error(std::string("--") + name + " wants a digit 1 to 9");
      setting = static_cast<char>('0' + *v);
      return {};
    };
  };
  const cli::Option kOptions[] = {
      {"help", 'h', false,
       [](std::string_view) -> cli::Step {
         std::cout << usage() << "\n";
         return platform::cli::finish_standard_output("zmyrk-bot-keys", 2);
       }},
      option("time",
             [&](std::string_view value) -> cli::Step {
               const auto v = parse_int(value, 0, 1 << 30);
               if (!v) return usage_error("--time wants a whole number of seconds");
               seconds = *v;
               return {};
             }),
      option("difficulty", digit(difficulty, "difficulty")),
      option("speed", digit(speed, "speed")),
      option("stop",
             [&](std::string_view value) -> cli::Step {
               const auto colon = value.find(':');
               const auto level = parse_int(value.substr(0, colon), 1, 9);
               const auto tick = colon == std::string_view::npos
                                     ? std::nullopt
                                     : parse_int(value.substr(colon + 1), 1, 1 << 30);
               if (!level || !tick) return usage_error("--stop wants LEVEL:TICK, such as 3:200");
               stop = std::pair{*level, *tick};
               return {};
             }),
      option("then",
             [&](std::string_view value) -> cli::Step {
               const auto n = value.starts_with("wander:") ? parse_int(value.substr(7), 1, 1 << 20)
                                                           : std::nullopt;
               if (value != "crash" && value != "break" && value != "game-over" && !n)
                 return usage_error("--then wants break, crash, game-over or wander:N");
               then = n ? "wander" : std::string(value);
               then_given = true;
               wander_ticks = n.value_or(0);
               return {};
             }),
  };
  const auto unknown = [&kOptions](std::string_view arg) -> cli::Step {
    return usage_error(cli::refusal(arg, kOptions));
  };
  if (const cli::Step step = cli::read_arguments(
          argc, argv, {.options = kOptions, .operand = unknown, .unknown = unknown}))
    return *step;

  if (then_given && !stop) return usage_error("--then needs --stop");

  // The intro key and the two settings; the start gates and the key waits after a crash are
  // answered with the right arrow when the game waits for them.
  std::vector<platform::script::ScriptedKey> keys = {
      {0, {'a', false}},
      {0, {static_cast<std::uint8_t>(difficulty), false}},
      {0, {static_cast<std::uint8_t>(speed), false}}};
  platform::script::ScriptHost host(keys, seconds);
  platform::Console con(host);
  bot::Bot bot;
  test_support::steer::Pilot pilot;
  enum class Phase { kBot, kWander, kCrashing, kEnding } phase = Phase::kBot;
  bool victory = false;
  bool reached = false;
  long ticks = 0;
  int level_ticks = 0;
  int life_ticks = 0;  // while crashing: ticks since the level started again
  int lives = -2;      // while crashing: the lives of the last tick

  const auto feed = [&](platform::Key key) {
    // The arrival time the host gives the key; a script's times never go back.
    keys.push_back({std::max(host.clock_ms(), keys.back().at_ms), key});
    host.feed(key, 0);
  };
  host.on_starve = [&]() {
    if (phase == Phase::kEnding) return false;
    if (test_support::glyphs::row_shows(con.cells(), 28, 10, game::text::kVictoryLine.c_str())) {
      victory = true;
      return false;
    }
    if (test_support::glyphs::row_shows(con.cells(), 28, 10, game::text::kGameOverLine.c_str()))
      return false;
    feed(bot::arrow(bot::kRight));
    return true;
  };
  const game::TickHook hook = [&](const game::State& s, platform::Console& c) {
    if (++ticks > kMaxTicks) throw platform::RunEnded{platform::EndReason::kBlocked};
    if (phase == Phase::kEnding) return;
    if (phase == Phase::kBot && stop && s.lev == stop->first && ++level_ticks >= stop->second) {
      reached = true;
      if (then == "crash" || then == "game-over") {
        feed(bot::arrow(model::reverse(s.newnap)));
        phase = then == "crash" ? Phase::kEnding : Phase::kCrashing;
        lives = s.life;
        return;
      }
      if (then == "break") {
        feed(*platform::script::key_from_token("ctrl-c"));
        phase = Phase::kEnding;
        return;
      }
      phase = Phase::kWander;
    }
    if (phase == Phase::kCrashing) {
      // A new life: the third tick shows head and body, and turning back runs into them.
      if (s.life != lives) lives = s.life, life_ticks = 0;
      if (++life_ticks == 3) feed(bot::arrow(model::reverse(s.newnap)));
      return;
    }
    int dir = 0;
    if (phase == Phase::kWander) {
      if (wander_ticks-- == 0) {
        feed(*platform::script::key_from_token("ctrl-c"));
        phase = Phase::kEnding;
        return;
      }
      dir = pilot.wander(s, c.cells());
    } else {
      dir = bot.choose(s, c);
    }
    if (dir != s.newnap) feed(bot::arrow(dir));
  };
  game::run_to_end(con, hook);
  host.on_starve = nullptr;

  if (stop && !reached) {
    std::cerr << "zmyrk-bot-keys: the game ended before tick " << stop->second << " of level "
              << stop->first << "\n";
    return 1;
  }
  if (!stop && !victory) {
    std::cerr << "zmyrk-bot-keys: the bot did not win in " << ticks
              << " ticks; try another --time\n";
    return 1;
  }

  std::cout << "# made by: " << command << "\n";
  std::cout << "# replay-time: " << seconds << "\n";
  // How the replay ends, which make-pictures.sh checks.
  const bool breaks = stop && (then == "break" || then == "wander");
  std::cout << "# end: " << (breaks ? "break" : "blocked") << "\n";
  std::cout << platform::script::key_lines(keys);
  return platform::cli::finish_standard_output("zmyrk-bot-keys", 2);
}

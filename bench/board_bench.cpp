// How long a board takes to check: a board of games of 5 to 30 minutes each (the test bot's, at
// slow settings, every one a game of its own), checked by zmyrk-replay --board as a whole
// process, on the machine's cores. Prints the time to the rows and per game; asserts nothing.
//   board_bench [ENTRIES]    (default 1000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/script/key_script.h"
#include "replay/board_files.h"
#include "replay/link.h"
#include "test_support/bot_game.h"

namespace {

using Clock = std::chrono::steady_clock;

// A bot's keys as a key script: a line for each moment keys arrive.
std::string script_of(const std::vector<platform::script::ScriptedKey>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || keys[i].at_ms != keys[i - 1].at_ms) {
      if (i != 0) out += '\n';
      out += std::to_string(keys[i].at_ms);
    }
    out += ' ' + platform::script::key_token(keys[i].key);
  }
  return out + '\n';
}

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (entries <= 0) {
    std::fprintf(stderr, "usage: board_bench [ENTRIES]\n");
    return 2;
  }
  // Games of 5 to 30 minutes: the bot at difficulty 1 to 3 and speed 1 to 3, each from its own
  // start second, so every entry is a game of its own (none is a duplicate).
  const auto made_start = Clock::now();
  std::string board = "# board_bench: " + std::to_string(entries) + " games\n";
  std::uint64_t game_ms = 0;
  int made = 0;
  for (std::int32_t seed = 1; made < entries; ++seed) {
    test_support::bot::GameOptions o;
    o.start_seconds = seed;
    o.difficulty = static_cast<char>('1' + seed % 3);
    o.speed = static_cast<char>('1' + seed / 3 % 3);
    const auto rec = test_support::bot::play_game(o);
    if (rec.virtual_ms < 5 * 60'000 || rec.virtual_ms > 30 * 60'000) continue;
    board += replay::link_to(script_of(rec.keys), static_cast<std::uint32_t>(seed)) + " bot-" +
             std::to_string(seed) + "\n";
    game_ms += rec.virtual_ms;
    ++made;
  }
  const double made_s = std::chrono::duration<double>(Clock::now() - made_start).count();
  const auto path = std::filesystem::temp_directory_path() /
                    ("zmyrk-board-bench-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path) << board;

  const auto start = Clock::now();
  const std::string command =
      std::string("'") + ZMYRK_REPLAY + "' --board '" + path.string() + "' >/dev/null";
  const int status = std::system(command.c_str());
  const double native_s = std::chrono::duration<double>(Clock::now() - start).count();
  if (std::getenv("BOARD_BENCH_KEEP") == nullptr) std::filesystem::remove(path);

  std::printf("board of %d games, %.0f minutes of play in all (made in %.1f s), %u workers\n", made,
              game_ms / 60000.0, made_s, replay::board_workers());
  std::printf("%-28s %12s %16s %14s\n", "", "all rows (s)", "first row (s)", "per game (ms)");
  // zmyrk-replay prints its rows once every entry is checked and ranked.
  std::printf("%-28s %12.2f %16.2f %14.2f%s\n", "zmyrk-replay --board", native_s, native_s,
              native_s * 1000 / made, status == 0 ? "" : "  (status not 0)");
  std::printf("%-28s %12s %16s %14s\n", "the board page", "-", "-", "-");
  return 0;
}

// How long a board takes to check: a board of games of 5 to 30 minutes each (the test bot's, at
// slow settings, every one a game of its own, recorded with its screen lines as zmyrk records a
// game), checked by zmyrk-replay --board as a whole process, on the machine's cores. Prints the
// time to the rows and per game; asserts nothing.
//   board_bench [ENTRIES]              (default 1000)
//   board_bench --make FILE [ENTRIES]  writes the board to FILE and times nothing: the page's
//                                      benchmark (bench/web/board_bench.sh) checks that file
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/console.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "platform/script/script_host.h"
#include "replay/board_files.h"
#include "replay/link.h"
#include "test_support/bot_game.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace script = platform::script;

// Replays a script and writes it again as zmyrk records a game: a line for each time the game
// takes keys, after the screen line of the screen it took them on.
class RecordingHost final : public script::ScriptHost {
 public:
  RecordingHost(const std::vector<script::ScriptedKey>& keys, std::int32_t start_seconds)
      : ScriptHost(keys, start_seconds), keys_(keys) {
    on_present = [this](const platform::ScreenView& view) { shown_ = &view.cells; };
  }
  void poll_keys(platform::KeyQueue& queue) override {
    std::vector<platform::Key> taken;
    for (; next_ < keys_.size() && keys_[next_].at_ms <= clock_ms(); ++next_)
      taken.push_back(keys_[next_].key);
    if (!taken.empty())
      text += script::recording_keys(clock_ms(), taken, shown_ ? *shown_ : screen::Buffer{}) + "\n";
    ScriptHost::poll_keys(queue);
  }
  std::string text;

 private:
  const std::vector<script::ScriptedKey>& keys_;
  std::size_t next_ = 0;
  const screen::Buffer* shown_ = nullptr;
};

// The bot's game as zmyrk would have kept it.
std::string recording_of(const std::vector<script::ScriptedKey>& keys, std::int32_t seconds) {
  RecordingHost host(keys, seconds);
  platform::Console console(host);
  game::run_to_end(console);
  return script::recording_header(static_cast<std::uint32_t>(seconds), "bot.keys") + "\n" +
         host.text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* make = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--make") == 0) {
    make = argv[2];
    argv += 2;
    argc -= 2;
  }
  const int entries = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (entries <= 0) {
    std::fprintf(stderr, "usage: board_bench [--make FILE] [ENTRIES]\n");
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
    board += replay::link_to(recording_of(rec.keys, seed), static_cast<std::uint32_t>(seed)) +
             " bot-" + std::to_string(seed) + "\n";
    game_ms += rec.virtual_ms;
    ++made;
  }
  const double made_s = std::chrono::duration<double>(Clock::now() - made_start).count();
  if (make) {
    std::ofstream out(make, std::ios::binary);
    if (!(out << board) || !out.flush()) {
      std::fprintf(stderr, "board_bench: cannot write %s\n", make);
      return 1;
    }
    std::printf("board of %d games, %.0f minutes of play in all (made in %.1f s): %s\n", made,
                game_ms / 60000.0, made_s, make);
    return 0;
  }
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
  std::printf("the board page against it: bench/web/board_bench.sh\n");
  return 0;
}

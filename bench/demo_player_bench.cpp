// What a seek costs a native demo: the player fast-forwarding whole recorded games from their
// start to their end (a seek to the end, or back from there: a seek back plays the demo again
// to its moment), against the same games replayed in virtual time by zmyrk-replay's runner.
// Nothing is drawn, sounded or read meanwhile, as in a seek.
//   demo_player_bench [SCRIPT...]   (default: the corpus's games)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "game/game.h"
#include "platform/live/demo_player.h"
#include "platform/script/recording_text.h"
#include "replay/replay.h"

namespace {

namespace live = platform::live;

class NoDisplay final : public live::Display {
 public:
  void present(const platform::ScreenView&) override {}
};
class NoKeyboard final : public live::KeySource {
 public:
  void take(std::uint64_t, std::vector<platform::Key>&) override {}
  void wait(std::uint64_t) override {}
};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> scripts(argv + 1, argv + argc);
  if (scripts.empty())
    for (const char* name : {"game-over-d3-s7", "victory-d1-s1", "victory-d5-s4", "wander-d7-s2"})
      scripts.push_back(std::string(ZMYRK_CORPUS) + "/" + name + ".keys");
  std::printf("%-22s %10s %16s %14s\n", "game", "its clock", "seek to end ms", "replay ms");
  for (const std::string& path : scripts) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    platform::script::Recording recording;
    std::string error;
    if (!file || !platform::script::parse_recording(text.str(), recording, error)) {
      std::fprintf(stderr, "demo_player_bench: %s: %s\n", path.c_str(), error.c_str());
      return 2;
    }
    const auto seconds = static_cast<std::int32_t>(recording.start_seconds.value_or(0));
    std::vector<double> seek, replayed;
    std::uint64_t length = 0;
    for (int run = 0; run < 5; ++run) {
      auto start = std::chrono::steady_clock::now();
      length = replay::run(recording.keys, seconds).host->clock_ms();
      replayed.push_back(ms_since(start));

      NoDisplay display;
      NoKeyboard keyboard;
      live::DemoPlayer player({.keys = recording.keys,
                               .marks = recording.marks,
                               .start_seconds = static_cast<std::uint32_t>(seconds),
                               .length_ms = length,
                               .paused_at_ms = length},
                              {.display = display, .keyboard = keyboard});
      start = std::chrono::steady_clock::now();
      player.play([](platform::Console& con) { return game::run_to_end(con); });
      seek.push_back(ms_since(start));
      if (player.clock_ms() != length) {
        std::fprintf(stderr, "demo_player_bench: %s: the seek ended at %llu, not %llu\n",
                     path.c_str(), static_cast<unsigned long long>(player.clock_ms()),
                     static_cast<unsigned long long>(length));
        return 1;
      }
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%-22s %10s %16.1f %14.1f\n", name.c_str(), live::moment_text(length).c_str(),
                bench::median(seek), bench::median(replayed));
  }
  return 0;
}

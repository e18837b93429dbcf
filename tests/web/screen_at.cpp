// The screen a key script's game shows at a moment of its clock, for the browser test to check
// the page's seeks and links against: replays SCRIPT in virtual time from start second SECONDS
// and prints, as zmyrkScreen() gives it, the screen of the last present at a clock value of at
// most MS (the screen on view from then until the game's clock next moves on); with --text, as
// the 25 rows of UTF-8 text a terminal shows.
//   zmyrk-screen-at [--text] SECONDS MS SCRIPT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/script/key_script.h"
#include "replay/replay.h"

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::string(argv[1]) == "--text";
  if (text) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::cerr << "usage: zmyrk-screen-at [--text] SECONDS MS SCRIPT\n";
    return 2;
  }
  std::ifstream file(argv[3], std::ios::binary);
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  if (!file || !platform::script::parse_key_script(file, keys, error)) {
    std::cerr << "zmyrk-screen-at: " << argv[3] << ": " << (file ? error : "cannot open") << "\n";
    return 2;
  }
  const auto seconds = static_cast<std::int32_t>(std::stoul(argv[1]));
  const std::uint64_t at_ms = std::stoull(argv[2]);
  auto result = replay::prepare(std::move(keys), seconds);
  std::string shown;
  result.host->on_present = [&](const platform::ScreenView&) {
    if (result.host->clock_ms() <= at_ms)
      shown = text ? replay::screen_text(*result.console) : replay::screen_json(*result.console);
  };
  replay::play(result);
  std::cout << shown << (text ? "" : "\n");  // the text ends its last row itself
  return std::cout ? 0 : 1;
}

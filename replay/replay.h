// Runs the whole game against a key script in virtual time and reports the end state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/stages.h"
#include "platform/console.h"
#include "platform/script/script_host.h"

namespace replay {

struct Result {
  std::string end;  // "exit", "break" or "blocked"
  std::unique_ptr<platform::script::ScriptHost> host;
  std::unique_ptr<platform::Console> console;
};

// A fresh host and console for a script, before the game has run; with a recording's screen
// lines, each is checked as the game takes its keys (host->screen_check()).
Result prepare(std::vector<platform::script::ScriptedKey> keys, std::int32_t start_seconds = 0,
               std::vector<platform::script::ScreenMark> marks = {});
// Plays the game from the first screen until it returns or the script runs dry.
void play(Result& result, const game::TickHook& hook = {});
inline Result run(std::vector<platform::script::ScriptedKey> keys, std::int32_t start_seconds = 0,
                  std::vector<platform::script::ScreenMark> marks = {}) {
  Result result = prepare(std::move(keys), start_seconds, std::move(marks));
  play(result);
  return result;
}

// text as a JSON string, quotes and escapes included, appended to out (UTF-8 passes through).
void append_json_string(std::string& out, std::string_view text);

// The end state as one JSON object: end, clock, attribute, cursor, chars, attrs, text, tones.
std::string to_json(const Result& result);
// The screen as 25 lines of UTF-8 text, as the JSON's "text" rows show it.
std::string screen_text(const platform::Console& console);
// The screen alone, in the same formats: {"cursor", "chars", "attrs", "text"} (a live game's).
std::string screen_json(const platform::ScreenView& view);
std::string screen_json(const platform::Console& console);

}  // namespace replay

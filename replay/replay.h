// Runs the whole game against a key script in virtual time and reports the end state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/stages.h"
#include "platform/console.h"
#include "platform/script/script_host.h"

namespace replay {

// One game of a run, from the game's own state: from the speed answer taken to the first key
// wait after its end box, or to where the run ended.
struct GameResult {
  int difficulty = 0;  // the answers, 1..9
  int speed = 0;
  int level = 0;  // the level counter at its end: 10 after a victory
  int score = 0;
  int lives = 0;  // the spare lives at its end: 0 after a game over
  game::GameEnd end = game::GameEnd::kUnfinished;
  std::uint64_t start_ms = 0;  // the game's clock at its beginning and at its end
  std::uint64_t end_ms = 0;
  std::uint64_t length_ms() const { return end_ms - start_ms; }
};

// "game over", "victory", "quit" or "unfinished".
const char* end_word(game::GameEnd end);
// Whether a is before b in the order of merit: a victory before any other end, then the higher
// level, then the higher score, then the shorter game.
bool before(const GameResult& a, const GameResult& b);
// The best game of a run by that order, or nothing when no game began.
const GameResult* best_game(const std::vector<GameResult>& games);
// "difficulty 5, speed 3: level 4, 123 points, game over after 4:12.345", as people read it.
std::string result_line(const GameResult& game);
// A game as one JSON object: difficulty, speed, level, score, lives, end, start_ms, end_ms.
std::string game_json(const GameResult& game);
// The games as a JSON array, one object on a line each.
std::string games_json(const std::vector<GameResult>& games);

struct Result {
  std::string end;  // "exit", "break" or "blocked"
  std::unique_ptr<platform::script::ScriptHost> host;
  std::unique_ptr<platform::Console> console;
  std::vector<GameResult> games;  // every game of the run, in order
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

// text as a JSON string, quotes and escapes included, appended to out (UTF-8 passes through, a
// byte that is no UTF-8 becomes U+FFFD).
void append_json_string(std::string& out, std::string_view text);

// The end state as one JSON object: end, clock, games, attribute, cursor, chars, attrs, text,
// tones.
std::string to_json(const Result& result);
// The screen as 25 lines of UTF-8 text, as the JSON's "text" rows show it.
std::string screen_text(const platform::Console& console);
// The screen alone, in the same formats: {"cursor", "chars", "attrs", "text"} (a live game's).
std::string screen_json(const platform::ScreenView& view);
std::string screen_json(const platform::Console& console);

}  // namespace replay

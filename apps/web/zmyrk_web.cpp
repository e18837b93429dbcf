// The game as a web page, compiled to WebAssembly: the functions the page's script calls
// (apps/web/main.js).
//
// The live game runs on the live core with the page's parts (platform/web): zmyrk_web_start
// begins a game, which sleeps (Asyncify) in every delay and key wait and goes on when the page
// wakes it; zmyrk_web_ended tells the page when it is over. zmyrk_replay is zmyrk-replay inside
// the page: the same key script parser, the same virtual-time run and the same JSON, on its own
// host and console, so a live game asleep meanwhile is not touched by it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/game.h"
#include "platform/console.h"
#include "platform/live/live_host.h"
#include "platform/script/key_script.h"
#include "platform/web/key_map.h"
#include "platform/web/page_protocol.h"
#include "platform/web/web_parts.h"
#include "replay/replay.h"

extern "C" void zmyrk_web_ended(int reason);  // library.js

namespace {

namespace web = platform::web;

// One live game and its parts. Kept on the heap for the page's calls between its sleeps.
struct LiveGame {
  explicit LiveGame(std::uint32_t start_seconds)
      : host({.display = display,
              .keys = keys,
              .clock = clock,
              .speaker = &speaker,
              .start_seconds = start_seconds}),
        console(host) {}

  web::PageClock clock;
  web::CanvasDisplay display;
  web::PageKeys keys;
  web::WorkletSpeaker speaker;
  platform::live::LiveHost host;
  platform::Console console;
  bool running = true;
};

std::unique_ptr<LiveGame> g_game;
std::string g_out;  // the last text answer, read by the page before its next call

}  // namespace

extern "C" {

// Starts a new live game (the last one, if any, is over), its clock's second 0 being
// start_seconds of the calendar. Returns at the game's first sleep.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_start(double start_seconds) {
  if (g_game && g_game->running) return;
  g_game = std::make_unique<LiveGame>(static_cast<std::uint32_t>(start_seconds));
  LiveGame& game = *g_game;
  const platform::EndReason reason = game::run_to_end(game.console);
  const int ending = reason == platform::EndReason::kExit    ? web::kEndExit
                     : reason == platform::EndReason::kBreak ? web::kEndBreak
                                                             : web::kEndBlocked;
  game.host.silence();
  game.running = false;
  zmyrk_web_ended(ending);
}

// A keydown of the page: KeyboardEvent.key and .code (UTF-8) and the modifiers (key_map.h).
// Returns 1 when the game reads the key (the page then keeps it from the browser), else 0.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_key(const char* key, const char* code, unsigned modifiers) {
  if (!g_game || !g_game->running) return 0;
  const auto mapped = web::key_from_event(key, code, modifiers);
  if (!mapped) return 0;
  g_game->keys.press(*mapped);
  return 1;
}

// The live game's screen now, as zmyrk-replay's JSON shows a screen; "null" before any game.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_screen() {
  g_out = g_game ? replay::screen_json(g_game->console) : "null";
  return g_out.c_str();
}

// The blink and cursor phase may have moved on: redraw what depends on it.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_tick() {
  if (g_game) g_game->display.tick_phase();
}

// Replays `script` (UTF-8 key script text) with the clock starting at `seconds`. Returns the JSON
// object zmyrk-replay --time SECONDS prints and sets *ok to 1, or the parser's "line N: why" with
// *ok 0. The text stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_replay(const char* script, std::int32_t seconds, int* ok) {
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  if (!platform::script::parse_key_script(std::string_view(script), keys, error)) {
    *ok = 0;
    g_out = error;
    return g_out.c_str();
  }
  const auto result = replay::run(std::move(keys), seconds);
  *ok = 1;
  g_out = replay::to_json(result);
  return g_out.c_str();
}

}  // extern "C"

int main() {
  return 0;
}

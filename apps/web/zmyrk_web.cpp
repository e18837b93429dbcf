// The game as a web page, compiled to WebAssembly: the functions the page's script calls
// (apps/web/main.js, apps/web/player.js).
//
// The live game runs on the live core with the page's parts (platform/web): zmyrk_web_start
// begins a game, which sleeps (Asyncify) in every delay and key wait and goes on when the page
// wakes it; zmyrk_web_ended tells the page when it is over. A demo is the same live game with the
// core's ScriptKeys, as zmyrk --demo plays one, at the pace the page sets, fast-forwarded to a
// moment first for a seek. Every game is recorded as zmyrk --record writes it (the core's own
// recording lines, into a string), for the page to share and download. zmyrk_replay
// is zmyrk-replay inside the page: the same key script parser, the same virtual-time run and
// the same JSON, on its own host and console, so a live game asleep meanwhile is not touched by
// it.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/web/module_text.h"
#include "game/game.h"
#include "platform/console.h"
#include "platform/live/calm.h"
#include "platform/live/live_host.h"
#include "platform/live/pad.h"
#include "platform/live/recording.h"
#include "platform/live/run_outcome.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "platform/script/screen_check.h"
#include "platform/web/key_map.h"
#include "platform/web/page_protocol.h"
#include "platform/web/web_parts.h"
#include "replay/board.h"
#include "replay/gloss.h"
#include "replay/link.h"
#include "replay/replay.h"

extern "C" void zmyrk_web_ended(int reason);  // library.js

namespace {

namespace web = platform::web;
namespace live = platform::live;

static_assert(web::kMaxScriptBytes == platform::script::kMaxScriptBytes);
using platform::script::ScriptedKey;

// How a game is played: by the keyboard, or a script as a demo, at a pace.
struct Plan {
  std::uint32_t start_seconds = 0;
  std::optional<std::vector<ScriptedKey>> demo;
  std::vector<platform::script::ScreenMark> marks;  // the demo's screen lines, to check
  double rate = 1;
  std::optional<std::uint64_t> fast_until_ns;
  std::string record_name;  // the recording's file name, which its first line names
};

#ifndef ZMYRK_VERSION
#define ZMYRK_VERSION "unknown"
#endif

// A recording as FileRecorder writes one (the same lines, made by the same functions), kept in
// memory for the page to read whenever it likes; and a demo's screen lines checked as it plays,
// as zmyrk --demo checks them, until the viewer takes the game over.
class PageRecorder final : public live::KeyRecorder {
 public:
  PageRecorder(std::uint32_t start_seconds, std::string_view name,
               std::optional<live::DemoCheck> check)
      : text_(platform::script::recording_start(start_seconds, name,
                                                "zmyrk " ZMYRK_VERSION " in the web page",
                                                std::time(nullptr)) +
              "\n"),
        check_(std::move(check)) {}
  void keys(std::uint64_t clock_ms, std::span<const platform::Key> keys,
            const screen::Buffer& shown) override {
    text_ += platform::script::recording_keys(clock_ms, keys, shown) + "\n";
    if (check_) check_->keys(clock_ms, keys, shown);
  }
  const std::string& text() const { return text_; }
  std::optional<live::DemoCheck>& check() { return check_; }
  // From at_ms on the keys are a player's, not the demo's: said in the recording, and nothing
  // more to check.
  void taken_over(std::uint64_t at_ms) override {
    text_ += platform::script::taken_over_line(at_ms) + "\n";
    check_.reset();
  }

 private:
  std::string text_;
  std::optional<live::DemoCheck> check_;
};

bool g_calm = false;    // the page's Calm setting, for the games to come too
live::PadMapper g_pad;  // the gamepads, as the window maps them (platform/live/pad.h)

// One live game and its parts. Kept on the heap for the page's calls between its sleeps.
struct LiveGame {
  explicit LiveGame(Plan plan)
      : clock(plan.rate, plan.fast_until_ns),
        demo(plan.demo ? std::make_optional<live::ScriptKeys>(std::move(*plan.demo), keys)
                       : std::nullopt),
        recorder(
            plan.start_seconds, plan.record_name,
            plan.demo ? std::make_optional<live::DemoCheck>(std::move(plan.marks)) : std::nullopt),
        calm(display, demo ? static_cast<live::KeySource&>(*demo) : keys, clock, g_calm),
        host({.display = calm,
              .keys = calm,
              .clock = clock,
              .speaker = &speaker,
              .recorder = &recorder,
              .start_seconds = plan.start_seconds}),
        console(host) {
    clock.on_arrival = [this] {
      display.show(on_view());
      speaker.resume();
    };
  }

  // The screen on view: while the game runs the core's (the game's buffer may already hold the
  // next screen, due at the end of the delay it sleeps), once it is over the game's last.
  platform::ScreenView on_view() const {
    if (running)
      if (const auto view = host.shown()) return *view;
    return {console.cells(), console.cursor_column(), console.cursor_row(),
            console.cursor_visible()};
  }

  // The game's clock now, a sleep under way counted in, short of the deadline it sleeps to
  // (whose moment shows the next screen).
  double position() {
    if (!running) return static_cast<double>(host.clock_ms());
    double at = host.clock_ms_at(clock.now_ns());
    if (clock.sleeping_until() != live::kNoDeadline)
      at = std::min(at, host.clock_ms_at(clock.sleeping_until()) - 0.001);
    return std::max(0.0, at);
  }

  web::PageClock clock;
  web::CanvasDisplay display{clock};
  web::PageKeys keys{clock};
  web::WorkletSpeaker speaker{clock};
  std::optional<live::ScriptKeys> demo;
  PageRecorder recorder;
  live::CalmFront calm;  // the page's Calm setting: on, no colour changes thrice a second
  live::LiveHost host;
  platform::Console console;
  bool running = true;
};

std::unique_ptr<LiveGame> g_game;
std::vector<ScriptedKey> g_script;                  // the demo loaded last
std::vector<platform::script::ScreenMark> g_marks;  // and its screen lines
platform::script::Recording g_read;                 // and what was read of it besides
std::string& g_out = page_text::out_text();         // the last text answer (module_text.h)
using page_text::text_in;
using page_text::text_out;

void run(Plan plan) {
  if (g_game && g_game->running) return;
  g_game.reset();
  g_game = std::make_unique<LiveGame>(std::move(plan));
  LiveGame& game = *g_game;
  const live::RunOutcome outcome{game::run_to_end(game.console), game.demo && game.demo->stopped()};
  game.running = false;
  game.display.show(game.on_view());  // a fast-forward that reached the end
  game.host.silence();
  // A demo that played out: a screen line it never reached went elsewhere too (a demo taken
  // over has no check left).
  if (auto& check = game.recorder.check(); check && outcome.played_out())
    check->check().ended(game.host.clock_ms());
  zmyrk_web_ended(outcome.row().page_code);
}

}  // namespace

extern "C" {

// Starts a new live game (the last one, if any, is over), its clock's second 0 being
// start_seconds of the calendar, recorded into the file name `name`. Returns at the game's
// first sleep.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_start(double start_seconds, const char* name, int name_size) {
  run({.start_seconds = static_cast<std::uint32_t>(start_seconds),
       .record_name = std::string(text_in(name, name_size))});
}

// Reads a demo's key script for zmyrk_web_demo. Answers the start second its first line names
// ("" when it names none), or the parser's "line N: why".
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_load(const char* script, int size, int* answer) {
  platform::script::Recording recording;
  if (!platform::script::parse_recording(text_in(script, size), recording, g_out))
    return text_out(false, answer);
  g_script = std::move(recording.keys);
  g_marks = std::move(recording.marks);
  g_out = recording.start_seconds ? std::to_string(*recording.start_seconds) : "";
  g_read = std::move(recording);
  return text_out(true, answer);
}

// What zmyrk --demo and zmyrk-replay say of the script loaded last before they play it, one
// "NAME: WARNING" a line ("" when nothing): `name` where it came from, `seconds_told` 1 when the
// page was given its start second (a link's, a kept game's) rather than reading its first line.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_warnings(const char* name, int name_size,
                                                    int seconds_told, int* answer) {
  g_out.clear();
  for (const std::string& said :
       platform::script::said_warnings(g_read, text_in(name, name_size), seconds_told != 0))
    g_out += (g_out.empty() ? "" : "\n") + said;
  return text_out(true, answer);
}

// Plays the script loaded last as a demo, as zmyrk --demo does, its clock's second 0 being
// start_seconds: `rate` times as fast as real time (0: paused), fast-forwarded first to the
// game-clock moment at_ms when it is not negative. Recorded into the file name `name`
// like any game. Returns at the game's first sleep at the page's pace.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_demo(double start_seconds, double rate, double at_ms,
                                         const char* name, int name_size) {
  Plan plan{.start_seconds = static_cast<std::uint32_t>(start_seconds),
            .demo = g_script,
            .marks = g_marks,
            .rate = rate,
            .record_name = std::string(text_in(name, name_size))};
  if (at_ms >= 0) plan.fast_until_ns = static_cast<std::uint64_t>(std::floor(at_ms)) * 1'000'000u;
  run(std::move(plan));
}

// The game's clock runs `rate` times as fast as real time from now on (0: paused). The page
// wakes the game after it.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_pace(double rate) {
  if (!g_game || !g_game->running) return;
  const bool was_paused = g_game->clock.rate() <= 0;
  g_game->clock.set_rate(rate);
  if (rate <= 0 && !was_paused) g_game->speaker.hush();
  if (rate > 0 && was_paused) g_game->speaker.resume();
}

// Play from here: the demo under way is the viewer's game from this moment on, at real time.
// The page wakes the game after it.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_take_over() {
  if (!g_game || !g_game->running || !g_game->demo) return;
  const auto at = static_cast<std::uint64_t>(std::floor(g_game->position()));
  g_game->demo->hand_over(at);
  g_game->recorder.taken_over(at);
  zmyrk_web_pace(1);
}

// How long the script loaded last plays, in game-clock milliseconds, from start_seconds: the
// clock where its replay ends.
EMSCRIPTEN_KEEPALIVE double zmyrk_web_length(double start_seconds) {
  const auto result = replay::run(g_script, static_cast<std::int32_t>(start_seconds));
  return static_cast<double>(result.host->clock_ms());
}

// The game under way ends when the page next wakes it (zmyrk_web_ended follows).
EMSCRIPTEN_KEEPALIVE void zmyrk_web_stop() {
  if (g_game && g_game->running) g_game->clock.end_run();
}

// Where the game's clock stands now, in milliseconds (its end once it is over); -1 before any.
EMSCRIPTEN_KEEPALIVE double zmyrk_web_position() {
  return g_game ? g_game->position() : -1;
}

// Where the last demo, played to its end, first went elsewhere than its screen lines say, as
// zmyrk --demo says it of `source` (its file name); "" when it went where they say.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_divergence(const char* source, int source_size,
                                                      int* answer) {
  g_out.clear();
  if (g_game && !g_game->running && g_game->recorder.check()) {
    if (const auto& where = g_game->recorder.check()->check().divergence())
      g_out = platform::script::divergence_text(text_in(source, source_size), *where);
  }
  return text_out(true, answer);
}

// The last game's recording so far, as zmyrk --record writes it; "" before any game.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_recording(int* answer) {
  g_out = g_game ? g_game->recorder.text() : "";
  return text_out(true, answer);
}

// A keydown of the page: KeyboardEvent.key and .code and the modifiers (key_map.h). Returns 1
// when the game reads the key (the page then keeps it from the browser), else 0.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_key(const char* key, int key_size, const char* code,
                                       int code_size, unsigned modifiers) {
  if (!g_game || !g_game->running) return 0;
  // The page's own full screen key is the browser's: it keeps its default action.
  const auto mapped =
      web::key_from_event(text_in(key, key_size), text_in(code, code_size), modifiers).game_key();
  if (!mapped) return 0;
  g_game->keys.press(*mapped);
  return 1;
}

// A key the page's own controls send, by its key script name ("up", "5", "esc"...). Returns 1
// when the game took it, 0 when no game runs or no key has that name.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_script_key(const char* name, int name_size) {
  if (!g_game || !g_game->running) return 0;
  const auto key = platform::script::key_from_token(text_in(name, name_size));
  if (!key) return 0;
  g_game->keys.press(*key);
  return 1;
}

// The gamepads as the page reads them (the Gamepad API), at the page's time t_ms: `buttons`
// holds bit 0 up, 1 down, 2 left, 3 right (the d-pad), 4 A, 5 B, 6 Start, 7 LB, 8 RB; x and y
// the left stick (-1..1). The keys they make go to the live game as typed ones; returns how many.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_pad(unsigned buttons, double x, double y, double t_ms) {
  live::PadState pad;
  bool* const bits[] = {&pad.up, &pad.down,  &pad.left, &pad.right, &pad.a,
                        &pad.b,  &pad.start, &pad.lb,   &pad.rb};
  for (std::size_t i = 0; i < std::size(bits); ++i) *bits[i] = ((buttons >> i) & 1u) != 0;
  pad.stick_x = static_cast<float>(x);
  pad.stick_y = static_cast<float>(y);
  const bool playing = g_game && g_game->running && !g_game->demo;
  std::vector<platform::Key> keys;
  g_pad.update(pad, static_cast<std::uint64_t>(std::max(0.0, t_ms)),
               playing && replay::asks_for_digit(g_game->on_view().cells), keys);
  if (!playing) return 0;
  for (const platform::Key& key : keys) g_game->keys.press(key);
  return static_cast<int>(keys.size());
}

// The pads' digit picker while the game asks for a digit, "" otherwise.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_pad_picker(int* answer) {
  g_out = g_pad.picker_line();
  return text_out(true, answer);
}

// While a demo plays, the player's own key (platform/own_keys.h: kPlayerKeys, as zmyrk --demo
// reads them; page_protocol.h's kOwn* for those the page acts on) that a keydown is, or -1: the
// same KeyboardEvent fields as zmyrk_web_key.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_player_key(const char* key, int key_size, const char* code,
                                              int code_size, unsigned modifiers) {
  const auto mapped =
      web::key_from_event(text_in(key, key_size), text_in(code, code_size), modifiers).game_key();
  const auto own = mapped ? platform::player_key(*mapped) : std::nullopt;
  return own ? static_cast<int>(*own) : -1;
}

// The same for a key of the page's own controls, by its key script name.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_player_script_key(const char* name, int name_size) {
  const auto key = platform::script::key_from_token(text_in(name, name_size));
  const auto own = key ? platform::player_key(*key) : std::nullopt;
  return own ? static_cast<int>(*own) : -1;
}

// The live game's screen on view, as zmyrk-replay's JSON shows a screen; "null" before any game.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_screen(int* answer) {
  g_out = g_game ? replay::screen_json(g_game->on_view()) : "null";
  return text_out(true, answer);
}

// The texts on the screen on view as words: {"said": as the screen shows them, "gloss": in
// English, "flashes_next": the next screen is the victory's flashing}; "null" before any game.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_words(int* answer) {
  if (!g_game) {
    g_out = "null";
    return text_out(true, answer);
  }
  const screen::Buffer& cells = g_game->on_view().cells;
  const replay::ScreenWords w = replay::words(cells);
  g_out = "{\"said\": ";
  replay::append_json_string(g_out, w.said);
  g_out += ", \"gloss\": ";
  replay::append_json_string(g_out, w.gloss);
  g_out +=
      std::string(", \"flashes_next\": ") + (replay::flashes_next(cells) ? "true" : "false") + "}";
  return text_out(true, answer);
}

// The Calm setting: no part of the screen changes colour more than three times a second (the
// game under it as ever), from now on and for the games to come.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_calm(int on) {
  g_calm = on != 0;
  if (g_game) g_game->calm.calm(g_calm);
}

// The blink and cursor phase may have moved on: redraw what depends on it.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_tick() {
  if (g_game) g_game->display.tick_phase();
}

// Replays the key script with the clock starting at `seconds`. Answers the JSON object
// zmyrk-replay --time SECONDS prints, or the parser's "line N: why".
EMSCRIPTEN_KEEPALIVE const char* zmyrk_replay(const char* script, int size, std::int32_t seconds,
                                              int* answer) {
  std::vector<platform::script::ScriptedKey> keys;
  if (!platform::script::parse_key_script(text_in(script, size), keys, g_out))
    return text_out(false, answer);
  g_out = replay::to_json(replay::run(std::move(keys), seconds));
  return text_out(true, answer);
}

// A recording checked and its games' results, as a row of zmyrk-replay --board holds them (the
// same check_game), its clock starting at `seconds`: the JSON object, its id, file, line, name
// and rank left to the page.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_check(const char* script, int size, double seconds,
                                                 int* answer) {
  g_out = replay::row_json(replay::check_game(text_in(script, size),
                                              static_cast<std::uint32_t>(seconds), ZMYRK_VERSION));
  return text_out(true, answer);
}

// Whether game a is before game b in the order of merit (replay::before), each told by its end
// (1: a victory), level, score and length in milliseconds.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_before(int a_victory, int a_level, int a_score, double a_ms,
                                          int b_victory, int b_level, int b_score, double b_ms) {
  const auto game = [](int victory, int level, int score, double ms) {
    replay::GameResult g;
    g.end = victory ? game::GameEnd::kVictory : game::GameEnd::kQuit;
    g.level = level;
    g.score = score;
    g.end_ms = static_cast<std::uint64_t>(ms);
    return g;
  };
  return replay::before(game(a_victory, a_level, a_score, a_ms),
                        game(b_victory, b_level, b_score, b_ms));
}

}  // extern "C"

int main() {
  return 0;
}

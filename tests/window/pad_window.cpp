// A game played with a gamepad in the window: SDL's virtual game controller, plugged in while the
// window is open and driven from a thread of its own as a thumb would, passes the title (Start),
// answers both questions with the digit picker (RB, then A; A), starts the level (the d-pad) and
// ends the game by holding B. With "replug", a second pad comes, the first is pulled out with B
// held half its second, and the second's B ends the game. Prints what went wrong and ends with
// status 1, or 0; 77 where SDL has no virtual joysticks. "guid" prints the virtual pad's GUID
// and ends; "swapped" plays as the first with the pad's buttons 0 and 1 swapped, as a mapping in
// SDL_GAMECONTROLLERCONFIG that swaps A and B sets them back. "demo": the pad in a demo's
// player, as the keyboard's keys there: Start pauses and plays, A plays on as the viewer's own
// game, B held ends it.
//   pad_window [replug | guid | swapped | demo]
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "platform/console.h"
#include "platform/live/demo_player.h"
#include "platform/live/live_host.h"
#include "platform/live/strip.h"
#include "platform/pc_keys.h"
#include "platform/window/window.h"
#include "replay/gloss.h"
#include "replay/replay.h"

namespace {

namespace live = platform::live;
using namespace std::chrono_literals;

struct Keys final : live::KeyRecorder {
  std::vector<platform::Key> taken;
  void keys(std::uint64_t, std::span<const platform::Key> keys, const screen::Buffer&) override {
    taken.insert(taken.end(), keys.begin(), keys.end());
  }
};

// Remembers every digit picker line presented with a screen, and whether the player's bar said
// it was paused.
struct Pickers final : live::Display {
  Pickers(live::Display& d, const live::Strip& s) : display(d), strip(s) {}
  void present(const platform::ScreenView& view) override {
    display.present(view);
    look();
  }
  void strip_changed() override {
    look();
    display.strip_changed();
  }
  void look() {
    if (!strip.text(live::StripLine::kPicker).empty())
      seen.insert(strip.text(live::StripLine::kPicker));
    if (strip.text(live::StripLine::kPlayer).starts_with("\xFE")) paused = true;
  }
  void player_keys(bool on) override { display.player_keys(on); }
  bool held() override { return display.held(); }
  void wait_while_held() override { display.wait_while_held(); }
  live::Display& display;
  const live::Strip& strip;
  std::set<std::string> seen;
  bool paused = false;
};

// The demo the pad plays in: its first question answered after 4 s, then the snake on its way
// for a minute. The thumb plays on at the question, as the keyboard's Enter would.
constexpr std::string_view kDemo = "0 a\n4000 5\n4200 3\n5000 up\n60000 esc\n";

}  // namespace

int main(int argc, char** argv) {
  // "replug": two pads, the first pulled out while playing.
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool replug = mode == "replug";
  if (mode == "guid") {
    if (SDL_Init(SDL_INIT_JOYSTICK) != 0) return 1;
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) return 77;
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    std::printf("%s\n", guid);
    SDL_Quit();
    return 0;
  }
  // The raw button a press of `button` takes: A and B swapped on a swapped pad.
  const bool swapped = mode == "swapped";
  const bool demo = mode == "demo";
  const auto raw = [swapped](SDL_GameControllerButton button) {
    if (!swapped) return button;
    return button == SDL_CONTROLLER_BUTTON_A   ? SDL_CONTROLLER_BUTTON_B
           : button == SDL_CONTROLLER_BUTTON_B ? SDL_CONTROLLER_BUTTON_A
                                               : button;
  };
  live::Strip strip;
  strip.reserve(live::StripLine::kPicker);
  if (demo) strip.reserve(live::StripLine::kPlayer);
  std::string why;
  auto window = platform::window::SdlWindow::open(
      {.strip = &strip, .pads = true, .asks_digit = replay::asks_for_digit}, why);
  if (!window) {
    std::printf("FAIL: the window: %s\n", why.c_str());
    return 1;
  }
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index < 0) {
    std::printf("SKIP: no virtual joystick: %s\n", SDL_GetError());
    return 77;
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (joystick == nullptr || !SDL_IsGameController(index)) {
    std::printf("FAIL: the virtual pad is no game controller: %s\n", SDL_GetError());
    return 1;
  }
  // The thumb: each press held a tenth of a second, as a tap.
  // A game the pad did not end is closed a few seconds after the thumb's last press: a failure,
  // not a test that waits for ever.
  std::atomic<bool> ended = false;
  const auto close_unless_ended = [&ended] {
    for (int i = 0; i < 50 && !ended; ++i) std::this_thread::sleep_for(100ms);
    if (ended) return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  };
  std::thread thumb([joystick, index, replug, raw, demo, close_unless_ended] {
    const auto tap = [raw](SDL_Joystick* pad, SDL_GameControllerButton button,
                           std::chrono::milliseconds held = 100ms) {
      SDL_JoystickSetVirtualButton(pad, raw(button), 1);
      std::this_thread::sleep_for(held);
      SDL_JoystickSetVirtualButton(pad, raw(button), 0);
      std::this_thread::sleep_for(400ms);
    };
    std::this_thread::sleep_for(1500ms);  // the window found the pad
    if (demo) {
      tap(joystick, SDL_CONTROLLER_BUTTON_START);  // paused
      tap(joystick, SDL_CONTROLLER_BUTTON_START);  // playing again
      tap(joystick, SDL_CONTROLLER_BUTTON_A);      // played on at the question: the viewer's
      tap(joystick, SDL_CONTROLLER_BUTTON_A);      // now the picker's: difficulty 5
      tap(joystick, SDL_CONTROLLER_BUTTON_A);      // speed 5
      tap(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP);
      tap(joystick, SDL_CONTROLLER_BUTTON_B, 1300ms);
      close_unless_ended();
      return;
    }
    tap(joystick, SDL_CONTROLLER_BUTTON_B);      // a tap of B: nothing
    tap(joystick, SDL_CONTROLLER_BUTTON_START);  // the title: Space
    tap(joystick, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    tap(joystick, SDL_CONTROLLER_BUTTON_A);  // difficulty 6
    tap(joystick, SDL_CONTROLLER_BUTTON_A);  // speed 5: the picker starts at 5 again
    tap(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP);
    if (!replug) {
      tap(joystick, SDL_CONTROLLER_BUTTON_B, 1300ms);  // held: Escape, once
      close_unless_ended();
      return;
    }
    // A second pad beside the first; the first pulled out with B half held (no Escape comes of
    // it, then or later); the second's B held: Escape, once.
    const int second_index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick* second = SDL_JoystickOpen(second_index);
    std::this_thread::sleep_for(1000ms);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
    std::this_thread::sleep_for(500ms);
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    std::this_thread::sleep_for(1500ms);
    tap(second, SDL_CONTROLLER_BUTTON_B, 1300ms);
    close_unless_ended();
    SDL_JoystickClose(second);
  });
  Keys keys;
  Pickers pickers(*window, strip);
  platform::EndReason end{};
  bool played_on = false;
  try {
    if (demo) {
      std::vector<platform::script::ScriptedKey> script;
      if (!platform::script::parse_key_script(kDemo, script, why)) throw std::runtime_error(why);
      const std::uint64_t length = replay::run(script).host->clock_ms();
      live::DemoPlayer player({.keys = std::move(script), .length_ms = length, .paused_at_ms = {}},
                              {.display = pickers,
                               .keyboard = *window,
                               .strip = &strip,
                               .play_on = [&keys]() -> live::KeyRecorder* { return &keys; }});
      end = player.play([](platform::Console& con) { return game::run_to_end(con); });
      played_on = player.played_on();
    } else {
      live::LiveHost host({.display = pickers, .keys = *window, .recorder = &keys});
      platform::Console con(host);
      end = game::run_to_end(con);
    }
  } catch (const std::exception& e) {
    std::printf("FAIL: %s\n", e.what());
  }
  ended = true;
  thumb.join();
  if (demo) {
    // After the take-over the keys are the viewer's, the digits the picker's; Escape ends the game
    // as its own.
    namespace pc = platform::pc;
    const std::vector<platform::Key> want = {pc::plain('5'), pc::plain('5'), pc::kUp, pc::kEscape};
    const bool ends_by_escape =
        keys.taken.size() >= want.size() &&
        std::equal(want.begin(), want.end(), keys.taken.end() - 4,
                   [](auto a, auto b) { return a.code == b.code && a.extended == b.extended; });
    if (end != platform::EndReason::kExit || !played_on || !pickers.paused || !ends_by_escape) {
      std::string got;
      for (const auto& k : keys.taken)
        got += (k.extended ? "0," : "") + std::to_string(k.code) + " ";
      std::printf("FAIL: the demo ended %d, played on %d, paused %d, keys %s\n",
                  static_cast<int>(end), played_on, pickers.paused, got.c_str());
      return 1;
    }
    SDL_JoystickClose(joystick);
    std::printf("PASS\n");
    return 0;
  }
  namespace pc = platform::pc;
  const std::vector<platform::Key> want = {pc::kSpace, pc::plain('6'), pc::plain('5'), pc::kUp,
                                           pc::kEscape};
  int status = 0;
  if (end != platform::EndReason::kExit) {
    std::printf("FAIL: the game did not end by its own Escape\n");
    status = 1;
  }
  std::string got;
  for (const auto& k : keys.taken) got += (k.extended ? "0," : "") + std::to_string(k.code) + " ";
  bool same = keys.taken.size() == want.size();
  for (std::size_t i = 0; same && i < want.size(); ++i)
    same = keys.taken[i].code == want[i].code && keys.taken[i].extended == want[i].extended;
  if (!same) {
    std::printf("FAIL: the pad gave the keys %s\n", got.c_str());
    status = 1;
  }
  // At the questions the strip showed the picker (its moves between presents are the mapper's,
  // tests/pad_test.cpp); in play it is gone.
  if (pickers.seen.count("Pad: LB < 5 > RB   A answers 5") == 0 ||
      !strip.text(live::StripLine::kPicker).empty()) {
    std::printf("FAIL: the picker lines shown: %zu, at the end \"%s\"\n", pickers.seen.size(),
                strip.text(live::StripLine::kPicker).c_str());
    status = 1;
  }
  if (!replug) SDL_JoystickClose(joystick);
  if (status == 0) std::printf("PASS\n");
  return status;
}

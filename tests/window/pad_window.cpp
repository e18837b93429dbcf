// A game played with a gamepad in the window: SDL's virtual game controller, plugged in while the
// window is open and driven from a thread of its own as a thumb would, passes the title (Start),
// answers both questions with the digit picker (RB, then A; A), starts the level (the d-pad) and
// ends the game by holding B. With "replug", a second pad comes, the first is pulled out with B
// held half its second, and the second's B ends the game. Prints what went wrong and ends with
// status 1, or 0; 77 where SDL has no virtual joysticks.
//   pad_window [replug]
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "platform/console.h"
#include "platform/live/live_host.h"
#include "platform/live/strip.h"
#include "platform/pc_keys.h"
#include "platform/window/window.h"
#include "replay/gloss.h"

namespace {

namespace live = platform::live;
using namespace std::chrono_literals;

struct Keys final : live::KeyRecorder {
  std::vector<platform::Key> taken;
  void keys(std::uint64_t, std::span<const platform::Key> keys, const screen::Buffer&) override {
    taken.insert(taken.end(), keys.begin(), keys.end());
  }
};

// Remembers every digit picker line presented with a screen.
struct Pickers final : live::Display {
  Pickers(live::Display& d, const live::Strip& s) : display(d), strip(s) {}
  void present(const platform::ScreenView& view) override {
    display.present(view);
    if (!strip.text(live::StripLine::kPicker).empty())
      seen.insert(strip.text(live::StripLine::kPicker));
  }
  bool held() override { return display.held(); }
  void wait_while_held() override { display.wait_while_held(); }
  live::Display& display;
  const live::Strip& strip;
  std::set<std::string> seen;
};

}  // namespace

int main(int argc, char** argv) {
  // "replug": two pads, the first pulled out while playing.
  const bool replug = argc > 1 && std::string(argv[1]) == "replug";
  live::Strip strip;
  strip.reserve(live::StripLine::kPicker);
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
  std::thread thumb([joystick, index, replug] {
    const auto tap = [](SDL_Joystick* pad, SDL_GameControllerButton button,
                        std::chrono::milliseconds held = 100ms) {
      SDL_JoystickSetVirtualButton(pad, button, 1);
      std::this_thread::sleep_for(held);
      SDL_JoystickSetVirtualButton(pad, button, 0);
      std::this_thread::sleep_for(400ms);
    };
    std::this_thread::sleep_for(1500ms);         // the window found the pad
    tap(joystick, SDL_CONTROLLER_BUTTON_B);      // a tap of B: nothing
    tap(joystick, SDL_CONTROLLER_BUTTON_START);  // the title: Space
    tap(joystick, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    tap(joystick, SDL_CONTROLLER_BUTTON_A);  // difficulty 6
    tap(joystick, SDL_CONTROLLER_BUTTON_A);  // speed 5: the picker starts at 5 again
    tap(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP);
    if (!replug) {
      tap(joystick, SDL_CONTROLLER_BUTTON_B, 1300ms);  // held: Escape, once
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
    SDL_JoystickClose(second);
  });
  Keys keys;
  Pickers pickers(*window, strip);
  platform::EndReason end{};
  try {
    live::LiveHost host({.display = pickers, .keys = *window, .recorder = &keys});
    platform::Console con(host);
    end = game::run_to_end(con);
  } catch (const std::exception& e) {
    std::printf("FAIL: %s\n", e.what());
  }
  thumb.join();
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

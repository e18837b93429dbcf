// Every named key through every front end: what the terminal sends for it, the window's physical
// key and the page's keyboard event give the game the same PC code, the one the key scripts name
// it by. Where a front end keeps a key for itself, it gives its own key (platform/own_keys.h) or
// nothing (the browser's reload and developer tools). While a demo plays, the player's keys are
// its own keys in every front end alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/own_keys.h"
#include "platform/pc_keys.h"
#include "platform/script/key_script.h"
#include "platform/terminal/key_decoder.h"
#include "platform/web/key_map.h"
#include "platform/window/key_map.h"

namespace {

namespace pc = platform::pc;
using platform::Key;
using platform::OwnKey;
using platform::Press;

constexpr Press own(OwnKey key) {
  return Press::own_key(key);
}
constexpr Press kNothing{};

struct Named {
  const char* token;  // the key scripts' word, or null where they have none
  Key key;
  const char* terminal;  // what xterm sends
  SDL_Scancode scancode;
  std::uint16_t sdl_mod;
  const char* event_key;  // KeyboardEvent.key and .code
  const char* event_code;
  unsigned event_mod;
  std::optional<OwnKey> in_demo = std::nullopt;  // the player's key while a demo plays
  // What a front end gives in place of the game's key, where it keeps the key.
  std::optional<Press> in_terminal = std::nullopt, in_window = std::nullopt, in_page = std::nullopt;
};

// The one thing the terminal's decoder makes of its bytes: a game key, an own key or nothing.
std::vector<Press> terminal_presses(const char* bytes) {
  platform::terminal::KeyDecoder decoder;
  std::vector<Key> decoded;
  decoder.feed(bytes, 0, decoded);
  decoder.tick(1000, decoded);  // an Escape is one once nothing follows it
  std::vector<Press> presses;
  for (const Key& key : decoded) presses.push_back(Press::game(key));
  const platform::OwnKeySet own_keys = decoder.take_own_keys();
  for (int i = 0; i < platform::kOwnKeys; ++i)
    if (own_keys.has(static_cast<OwnKey>(i))) presses.push_back(own(static_cast<OwnKey>(i)));
  return presses;
}

TEST(KeyAgreement, EveryNamedKeyIsOneCodeInEveryFrontEnd) {
  using platform::web::kAlt;
  using platform::web::kCtrl;
  using platform::web::kShift;
  const Named named[] = {
      {"up", pc::kUp, "\x1b[A", SDL_SCANCODE_UP, KMOD_NONE, "ArrowUp", "ArrowUp", 0},
      {"down", pc::kDown, "\x1b[B", SDL_SCANCODE_DOWN, KMOD_NONE, "ArrowDown", "ArrowDown", 0},
      {"right", pc::kRight, "\x1b[C", SDL_SCANCODE_RIGHT, KMOD_NONE, "ArrowRight", "ArrowRight", 0,
       OwnKey::kOnSeconds},
      {"left", pc::kLeft, "\x1b[D", SDL_SCANCODE_LEFT, KMOD_NONE, "ArrowLeft", "ArrowLeft", 0,
       OwnKey::kBackSeconds},
      {"home", pc::kHome, "\x1b[H", SDL_SCANCODE_HOME, KMOD_NONE, "Home", "Home", 0,
       OwnKey::kToStart},
      {"end", pc::kEnd, "\x1b[F", SDL_SCANCODE_END, KMOD_NONE, "End", "End", 0, OwnKey::kToEnd},
      {"pgup", pc::kPageUp, "\x1b[5~", SDL_SCANCODE_PAGEUP, KMOD_NONE, "PageUp", "PageUp", 0,
       OwnKey::kBackMinute},
      {"pgdn", pc::kPageDown, "\x1b[6~", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, "PageDown", "PageDown",
       0, OwnKey::kOnMinute},
      {"ins", pc::kInsert, "\x1b[2~", SDL_SCANCODE_INSERT, KMOD_NONE, "Insert", "Insert", 0},
      {"del", pc::kDelete, "\x1b[3~", SDL_SCANCODE_DELETE, KMOD_NONE, "Delete", "Delete", 0},
      {"f1", pc::kF1, "\x1bOP", SDL_SCANCODE_F1, KMOD_NONE, "F1", "F1", 0},
      {"f2", pc::kF2, "\x1bOQ", SDL_SCANCODE_F2, KMOD_NONE, "F2", "F2", 0},
      {"f3", pc::kF3, "\x1bOR", SDL_SCANCODE_F3, KMOD_NONE, "F3", "F3", 0},
      {"f4", pc::kF4, "\x1bOS", SDL_SCANCODE_F4, KMOD_NONE, "F4", "F4", 0},
      {"f5", pc::kF5, "\x1b[15~", SDL_SCANCODE_F5, KMOD_NONE, "F5", "F5", 0, {}, {}, {}, kNothing},
      {"f6", pc::kF6, "\x1b[17~", SDL_SCANCODE_F6, KMOD_NONE, "F6", "F6", 0},
      {"f7", pc::kF7, "\x1b[18~", SDL_SCANCODE_F7, KMOD_NONE, "F7", "F7", 0},
      {"f8", pc::kF8, "\x1b[19~", SDL_SCANCODE_F8, KMOD_NONE, "F8", "F8", 0},
      {"f9", pc::kF9, "\x1b[20~", SDL_SCANCODE_F9, KMOD_NONE, "F9", "F9", 0},
      {"f10", pc::kF10, "\x1b[21~", SDL_SCANCODE_F10, KMOD_NONE, "F10", "F10", 0},
      {"f11",
       pc::kF11,
       "\x1b[23~",
       SDL_SCANCODE_F11,
       KMOD_NONE,
       "F11",
       "F11",
       0,
       {},
       {},
       own(OwnKey::kFullScreen),
       own(OwnKey::kFullScreen)},
      {"f12",
       pc::kF12,
       "\x1b[24~",
       SDL_SCANCODE_F12,
       KMOD_NONE,
       "F12",
       "F12",
       0,
       {},
       {},
       {},
       kNothing},
      {nullptr, pc::kShiftTab, "\x1b[Z", SDL_SCANCODE_TAB, KMOD_LSHIFT, "Tab", "Tab", kShift},
      {"esc", pc::kEscape, "\x1b", SDL_SCANCODE_ESCAPE, KMOD_NONE, "Escape", "Escape", 0},
      {"enter", pc::kEnter, "\r", SDL_SCANCODE_RETURN, KMOD_NONE, "Enter", "Enter", 0,
       OwnKey::kPlayOn},
      {"tab", pc::kTab, "\t", SDL_SCANCODE_TAB, KMOD_NONE, "Tab", "Tab", 0},
      {"backspace", pc::kBackspace, "\x7f", SDL_SCANCODE_BACKSPACE, KMOD_NONE, "Backspace",
       "Backspace", 0},
      {"space", pc::kSpace, " ", SDL_SCANCODE_SPACE, KMOD_NONE, " ", "Space", 0, OwnKey::kPause},
      {"ctrl-c", pc::kBreak, "\x03", SDL_SCANCODE_C, KMOD_LCTRL, "c", "KeyC", kCtrl},
      {"H", pc::plain('H'), "H", SDL_SCANCODE_H, KMOD_LSHIFT, "H", "KeyH", kShift},
      {"7", pc::plain('7'), "7", SDL_SCANCODE_7, KMOD_NONE, "7", "Digit7", 0},
      // The keys each front end keeps for itself.
      {nullptr,
       pc::plain(28),
       "\x1c",
       SDL_SCANCODE_BACKSLASH,
       KMOD_LCTRL,
       "\\",
       "Backslash",
       kCtrl,
       {},
       own(OwnKey::kQuit),
       {},
       kNothing},
      {nullptr,
       pc::plain(26),
       "\x1a",
       SDL_SCANCODE_Z,
       KMOD_LCTRL,
       "z",
       "KeyZ",
       kCtrl,
       {},
       own(OwnKey::kSuspend),
       {},
       kNothing},
      {nullptr,
       pc::kEnter,
       "\x1b\r",
       SDL_SCANCODE_RETURN,
       KMOD_LALT,
       "Enter",
       "Enter",
       kAlt,
       OwnKey::kPlayOn,
       {},
       own(OwnKey::kFullScreen),
       kNothing},
      // The player's speed keys, as typed.
      {nullptr, pc::plain('+'), "+", SDL_SCANCODE_KP_PLUS, KMOD_NONE, "+", "NumpadAdd", 0,
       OwnKey::kFaster},
      {nullptr, pc::plain('='), "=", SDL_SCANCODE_EQUALS, KMOD_NONE, "=", "Equal", 0,
       OwnKey::kFaster},
      {nullptr, pc::plain('-'), "-", SDL_SCANCODE_MINUS, KMOD_NONE, "-", "Minus", 0,
       OwnKey::kSlower},
  };
  for (const Named& n : named) {
    const std::string what = n.token ? n.token : n.event_key;
    if (n.token) {
      EXPECT_EQ(platform::script::key_from_token(n.token), n.key) << what << " in a script";
    }
    const Press game = Press::game(n.key);
    EXPECT_EQ(terminal_presses(n.terminal), std::vector<Press>{n.in_terminal.value_or(game)})
        << what << " in the terminal";
    EXPECT_EQ(platform::window::map_key(n.scancode, n.sdl_mod), n.in_window.value_or(game))
        << what << " in the window";
    EXPECT_EQ(platform::web::key_from_event(n.event_key, n.event_code, n.event_mod),
              n.in_page.value_or(game))
        << what << " in the page";
    EXPECT_EQ(platform::player_key(n.key), n.in_demo) << what << " while a demo plays";
  }
}

}  // namespace

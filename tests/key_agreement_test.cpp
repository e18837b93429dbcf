// Every named key through every front end: what the terminal sends for it, the window's physical
// key and the page's keyboard event give the game the same PC code, the one the key scripts name
// it by. Where a front end keeps a key for itself (full screen, the browser's reload and
// developer tools), it gives the game nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/script/key_script.h"
#include "platform/terminal/key_decoder.h"
#include "platform/web/key_map.h"
#include "platform/window/key_map.h"

namespace {

namespace pc = platform::pc;
using platform::Key;
using platform::window::KeyPress;

// Each value is a separate bit, so one row can name both front ends: F11 carries kWindowKeeps |
// kPageKeeps, which is 3. The unsigned underlying type lets that OR go into Named::keeps without a
// cast.
enum Keeps : unsigned { kGame = 0, kWindowKeeps = 1, kPageKeeps = 2 };

// One key as each front end receives it. Rows are filled by position, so the order of the fields
// matters; keeps comes last with a default, so only rows for reserved keys spell it out.
struct Named {
  const char* token;  // the key scripts' word, or null where they have none
  // The expected value that the script, terminal, window and page results are all compared with.
  Key key;
  const char* terminal;  // what xterm sends
  SDL_Scancode scancode;
  // KMOD_ bits for the window only; event_mod holds the page's own kShift and kCtrl bits, and the
  // two sets are not interchangeable.
  std::uint16_t sdl_mod;
  // The key is what the press produces and the code is where it sits on the keyboard, so they can
  // differ: the space bar gives " " and "Space", Shift with H gives "H" and "KeyH".
  const char* event_key;  // KeyboardEvent.key and .code
  const char* event_code;
  unsigned event_mod;
  unsigned keeps = kGame;
};

TEST(KeyAgreement, EveryNamedKeyIsOneCodeInEveryFrontEnd) {
  using platform::web::kCtrl;
  using platform::web::kShift;
  const Named named[] = {
      {"up", pc::kUp, "\x1b[A", SDL_SCANCODE_UP, KMOD_NONE, "ArrowUp", "ArrowUp", 0},
      {"down", pc::kDown, "\x1b[B", SDL_SCANCODE_DOWN, KMOD_NONE, "ArrowDown", "ArrowDown", 0},
      {"right", pc::kRight, "\x1b[C", SDL_SCANCODE_RIGHT, KMOD_NONE, "ArrowRight", "ArrowRight", 0},
      {"left", pc::kLeft, "\x1b[D", SDL_SCANCODE_LEFT, KMOD_NONE, "ArrowLeft", "ArrowLeft", 0},
      {"home", pc::kHome, "\x1b[H", SDL_SCANCODE_HOME, KMOD_NONE, "Home", "Home", 0},
      {"end", pc::kEnd, "\x1b[F", SDL_SCANCODE_END, KMOD_NONE, "End", "End", 0},
      {"pgup", pc::kPageUp, "\x1b[5~", SDL_SCANCODE_PAGEUP, KMOD_NONE, "PageUp", "PageUp", 0},
      {"pgdn", pc::kPageDown, "\x1b[6~", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, "PageDown", "PageDown",
       0},
      {"ins", pc::kInsert, "\x1b[2~", SDL_SCANCODE_INSERT, KMOD_NONE, "Insert", "Insert", 0},
      {"del", pc::kDelete, "\x1b[3~", SDL_SCANCODE_DELETE, KMOD_NONE, "Delete", "Delete", 0},
      {"f1", pc::kF1, "\x1bOP", SDL_SCANCODE_F1, KMOD_NONE, "F1", "F1", 0},
      {"f2", pc::kF2, "\x1bOQ", SDL_SCANCODE_F2, KMOD_NONE, "F2", "F2", 0},
      {"f3", pc::kF3, "\x1bOR", SDL_SCANCODE_F3, KMOD_NONE, "F3", "F3", 0},
      {"f4", pc::kF4, "\x1bOS", SDL_SCANCODE_F4, KMOD_NONE, "F4", "F4", 0},
      {"f5", pc::kF5, "\x1b[15~", SDL_SCANCODE_F5, KMOD_NONE, "F5", "F5", 0, kPageKeeps},
      {"f6", pc::kF6, "\x1b[17~", SDL_SCANCODE_F6, KMOD_NONE, "F6", "F6", 0},
      {"f7", pc::kF7, "\x1b[18~", SDL_SCANCODE_F7, KMOD_NONE, "F7", "F7", 0},
      {"f8", pc::kF8, "\x1b[19~", SDL_SCANCODE_F8, KMOD_NONE, "F8", "F8", 0},
      {"f9", pc::kF9, "\x1b[20~", SDL_SCANCODE_F9, KMOD_NONE, "F9", "F9", 0},
      {"f10", pc::kF10, "\x1b[21~", SDL_SCANCODE_F10, KMOD_NONE, "F10", "F10", 0},
      {"f11", pc::kF11, "\x1b[23~", SDL_SCANCODE_F11, KMOD_NONE, "F11", "F11", 0,
       kWindowKeeps | kPageKeeps},
      {"f12", pc::kF12, "\x1b[24~", SDL_SCANCODE_F12, KMOD_NONE, "F12", "F12", 0, kPageKeeps},
      {nullptr, pc::kShiftTab, "\x1b[Z", SDL_SCANCODE_TAB, KMOD_LSHIFT, "Tab", "Tab", kShift},
      {"esc", pc::kEscape, "\x1b", SDL_SCANCODE_ESCAPE, KMOD_NONE, "Escape", "Escape", 0},
      {"enter", pc::kEnter, "\r", SDL_SCANCODE_RETURN, KMOD_NONE, "Enter", "Enter", 0},
      {"tab", pc::kTab, "\t", SDL_SCANCODE_TAB, KMOD_NONE, "Tab", "Tab", 0},
      {"backspace", pc::kBackspace, "\x7f", SDL_SCANCODE_BACKSPACE, KMOD_NONE, "Backspace",
       "Backspace", 0},
      {"space", pc::kSpace, " ", SDL_SCANCODE_SPACE, KMOD_NONE, " ", "Space", 0},
      {"ctrl-c", pc::kBreak, "\x03", SDL_SCANCODE_C, KMOD_LCTRL, "c", "KeyC", kCtrl},
      {"H", pc::plain('H'), "H", SDL_SCANCODE_H, KMOD_LSHIFT, "H", "KeyH", kShift},
      {"7", pc::plain('7'), "7", SDL_SCANCODE_7, KMOD_NONE, "7", "Digit7", 0},
  };
  for (const Named& n : named) {
    // Shift+Tab has a null token, and a std::string must not be built from null, so its failures
    // are labelled with the event key, "Tab".
    const std::string what = n.token ? n.token : n.event_key;
    if (n.token) {
      EXPECT_EQ(platform::script::key_from_token(n.token), n.key) << what << " in a script";
    }

    // A new decoder for each row, so that bytes pending from one sequence cannot change how the
    // next is read.
    platform::terminal::KeyDecoder decoder;
    std::vector<Key> decoded;
    decoder.feed(n.terminal, 0, decoded);
    decoder.tick(1000, decoded);  // an Escape is one once nothing follows it
    // Comparing the whole list also catches extra keys: "\x1b[15~" must give F5 alone, not an
    // Escape followed by loose characters.
    EXPECT_EQ(decoded, std::vector<Key>{n.key}) << what << " in the terminal";

    const KeyPress window = platform::window::map_key(n.scancode, n.sdl_mod);
    // For F5 keeps is 2, and 2 & 1 is 0, so the window must still deliver it; for F11 3 & 1 is 1,
    // and any kind but kKey passes.
    if (n.keeps & kWindowKeeps)
      EXPECT_NE(window.kind, KeyPress::Kind::kKey) << what << " in the window";
    else
      EXPECT_EQ(window, (KeyPress{KeyPress::Kind::kKey, n.key})) << what << " in the window";

    const auto page = platform::web::key_from_event(n.event_key, n.event_code, n.event_mod);
    // A kept key must come back as no key at all, so for F5, F11 and F12 an empty optional is the
    // expected result.
    if (n.keeps & kPageKeeps)
      EXPECT_EQ(page, std::nullopt) << what << " in the page";
    else
      EXPECT_EQ(page, n.key) << what << " in the page";
  }
}

}  // namespace

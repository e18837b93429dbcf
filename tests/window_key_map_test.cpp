// The window's keyboard against the PC's: what each physical key gives with the modifiers held.
// That it agrees with the other front ends is key_agreement_test's.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/key_map.h"

namespace {

using platform::Key;
using platform::OwnKey;
using platform::Press;
using platform::window::map_key;
using Kind = Press::Kind;

Press code(std::uint8_t c) {
  return Press::game(Key{c, false});
}
Press scan(std::uint8_t c) {
  return Press::game(Key{c, true});
}
constexpr Press kNone{};
constexpr Press kFull = Press::own_key(OwnKey::kFullScreen);

struct Case {
  SDL_Scancode scancode;
  std::uint16_t mod;
  Press want;
};

std::string describe(const Press& p) {
  if (p.kind == Kind::kNothing) return "nothing";
  if (p.kind == Kind::kOwn) return "own key " + std::to_string(static_cast<int>(p.own));
  return (p.key.extended ? "ext:" : "code:") + std::to_string(p.key.code);
}

TEST(WindowKeyMap, KeysAsThePcGaveThem) {
  const Case cases[] = {
      // Letters: Shift or Caps Lock gives capitals, both cancel out; Ctrl gives control codes.
      {SDL_SCANCODE_A, KMOD_NONE, code('a')},
      {SDL_SCANCODE_Z, KMOD_NONE, code('z')},
      {SDL_SCANCODE_H, KMOD_LSHIFT, code('H')},
      {SDL_SCANCODE_K, KMOD_RSHIFT, code('K')},
      {SDL_SCANCODE_M, KMOD_CAPS, code('M')},
      {SDL_SCANCODE_P, KMOD_CAPS | KMOD_LSHIFT, code('p')},
      {SDL_SCANCODE_C, KMOD_LCTRL, code(3)},  // the break check's key
      {SDL_SCANCODE_C, KMOD_RCTRL | KMOD_LSHIFT, code(3)},
      {SDL_SCANCODE_A, KMOD_LCTRL, code(1)},
      {SDL_SCANCODE_Z, KMOD_LCTRL, code(26)},
      // Digits and signs, with their shifted signs; Ctrl gives the few codes the PC had.
      {SDL_SCANCODE_1, KMOD_NONE, code('1')},
      {SDL_SCANCODE_9, KMOD_NONE, code('9')},
      {SDL_SCANCODE_0, KMOD_NONE, code('0')},
      {SDL_SCANCODE_5, KMOD_CAPS, code('5')},  // Caps Lock is for letters only
      {SDL_SCANCODE_1, KMOD_LSHIFT, code('!')},
      {SDL_SCANCODE_2, KMOD_LSHIFT, code('@')},
      {SDL_SCANCODE_MINUS, KMOD_LSHIFT, code('_')},
      {SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, code('"')},
      {SDL_SCANCODE_SLASH, KMOD_NONE, code('/')},
      {SDL_SCANCODE_SPACE, KMOD_NONE, code(' ')},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, code(27)},
      {SDL_SCANCODE_5, KMOD_LCTRL, kNone},
      // Named single codes.
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, code(27)},
      {SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, code(27)},
      {SDL_SCANCODE_RETURN, KMOD_NONE, code(13)},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, code(13)},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, code(10)},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, code(8)},
      {SDL_SCANCODE_TAB, KMOD_NONE, code(9)},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, scan(15)},
      // Extended keys: 0 and the scan code, whatever modifiers come with them.
      {SDL_SCANCODE_UP, KMOD_NONE, scan(72)},
      {SDL_SCANCODE_DOWN, KMOD_NONE, scan(80)},
      {SDL_SCANCODE_LEFT, KMOD_NONE, scan(75)},
      {SDL_SCANCODE_RIGHT, KMOD_NONE, scan(77)},
      {SDL_SCANCODE_UP, KMOD_LCTRL, scan(72)},
      {SDL_SCANCODE_LEFT, KMOD_LSHIFT | KMOD_CAPS, scan(75)},
      {SDL_SCANCODE_HOME, KMOD_NONE, scan(71)},
      {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, scan(81)},
      {SDL_SCANCODE_DELETE, KMOD_NONE, scan(83)},
      {SDL_SCANCODE_F1, KMOD_NONE, scan(59)},
      {SDL_SCANCODE_F10, KMOD_LSHIFT, scan(68)},
      {SDL_SCANCODE_F12, KMOD_NONE, scan(134)},
      // The keypad: digits with Num Lock, cursor keys without; Shift inverts Num Lock.
      {SDL_SCANCODE_KP_8, KMOD_NUM, code('8')},
      {SDL_SCANCODE_KP_8, KMOD_NONE, scan(72)},
      {SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, scan(72)},
      {SDL_SCANCODE_KP_2, KMOD_LSHIFT, code('2')},
      {SDL_SCANCODE_KP_0, KMOD_NONE, scan(82)},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, code('.')},
      {SDL_SCANCODE_KP_5, KMOD_NONE, kNone},
      {SDL_SCANCODE_KP_PLUS, KMOD_NONE, code('+')},
      // Alt changes nothing, except that Alt+Enter is the window's; F11 is the window's too.
      {SDL_SCANCODE_X, KMOD_LALT, code('x')},
      {SDL_SCANCODE_C, KMOD_LALT | KMOD_LCTRL, code(3)},
      {SDL_SCANCODE_UP, KMOD_RALT, scan(72)},
      {SDL_SCANCODE_RETURN, KMOD_LALT, kFull},
      {SDL_SCANCODE_KP_ENTER, KMOD_RALT, kFull},
      {SDL_SCANCODE_F11, KMOD_NONE, kFull},
      {SDL_SCANCODE_F11, KMOD_LSHIFT, kFull},
      // Ctrl+Break is Ctrl+C to the game; Pause alone, modifiers and locks give nothing.
      {SDL_SCANCODE_PAUSE, KMOD_LCTRL, code(3)},
      {SDL_SCANCODE_PAUSE, KMOD_NONE, kNone},
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, kNone},
      {SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, kNone},
      {SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, kNone},
      {SDL_SCANCODE_LGUI, KMOD_NONE, kNone},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, kNone},
  };
  for (const Case& c : cases) {
    const Press got = map_key(c.scancode, c.mod);
    EXPECT_EQ(got, c.want) << "scancode " << c.scancode << " mod " << c.mod << ": got "
                           << describe(got) << ", want " << describe(c.want);
  }
}

}  // namespace

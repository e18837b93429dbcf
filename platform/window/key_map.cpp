#include "platform/window/key_map.h"

#include <optional>

#include "platform/pc_keys.h"

namespace platform::window {
namespace {

constexpr Press game_key(Key key) {
  return Press::game(key);
}
constexpr Press kNothing{};

// The keys without a character.
struct Extended {
  SDL_Scancode scancode;
  Key key;
};
// F11 has no row, since map_key answers it as full screen before this table is searched.
constexpr Extended kExtended[] = {
    {SDL_SCANCODE_UP, pc::kUp},         {SDL_SCANCODE_DOWN, pc::kDown},
    {SDL_SCANCODE_LEFT, pc::kLeft},     {SDL_SCANCODE_RIGHT, pc::kRight},
    {SDL_SCANCODE_HOME, pc::kHome},     {SDL_SCANCODE_END, pc::kEnd},
    {SDL_SCANCODE_PAGEUP, pc::kPageUp}, {SDL_SCANCODE_PAGEDOWN, pc::kPageDown},
    {SDL_SCANCODE_INSERT, pc::kInsert}, {SDL_SCANCODE_DELETE, pc::kDelete},
    {SDL_SCANCODE_F1, pc::kF1},         {SDL_SCANCODE_F2, pc::kF2},
    {SDL_SCANCODE_F3, pc::kF3},         {SDL_SCANCODE_F4, pc::kF4},
    {SDL_SCANCODE_F5, pc::kF5},         {SDL_SCANCODE_F6, pc::kF6},
    {SDL_SCANCODE_F7, pc::kF7},         {SDL_SCANCODE_F8, pc::kF8},
    {SDL_SCANCODE_F9, pc::kF9},         {SDL_SCANCODE_F10, pc::kF10},
    {SDL_SCANCODE_F12, pc::kF12},
};

// The character keys other than letters: as typed, with Shift, with Ctrl (0: the PC gave nothing).
struct Printable {
  SDL_Scancode scancode;
  char plain, shifted;
  // 0 marks a missing code, so a row cannot ask for the code 0 itself. Space has its own character
  // here, so that Ctrl+Space still gives 32.
  std::uint8_t ctrl;
};
constexpr Printable kPrintable[] = {
    {SDL_SCANCODE_1, '1', '!', 0},
    {SDL_SCANCODE_2, '2', '@', 0},
    {SDL_SCANCODE_3, '3', '#', 0},
    {SDL_SCANCODE_4, '4', '$', 0},
    {SDL_SCANCODE_5, '5', '%', 0},
    {SDL_SCANCODE_6, '6', '^', 30},
    {SDL_SCANCODE_7, '7', '&', 0},
    {SDL_SCANCODE_8, '8', '*', 0},
    {SDL_SCANCODE_9, '9', '(', 0},
    {SDL_SCANCODE_0, '0', ')', 0},
    {SDL_SCANCODE_MINUS, '-', '_', 31},
    {SDL_SCANCODE_EQUALS, '=', '+', 0},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{', 27},
    {SDL_SCANCODE_RIGHTBRACKET, ']', '}', 29},
    {SDL_SCANCODE_BACKSLASH, '\\', '|', 28},
    {SDL_SCANCODE_NONUSBACKSLASH, '\\', '|', 28},
    {SDL_SCANCODE_SEMICOLON, ';', ':', 0},
    {SDL_SCANCODE_APOSTROPHE, '\'', '"', 0},
    {SDL_SCANCODE_GRAVE, '`', '~', 0},
    {SDL_SCANCODE_COMMA, ',', '<', 0},
    {SDL_SCANCODE_PERIOD, '.', '>', 0},
    {SDL_SCANCODE_SLASH, '/', '?', 0},
    {SDL_SCANCODE_SPACE, ' ', ' ', ' '},
};

// The keypad: its character with Num Lock on, its cursor key with Num Lock off (none for 5).
struct Keypad {
  SDL_Scancode scancode;
  char character;
  std::optional<Key> cursor;
};
const Keypad kKeypad[] = {
    {SDL_SCANCODE_KP_7, '7', pc::kHome},        {SDL_SCANCODE_KP_8, '8', pc::kUp},
    {SDL_SCANCODE_KP_9, '9', pc::kPageUp},      {SDL_SCANCODE_KP_4, '4', pc::kLeft},
    {SDL_SCANCODE_KP_5, '5', std::nullopt},     {SDL_SCANCODE_KP_6, '6', pc::kRight},
    {SDL_SCANCODE_KP_1, '1', pc::kEnd},         {SDL_SCANCODE_KP_2, '2', pc::kDown},
    {SDL_SCANCODE_KP_3, '3', pc::kPageDown},    {SDL_SCANCODE_KP_0, '0', pc::kInsert},
    {SDL_SCANCODE_KP_PERIOD, '.', pc::kDelete},
};

// The keypad's operators: the same with or without Num Lock.
struct KeypadSign {
  SDL_Scancode scancode;
  char character;
};
constexpr KeypadSign kKeypadSigns[] = {
    {SDL_SCANCODE_KP_DIVIDE, '/'},
    {SDL_SCANCODE_KP_MULTIPLY, '*'},
    {SDL_SCANCODE_KP_MINUS, '-'},
    {SDL_SCANCODE_KP_PLUS, '+'},
};

}  // namespace

Press map_key(SDL_Scancode scancode, std::uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool caps = (modifiers & KMOD_CAPS) != 0;
  const bool num = (modifiers & KMOD_NUM) != 0;
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER ||
                     scancode == SDL_SCANCODE_RETURN2;

  if (scancode == SDL_SCANCODE_F11 || (alt && enter)) return Press::own_key(OwnKey::kFullScreen);
  if (enter) return game_key(pc::plain(ctrl ? 10 : 13));
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return game_key(pc::kEscape);
    case SDL_SCANCODE_BACKSPACE:
      return game_key(ctrl ? pc::plain(127) : pc::kBackspace);
    case SDL_SCANCODE_TAB:
      return game_key(shift ? pc::kShiftTab : pc::kTab);
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_CANCEL:
      // Ctrl+Break; the Pause key alone froze the PC until the next key, which a game that
      // keeps its own clock cannot be.
      return ctrl ? game_key(pc::kBreak) : kNothing;
    default:
      break;
  }
  for (const auto& e : kExtended)
    if (e.scancode == scancode) return game_key(e.key);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    const int letter = scancode - SDL_SCANCODE_A;
    if (ctrl) return game_key(pc::plain(static_cast<std::uint8_t>(letter + 1)));
    return game_key(pc::plain(static_cast<std::uint8_t>((shift != caps ? 'A' : 'a') + letter)));
  }
  for (const auto& p : kPrintable) {
    if (p.scancode != scancode) continue;
    if (ctrl) return p.ctrl != 0 ? game_key(pc::plain(p.ctrl)) : kNothing;
    return game_key(pc::plain(static_cast<std::uint8_t>(shift ? p.shifted : p.plain)));
  }
  for (const auto& k : kKeypad) {
    if (k.scancode != scancode) continue;
    if (num != shift) return game_key(pc::plain(static_cast<std::uint8_t>(k.character)));
    return k.cursor ? game_key(*k.cursor) : kNothing;
  }
  for (const auto& s : kKeypadSigns)
    if (s.scancode == scancode) return game_key(pc::plain(static_cast<std::uint8_t>(s.character)));
  return kNothing;
}

}  // namespace platform::window

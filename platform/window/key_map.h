// The window's keyboard as the PC's: each physical key (SDL's scancode, the key's place on the
// keyboard) and the modifiers held with it become the code the PC's keyboard handler would have
// queued, read by the US layout the PC knew. Pure: the table is tested without a window.
//
// - Letters as typed, Shift or Caps Lock (not both) giving capitals; Ctrl+letter is its control
//   code (Ctrl+C is 3, the break check's key; Ctrl+Break gives the same).
// - Digits and punctuation as typed, with their shifted signs.
// - The keys without a character (arrows, Home, End, PgUp, PgDn, Ins, Del, F1..F12) are extended
//   keys with their PC scan codes, whatever modifiers are held (Ctrl+Up is Up), as the terminal
//   decodes them; Shift+Tab is the PC's extended Shift+Tab.
// - The keypad gives its digits with Num Lock on (Shift inverts it, as on the PC), its cursor
//   keys with Num Lock off.
// - Escape 27, Enter 13, Backspace 8, Tab 9, Space 32.
// - Alt changes nothing (the game has no use for it), except that Alt+Enter, like F11, is the
//   window's own full screen key (platform/own_keys.h) and never reaches the game.
// - A modifier alone, a lock, a key the PC had no code for: nothing.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>

#include "platform/own_keys.h"

namespace platform::window {

// `modifiers` is SDL's modifier state (SDL_Keymod bits) when the key went down.
Press map_key(SDL_Scancode scancode, std::uint16_t modifiers);

}  // namespace platform::window

// The browser's keyboard events as the PC keyboard's codes, for the web page's key source. Pure:
// the page hands over KeyboardEvent.key, .code and the modifiers, and calls preventDefault only
// when a key for the game comes back, so every other key keeps its browser action.
//
// - Arrows, Home, End, Page Up/Down, Insert, Delete and F1..F10 are extended keys with their PC
//   scan codes (platform/pc_keys.h), whatever Shift does to them. F11 is the page's own full
//   screen key (platform/own_keys.h), which the browser's own full screen does; F5 and F12 are
//   the browser's (reload, the developer tools): nothing.
// - Escape 27, Enter 13, Tab 9, Backspace 8, the space bar 32; Shift+Tab is the PC's extended
//   Shift+Tab (scan code 15), as in the terminal and the window.
// - A character is its code page 866 byte, as the layout and Shift made it ("Q", "q", "Ж");
//   one the code page lacks is no key.
// - Ctrl+C and Ctrl+Break are the break check's code 3. Every other combination with Ctrl, Alt
//   or Meta belongs to the browser (Ctrl+R, Ctrl+W, Alt+Left...): nothing, except AltGr
//   (Ctrl+Alt on some systems) typing a character.
// - Modifiers alone, dead keys, a composing input method and unknown names are no key.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/own_keys.h"

namespace platform::web {

// KeyboardEvent's modifier flags, as the page packs them.
enum KeyModifier : unsigned {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kMeta = 8,
};

// key: KeyboardEvent.key (UTF-8); code: KeyboardEvent.code; modifiers: KeyModifier bits.
Press key_from_event(std::string_view key, std::string_view code, unsigned modifiers);

}  // namespace platform::web

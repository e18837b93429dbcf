// The codes the PC keyboard gave the game for the keys every front end names: the extended keys
// (0, then the scan code) and the single codes with a name. The terminal's decoder, the window's
// key map and the key scripts all speak these.
#pragma once

#include "platform/key_queue.h"

namespace platform::pc {

constexpr Key scan(std::uint8_t code) {
  return Key{code, true};
}
constexpr Key plain(std::uint8_t code) {
  return Key{code, false};
}

// Keys without a character, by their scan codes.
inline constexpr Key kUp = scan(72), kDown = scan(80), kLeft = scan(75), kRight = scan(77);
inline constexpr Key kHome = scan(71), kEnd = scan(79), kPageUp = scan(73), kPageDown = scan(81);
inline constexpr Key kInsert = scan(82), kDelete = scan(83), kShiftTab = scan(15);
inline constexpr Key kF1 = scan(59), kF2 = scan(60), kF3 = scan(61), kF4 = scan(62);
inline constexpr Key kF5 = scan(63), kF6 = scan(64), kF7 = scan(65), kF8 = scan(66);
inline constexpr Key kF9 = scan(67), kF10 = scan(68), kF11 = scan(133), kF12 = scan(134);

// Keys with a code of their own. Ctrl+C (and Ctrl+Break, which the PC's DOS took for the same)
// is what the break check looks for.
inline constexpr Key kEscape = plain(27), kEnter = plain(13), kTab = plain(9);
inline constexpr Key kBackspace = plain(8), kSpace = plain(32), kBreak = plain(3);

}  // namespace platform::pc

// How the game's 16 text-mode colours reach the terminal. The game numbers colours the PC way
// (1 blue, 4 red); terminals number them the ANSI way (1 red, 4 blue), so bits 0 and 2 swap.
// The painter sets each cell's colours with the terminal's own setaf and setab, so how many
// colours the terminal has is all that counts: no palette entry is ever redefined.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/text/painter.h"

namespace platform::text {

enum class ColourDepth {
  kEight,    // 8 colours: bright foregrounds drawn bold
  kSixteen,  // 16 colours: the bright forms are colours 8..15 of the user's theme
  kFull,     // 256 colours: fixed palette entries, never the theme's 0..15
};

// The game's colour 0..7 in the terminal's order.
inline constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// The 256-colour entries nearest to the old video colours. Entries 0..15 are left alone because
// every user theme redefines them (brown would turn yellow, the blue field grey).
inline constexpr std::array<int, 16> kPalette256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                                    240, 63, 83, 87, 203, 207, 227, 231};

// The richest depth a terminal with this many colours (terminfo's colors, -1 for none) can show
// the game in; none below 8.
std::optional<ColourDepth> choose_depth(int colours);

// Terminal colour number for game colour 0..15. On 8 colours the bright bit is dropped here and
// comes back as bold (style_for).
int terminal_colour(int game_colour, ColourDepth depth);

// The painter's colours and boldness for an attribute byte (foreground bits 0..3, background
// 4..6; bit 7 is never set by the game and is ignored).
PaintStyle style_for(std::uint8_t attribute, ColourDepth depth);

}  // namespace platform::text

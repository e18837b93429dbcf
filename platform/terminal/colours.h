// How the game's 16 text-mode colours reach a curses terminal. The game numbers colours the PC
// way (1 blue, 4 red); curses numbers them the ANSI way (1 red, 4 blue), so bits 0 and 2 swap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::terminal {

enum class ColourDepth {
  kEight,    // 8 colours, 64 pairs: bright foregrounds drawn bold
  kSixteen,  // 16 colours: the bright forms are colours 8..15 of the user's theme
  kFull,     // 256 colours: fixed palette entries, never the theme's 0..15
};

// The game's colour 0..7 in curses' order.
inline constexpr std::array<int, 8> kCursesOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// The 256-colour entries nearest to the old video colours. Entries 0..15 are left alone because
// every user theme redefines them (brown would turn yellow, the blue field grey).
inline constexpr std::array<int, 16> kPalette256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                                    240, 63, 83, 87, 203, 207, 227, 231};

// The richest depth a terminal with these counts can show the game in; none when it has no
// colours or too few pairs for every combination.
std::optional<ColourDepth> choose_depth(int colours, int pairs);

// Terminal colour number for game colour 0..15. On 8 colours the bright bit is dropped here and
// comes back as bold (style_for).
int terminal_colour(int game_colour, ColourDepth depth);

struct CellStyle {
  short pair = 0;
  bool bold = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// Colour pair and boldness for an attribute byte (foreground bits 0..3, background 4..6; bit 7
// is never set by the game and is ignored).
CellStyle style_for(std::uint8_t attribute, ColourDepth depth);

struct PairColours {
  short pair = 0;
  short foreground = 0;
  short background = 0;
  friend bool operator==(const PairColours&, const PairColours&) = default;
};

// Every pair style_for can return except pair 0, with its terminal colours, for init_pair.
std::vector<PairColours> pairs_to_define(ColourDepth depth);

}  // namespace platform::terminal

#include "platform/terminal/colours.h"

namespace platform::terminal {

namespace {

// 16 foregrounds on 8 backgrounds, numbered from 1 so pair 0 (the terminal's own defaults) is
// never used: the black around the screen must be black, not the user's background.
constexpr int kFullPairs = 16 * 8;

short full_pair(int fg, int bg) {
  return static_cast<short>(1 + bg * 16 + fg);
}

// An 8-colour terminal has exactly 64 pairs, 0..63, and pair 0 cannot be redefined: it is fixed
// to white on black. So white on black (the game's light grey on black, the intro's colours)
// takes pair 0, and the slot it would have had, 7, goes to black on black.
short eight_pair(int curses_fg, int curses_bg) {
  const int index = curses_bg * 8 + curses_fg;
  if (index == 7) return 0;
  if (index == 0) return 7;
  return static_cast<short>(index);
}

}  // namespace

std::optional<ColourDepth> choose_depth(int colours, int pairs) {
  if (colours >= 256 && pairs > kFullPairs) return ColourDepth::kFull;
  if (colours >= 16 && pairs > kFullPairs) return ColourDepth::kSixteen;
  if (colours >= 8 && pairs >= 64) return ColourDepth::kEight;
  return std::nullopt;
}

int terminal_colour(int game_colour, ColourDepth depth) {
  const int c = game_colour & 15;
  switch (depth) {
    case ColourDepth::kFull:
      return kPalette256[c];
    case ColourDepth::kSixteen:
      return kCursesOrder[c & 7] + (c & 8);
    case ColourDepth::kEight:
      break;
  }
  return kCursesOrder[c & 7];
}

CellStyle style_for(std::uint8_t attribute, ColourDepth depth) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  if (depth == ColourDepth::kEight)
    return {eight_pair(kCursesOrder[fg & 7], kCursesOrder[bg]), (fg & 8) != 0};
  return {full_pair(fg, bg), false};
}

std::vector<PairColours> pairs_to_define(ColourDepth depth) {
  std::vector<PairColours> out;
  if (depth == ColourDepth::kEight) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        const short pair = eight_pair(fg, bg);
        if (pair != 0) out.push_back({pair, static_cast<short>(fg), static_cast<short>(bg)});
      }
    return out;
  }
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      out.push_back({full_pair(fg, bg), static_cast<short>(terminal_colour(fg, depth)),
                     static_cast<short>(terminal_colour(bg, depth))});
  return out;
}

}  // namespace platform::terminal

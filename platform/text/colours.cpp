#include "platform/text/colours.h"

namespace platform::text {

std::optional<ColourDepth> choose_depth(int colours) {
  if (colours >= 256) return ColourDepth::kFull;
  if (colours >= 16) return ColourDepth::kSixteen;
  if (colours >= 8) return ColourDepth::kEight;
  return std::nullopt;
}

int terminal_colour(int game_colour, ColourDepth depth) {
  const int c = game_colour & 15;
  switch (depth) {
    case ColourDepth::kFull:
      return kPalette256[c];
    case ColourDepth::kSixteen:
      return kAnsiOrder[c & 7] + (c & 8);
    case ColourDepth::kEight:
      break;
  }
  return kAnsiOrder[c & 7];
}

PaintStyle style_for(std::uint8_t attribute, ColourDepth depth) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  return PaintStyle{static_cast<short>(terminal_colour(fg, depth)),
                    static_cast<short>(terminal_colour(bg, depth)),
                    depth == ColourDepth::kEight && (fg & 8) != 0};
}

}  // namespace platform::text

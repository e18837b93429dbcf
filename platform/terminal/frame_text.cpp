#include "platform/terminal/frame_text.h"

#include <algorithm>

#include "screen/cp866.h"

namespace platform::terminal {

std::string sgr_for(std::uint8_t attribute, text::ColourDepth depth) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  const int tfg = text::terminal_colour(fg, depth);
  const int tbg = text::terminal_colour(bg, depth);
  switch (depth) {
    case text::ColourDepth::kFull:
      return "\x1b[0;38;5;" + std::to_string(tfg) + ";48;5;" + std::to_string(tbg) + "m";
    case text::ColourDepth::kSixteen:
      return "\x1b[0;" + std::to_string(tfg < 8 ? 30 + tfg : 90 + tfg - 8) + ";" +
             std::to_string(40 + tbg) + "m";
    case text::ColourDepth::kEight:
      break;
  }
  return std::string("\x1b[0;") + ((fg & 8) != 0 ? "1;" : "") + std::to_string(30 + tfg) + ";" +
         std::to_string(40 + tbg) + "m";
}

std::string frame_as_text(const screen::Buffer& cells, text::ColourDepth depth, int max_columns) {
  std::string out;
  const int columns = std::clamp(max_columns, 0, screen::kColumns);
  for (int y = 0; y < screen::kRows; ++y) {
    int last_attribute = -1;
    for (int x = 0; x < columns; ++x) {
      const std::uint8_t attribute = cells.attr_at(x, y);
      if (attribute != last_attribute) {
        out += sgr_for(attribute, depth);
        last_attribute = attribute;
      }
      screen::append_utf8(out, screen::cp866_to_unicode(cells.char_at(x, y)));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace platform::terminal

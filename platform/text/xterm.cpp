#include "platform/text/xterm.h"

#include <string>

namespace platform::text {

namespace {

std::string csi(int value, char final) {
  return "\x1b[" + std::to_string(value) + final;
}

std::string colour(short c, int base, int bright_base) {
  if (c < 8) return csi(base + c, 'm');
  if (c < 16) return csi(bright_base + c - 8, 'm');
  return "\x1b[" + std::to_string(base + 8) + ";5;" + std::to_string(c) + "m";
}

}  // namespace

TerminalStrings xterm_256color_strings() {
  TerminalStrings t;
  t.move = [](int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  };
  t.to_column = [](int column) { return csi(column + 1, 'G'); };
  t.to_row = [](int row) { return csi(row + 1, 'd'); };
  t.foreground = [](short c) { return colour(c, 30, 90); };
  t.background = [](short c) { return colour(c, 40, 100); };
  t.blank_cells = [](int count) { return csi(count, 'X'); };
  t.left = "\b";
  t.normal = "\x1b(B\x1b[m";
  t.default_colours = "\x1b[39;49m";
  t.bold = "\x1b[1m";
  t.clear = "\x1b[H\x1b[2J";
  t.hide_cursor = "\x1b[?25l";
  t.show_cursor = "\x1b[?12l\x1b[?25h";
  t.erase_paints_background = true;  // bce
  t.last_cell_scrolls = false;       // am with xenl: the last cell waits to wrap
  return t;
}

}  // namespace platform::text

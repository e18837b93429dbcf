// The VGA renderer's still picture of a screen given as text, for the browser test to compare
// the page's canvas with: reads 25 lines of character bytes and 25 lines of attribute bytes in
// hex (zmyrkScreen's "chars" and "attrs" rows) on standard input, and writes the 720 x 400 image
// as raw RGB24 (3 bytes a pixel, rows top to bottom) on standard output. Exits 2 on bad input.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "screen/buffer.h"
#include "screen/vga.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool read_rows(screen::Buffer& cells, int offset) {
  for (int y = 0; y < screen::kRows; ++y) {
    std::string line;
    if (!std::getline(std::cin, line) || line.size() != 2 * screen::kColumns) return false;
    for (int x = 0; x < screen::kColumns; ++x) {
      const int hi = hex_digit(line[2 * x]);
      const int lo = hex_digit(line[2 * x + 1]);
      if (hi < 0 || lo < 0) return false;
      cells.bytes[(y * screen::kColumns + x) * 2 + offset] =
          static_cast<std::uint8_t>(hi * 16 + lo);
    }
  }
  return true;
}

}  // namespace

int main() {
  screen::Buffer cells;
  if (!read_rows(cells, 0) || !read_rows(cells, 1)) {
    std::cerr << "render_cells: want 25 rows of 160 hex digits of characters, then of attributes\n";
    return 2;
  }
  std::vector<std::uint8_t> indices(screen::vga::kPixels);
  std::vector<std::uint8_t> rgb(screen::vga::kPixels * 3);
  screen::vga::render(cells, screen::vga::Cursor{}, screen::vga::Phase{}, indices);
  screen::vga::to_rgb24(indices, rgb);
  return std::fwrite(rgb.data(), 1, rgb.size(), stdout) == rgb.size() ? 0 : 1;
}

#include "replay/svg.h"

#include <array>
#include <cstddef>
#include <cstdio>

#include "screen/cp866.h"
#include "screen/vga.h"

namespace replay {
namespace {

int background_of(std::uint8_t attr) {
  return (attr >> 4) & 7;
}
int foreground_of(std::uint8_t attr) {
  return attr & 15;
}

// What shows no foreground: the space and the no-break space (the font draws 0x00 as a space).
bool is_blank(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

void append_escaped(std::string& out, char32_t glyph) {
  switch (glyph) {
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    case U'&':
      out += "&amp;";
      return;
    default:
      screen::append_utf8(out, glyph);
  }
}

constexpr int kLongestGap = 1;  // blanks a run may hold between two of its glyphs

std::string number(int n) {
  return std::to_string(n);
}

void append_rect(std::string& out, int x0, int y, int cells, int colour) {
  out += "<rect x=\"" + number(x0 * kSvgCellWidth) + "\" y=\"" + number(y * kSvgCellHeight) +
         "\" width=\"" + number(cells * kSvgCellWidth) + "\" height=\"" + number(kSvgCellHeight) +
         "\" class=\"c" + number(colour) + "\"/>\n";
}

}  // namespace

std::string to_svg(const screen::Buffer& cells) {
  constexpr int kWidth = screen::kColumns * kSvgCellWidth;
  constexpr int kHeight = screen::kRows * kSvgCellHeight;

  std::array<int, 8> background_count{};
  for (int y = 0; y < screen::kRows; ++y)
    for (int x = 0; x < screen::kColumns; ++x)
      ++background_count[background_of(cells.attr_at(x, y))];
  int base = 0;
  for (int b = 1; b < 8; ++b)
    if (background_count[b] > background_count[base]) base = b;

  std::string out;
  out.reserve(16384);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" +
         number(kHeight) + "\" viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) +
         "\" xml:space=\"preserve\" shape-rendering=\"crispEdges\" font-family=\"'DejaVu Sans "
         "Mono',Consolas,Menlo,'Liberation Mono',monospace\" font-size=\"" +
         number(kSvgFontSize) + "\">\n<style>";
  for (int c = 0; c < 16; ++c) {
    char colour[32];
    std::snprintf(colour, sizeof colour, ".c%d{fill:#%06X}", c,
                  static_cast<unsigned>(screen::vga::palette()[static_cast<std::size_t>(c)]));
    out += colour;
  }
  out += "text{white-space:pre}</style>\n";
  out += "<rect width=\"" + number(kWidth) + "\" height=\"" + number(kHeight) + "\" class=\"c" +
         number(base) + "\"/>\n";

  for (int y = 0; y < screen::kRows; ++y) {
    for (int x = 0; x < screen::kColumns;) {
      const int b = background_of(cells.attr_at(x, y));
      int end = x + 1;
      while (end < screen::kColumns && background_of(cells.attr_at(end, y)) == b) ++end;
      if (b != base) append_rect(out, x, y, end - x, b);
      x = end;
    }
  }

  for (int y = 0; y < screen::kRows; ++y) {
    std::array<char32_t, screen::kColumns> glyphs{};
    for (int x = 0; x < screen::kColumns; ++x)
      glyphs[x] = screen::cp866_to_unicode(cells.char_at(x, y));
    for (int x = 0; x < screen::kColumns;) {
      if (is_blank(glyphs[x])) {
        ++x;
        continue;
      }
      const int f = foreground_of(cells.attr_at(x, y));
      // The run ends before the next visible glyph of another colour, and at a gap of two
      // blanks or more: a new <text> there starts at its own cell, which keeps the columns
      // right in renderers that ignore textLength. A single blank joins the run around it.
      int last = x;
      for (int i = x + 1; i < screen::kColumns && i - last <= kLongestGap + 1; ++i) {
        if (is_blank(glyphs[i])) continue;
        if (foreground_of(cells.attr_at(i, y)) != f) break;
        last = i;
      }
      const int n = last - x + 1;
      out += "<text x=\"" + number(x * kSvgCellWidth) + "\" y=\"" +
             number(y * kSvgCellHeight + kSvgBaseline) + "\" textLength=\"" +
             number(n * kSvgCellWidth) + "\" lengthAdjust=\"spacingAndGlyphs\" class=\"c" +
             number(f) + "\">";
      for (int i = x; i <= last; ++i) append_escaped(out, is_blank(glyphs[i]) ? U' ' : glyphs[i]);
      out += "</text>\n";
      x = last + 1;
    }
  }
  out += "</svg>\n";
  return out;
}

}  // namespace replay

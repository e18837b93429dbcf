// The text screen as the VGA card draws it: 80 x 25 cells of 9 x 16 dots, 720 x 400 pixels, the
// glyphs of the 8 x 16 code page 866 font and the 16 text-mode colours. A pure function of the
// cell buffer, the cursor and the blink phase; nothing else decides a pixel. No system library
// here: a window, a web page or a PNG writer takes the index image (or its RGB forms) from it.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/buffer.h"

namespace screen::vga {

constexpr int kCellWidth = 9, kCellHeight = 16, kWidth = 720, kHeight = 400;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
static_assert(kWidth == kColumns * kCellWidth && kHeight == kRows * kCellHeight);

struct Cursor {  // console coords, 1-based
  bool visible = false;
  int column = 1;
  int row = 1;
};
struct Phase {  // a still picture: both on
  bool blink_on = true;
  bool cursor_on = true;
};

// The card's frame rate, and how long each phase lasts in frames: blinking text 16 on and 16
// off, the cursor 8 on and 8 off. Frame 0 starts with both on.
constexpr int kFrameHz = 70;
constexpr int kBlinkFrames = 16;
constexpr int kCursorFrames = 8;
Phase phase_at(std::uint64_t frame);

// The picture as colour indices 0..15, one byte per pixel, row by row (kWidth * kHeight).
// Column c, row r (1-based) covers x = 9(c-1) .. 9(c-1)+8, y = 16(r-1) .. 16(r-1)+15. Dots 1..8
// of a cell row are its glyph's bits 7..0 in the foreground colour (attribute bits 0..3) over
// the background (bits 4..6); dot 9 is the background, except for 0xC0..0xDF, the line-drawing
// glyphs, where it repeats dot 8 so that lines and blocks join. Bit 7 blinks: with blink_on off
// such a cell shows its background only. The visible cursor underlines its cell (scan lines 14
// and 15, all nine dots) in the cell's foreground colour while cursor_on; a cursor off the
// screen is not drawn. An out span smaller than kPixels is left untouched.
void render(const Buffer& cells, const Cursor& cursor, Phase phase, std::span<std::uint8_t> out);
// Only the cell at index (0..1999) into the same full-frame index image (for front ends that
// redraw changed cells only). Any other index, or a short out span, draws nothing.
void render_cell(const Buffer& cells, int index, const Cursor& cursor, Phase phase,
                 std::span<std::uint8_t> out);
// Whole rows of cells that are not the screen's (the lines under it), 80 cells (character,
// attribute) a row: drawn as the screen's cells are, blinking text shown, no cursor, into out,
// kWidth pixels wide and kCellHeight rows a row of cells. As many rows as both spans hold.
void render_rows(std::span<const std::uint8_t> cells, std::span<std::uint8_t> out);
// The cell (0..1999) the cursor underlines, or -1 when it is hidden or off the screen.
int cursor_cell(const Cursor& cursor);
// Whether the cell at index looks different in another Phase: its blink bit is set, or the
// visible cursor is on it. When the phase changes, these are the cells to draw again.
bool depends_on_phase(const Buffer& cells, int index, const Cursor& cursor);
// Whether any cell does: only then does the picture change with time.
bool animated(const Buffer& cells, const Cursor& cursor);

// What a display shows: the cells, the cursor and the phase they were drawn in.
struct Frame {
  Buffer cells{};
  Cursor cursor{};
  Phase phase{};
};
// One bit a cell, by index.
using CellMask = std::bitset<std::size_t{kColumns} * kRows>;
// The rule of every display that keeps its picture and draws only what changed: to go from
// showing `shown` to showing `next`, a cell is drawn again when its two bytes differ, when it is
// the old or the new cell of a cursor that changed (appeared, went or moved), or when the phase
// turned and the cell depends on it in next. Renders those cells of next into out (as
// render_cell does) and returns them; the other cells of out are left as they are.
CellMask redraw(const Frame& shown, const Frame& next, std::span<std::uint8_t> out);

// The smallest block of cells that holds every cell of a mask (columns and rows from 0), as a
// display that sends a rectangle at a time sends a change; empty when the mask is.
struct CellBox {
  int column = 0, row = 0, columns = 0, rows = 0;
  bool empty() const { return columns == 0; }
};
CellBox bounds(const CellMask& cells);

// The 16 colours as 0xRRGGBB.
const std::array<std::uint32_t, 16>& palette();
// Index image -> packed RGB24 (3 bytes a pixel, R first), and -> RGBA bytes (R,G,B,255: a
// canvas's ImageData), and -> 0xAARRGGBB words (SDL's ARGB8888). Each converts as many pixels as
// both spans hold; an index is taken modulo 16.
void to_rgb24(std::span<const std::uint8_t> indices, std::span<std::uint8_t> out);
void to_rgba(std::span<const std::uint8_t> indices, std::span<std::uint8_t> out);
void to_argb32(std::span<const std::uint8_t> indices, std::span<std::uint32_t> out);

// The font's 16 rows of a glyph, bit 7 the leftmost dot, exactly as the font file holds them.
std::span<const std::uint8_t, 16> glyph(std::uint8_t code);

}  // namespace screen::vga

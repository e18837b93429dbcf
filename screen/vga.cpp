#include "screen/vga.h"

#include <algorithm>
#include <cstring>

#include "screen/vga_font.h"

namespace screen::vga {
namespace {

constexpr int kCells = kColumns * kRows;

constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
    0xAA5500,  // brown, not dark yellow: its green is halved
    0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A glyph row spread over eight bytes in memory order, leftmost dot first: 0xFF where the dot is
// set. Selecting between two colour bytes repeated eight times then draws a whole row at once;
// every operation is bytewise, so the result does not depend on the machine's byte order.
constexpr std::array<std::uint64_t, 256> kSpread = [] {
  std::array<std::uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    // The top bit is the leftmost dot: 0xA0 becomes FF 00 FF and five zero bytes.
    std::array<std::uint8_t, 8> dots{};
    for (int d = 0; d < 8; ++d) dots[d] = (bits & (0x80 >> d)) ? 0xFF : 0x00;
    // The builtin behind std::bit_cast: the web build's older standard library lacks the latter.
    table[bits] = __builtin_bit_cast(std::uint64_t, dots);
  }
  return table;
}();

// Multiplying a colour by this repeats it in all eight bytes: 7 becomes 0x0707070707070707.
// Colours stay below 16, so no byte carries into the next.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr int kCursorFirstLine = 14;  // the underline: scan lines 14 and 15

bool cursor_on_cell(const Cursor& cursor, int index) {
  return index >= 0 && cursor_cell(cursor) == index;
}

// One cell's 9 x 16 dots at p, rows kWidth apart.
void draw_glyph(std::uint8_t code, std::uint8_t attr, bool hidden, bool underline,
                std::uint8_t* p) {
  const std::uint8_t fg = attr & 0x0F;
  const std::uint8_t bg = (attr >> 4) & 0x07;
  const bool line_drawing = code >= 0xC0 && code <= 0xDF;
  const std::uint8_t* rows = detail::kFont.data() + std::size_t{code} * detail::kFontHeight;
  const std::uint64_t fg8 = fg * kEveryByte;
  const std::uint64_t bg8 = bg * kEveryByte;
  for (int y = 0; y < kCellHeight; ++y, p += kWidth) {
    if (underline && y >= kCursorFirstLine) {
      std::memset(p, fg, kCellWidth);
      continue;
    }
    const std::uint8_t bits = hidden ? 0 : rows[y];
    const std::uint64_t mask = kSpread[bits];
    const std::uint64_t dots = (fg8 & mask) | (bg8 & ~mask);
    std::memcpy(p, &dots, 8);
    p[8] = (line_drawing && (bits & 1)) ? fg : bg;
  }
}

void draw_cell(const Buffer& cells, int index, const Cursor& cursor, Phase phase,
               std::uint8_t* out) {
  const std::uint8_t attr = cells.bytes[index * 2 + 1];
  draw_glyph(cells.bytes[index * 2], attr, (attr & 0x80) && !phase.blink_on,
             phase.cursor_on && cursor_on_cell(cursor, index),
             out + (index / kColumns) * kCellHeight * kWidth + (index % kColumns) * kCellWidth);
}

// Each colour as the bytes R, G, B, 255 in memory order: one copy of the first three or all four
// bytes makes an RGB or an RGBA pixel.
constexpr std::array<std::array<std::uint8_t, 4>, 16> kBytes = [] {
  std::array<std::array<std::uint8_t, 4>, 16> table{};
  for (std::size_t i = 0; i < 16; ++i)
    table[i] = {static_cast<std::uint8_t>(kPalette[i] >> 16),
                static_cast<std::uint8_t>(kPalette[i] >> 8), static_cast<std::uint8_t>(kPalette[i]),
                0xFF};
  return table;
}();

template <std::size_t kBytesPerPixel>
void to_bytes(std::span<const std::uint8_t> indices, std::span<std::uint8_t> out) {
  // Stops at the shorter of the two and writes whole pixels only: 10 bytes at 3 a pixel hold 3
  // pixels.
  const std::size_t n = std::min(indices.size(), out.size() / kBytesPerPixel);
  std::uint8_t* p = out.data();
  for (std::size_t i = 0; i < n; ++i, p += kBytesPerPixel)
    std::memcpy(p, kBytes[indices[i] & 15].data(), kBytesPerPixel);
}

}  // namespace

// The cell a visible cursor underlines, or -1.
int cursor_cell(const Cursor& c) {
  // The cursor counts from 1 and cells from 0: column 1 of row 1 is cell 0, column 80 of row 25 is
  // cell 1999.
  const bool on_screen = c.column >= 1 && c.column <= kColumns && c.row >= 1 && c.row <= kRows;
  return c.visible && on_screen ? (c.row - 1) * kColumns + (c.column - 1) : -1;
}

// Frame 0 starts with both on; each then turns after its own number of frames, for equal times on
// and off.
Phase phase_at(std::uint64_t frame) {
  return {(frame / kBlinkFrames) % 2 == 0, (frame / kCursorFrames) % 2 == 0};
}

void render(const Buffer& cells, const Cursor& cursor, Phase phase, std::span<std::uint8_t> out) {
  // A buffer too small for the whole picture is left untouched rather than partly drawn.
  if (out.size() < kPixels) return;
  for (int i = 0; i < kCells; ++i) draw_cell(cells, i, cursor, phase, out.data());
}

void render_cell(const Buffer& cells, int index, const Cursor& cursor, Phase phase,
                 std::span<std::uint8_t> out) {
  if (index < 0 || index >= kCells || out.size() < kPixels) return;
  draw_cell(cells, index, cursor, phase, out.data());
}

void render_rows(std::span<const std::uint8_t> cells, std::span<std::uint8_t> out) {
  const std::size_t rows =
      std::min(cells.size() / (kColumns * 2), out.size() / (std::size_t{kWidth} * kCellHeight));
  for (std::size_t i = 0; i < rows * kColumns; ++i)
    draw_glyph(cells[i * 2], cells[i * 2 + 1], false, false,
               out.data() + (i / kColumns) * kCellHeight * kWidth + (i % kColumns) * kCellWidth);
}

bool depends_on_phase(const Buffer& cells, int index, const Cursor& cursor) {
  if (index < 0 || index >= kCells) return false;
  return (cells.bytes[index * 2 + 1] & 0x80) || cursor_on_cell(cursor, index);
}

bool animated(const Buffer& cells, const Cursor& cursor) {
  // Some cell depends on the phase: the cursor's, when it shows, or one that blinks. Asked of
  // every present, so the cursor is looked at once rather than at each cell.
  if (cursor_cell(cursor) >= 0) return true;
  for (int i = 0; i < kCells; ++i)
    if ((cells.bytes[static_cast<std::size_t>(i) * 2 + 1] & 0x80) != 0) return true;
  return false;
}

// out must already hold the picture of shown, since unchanged cells are not painted. The mask
// returned tells which cells were.
CellMask redraw(const Frame& shown, const Frame& next, std::span<std::uint8_t> out) {
  const bool cursor_changed = shown.cursor.visible != next.cursor.visible ||
                              shown.cursor.column != next.cursor.column ||
                              shown.cursor.row != next.cursor.row;
  // A moved cursor needs two cells painted: the old one to lose its underline, the new one to gain
  // it. No cell matches -1.
  const int old_cursor = cursor_changed ? cursor_cell(shown.cursor) : -1;
  const int new_cursor = cursor_changed ? cursor_cell(next.cursor) : -1;
  const bool phase_turned =
      shown.phase.blink_on != next.phase.blink_on || shown.phase.cursor_on != next.phase.cursor_on;
  CellMask drawn;
  for (int i = 0; i < kCells; ++i) {
    const auto at = static_cast<std::size_t>(i) * 2;
    // Asking only the next frame about the phase is enough: a cell that has just lost its blink
    // bit differs in its attribute byte, and one the cursor left is old_cursor.
    if (next.cells.bytes[at] != shown.cells.bytes[at] ||
        next.cells.bytes[at + 1] != shown.cells.bytes[at + 1] || i == old_cursor ||
        i == new_cursor || (phase_turned && depends_on_phase(next.cells, i, next.cursor))) {
      drawn.set(static_cast<std::size_t>(i));
      render_cell(next.cells, i, next.cursor, next.phase, out);
    }
  }
  return drawn;
}

CellBox bounds(const CellMask& cells) {
  int left = kColumns, right = -1, top = kRows, bottom = -1;
  for (int i = 0; i < kCells; ++i) {
    if (!cells.test(static_cast<std::size_t>(i))) continue;
    left = std::min(left, i % kColumns);
    right = std::max(right, i % kColumns);
    top = std::min(top, i / kColumns);
    bottom = std::max(bottom, i / kColumns);
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

const std::array<std::uint32_t, 16>& palette() {
  return kPalette;
}

void to_rgb24(std::span<const std::uint8_t> indices, std::span<std::uint8_t> out) {
  to_bytes<3>(indices, out);
}

void to_rgba(std::span<const std::uint8_t> indices, std::span<std::uint8_t> out) {
  to_bytes<4>(indices, out);
}

void to_argb32(std::span<const std::uint8_t> indices, std::span<std::uint32_t> out) {
  const std::size_t n = std::min(indices.size(), out.size());
  // Written as whole 32-bit values, so unlike the byte formats their order in memory follows the
  // machine's.
  for (std::size_t i = 0; i < n; ++i) out[i] = 0xFF000000u | kPalette[indices[i] & 15];
}

// A view into the font table itself, one byte a scan line from the top; nothing is copied.
std::span<const std::uint8_t, 16> glyph(std::uint8_t code) {
  return std::span<const std::uint8_t, 16>(
      detail::kFont.data() + std::size_t{code} * detail::kFontHeight, 16);
}

}  // namespace screen::vga

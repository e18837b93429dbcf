// The VGA renderer against the rules of the card, read off the font file itself: every glyph as
// embedded, each pixel of whole frames against a dot-by-dot reading of the rules, and the rules
// one by one where a fault would hide in a whole frame: the cell grid, dot 9, the palette, the
// blink bit and the cursor.
#include "screen/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "test_support/replay_fixture.h"

namespace {

using screen::Buffer;
namespace vga = screen::vga;

// The font as the package installs it (unpacked when it ships gzipped).
const std::vector<std::uint8_t>& font_file() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(ZMYRK_VGA_FONT_PSF, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}
std::uint8_t font_row(std::uint8_t code, int y) {
  return font_file().at(4 + code * 16 + y);  // after the 4-byte PSF1 header
}

std::vector<std::uint8_t> frame(const Buffer& cells, vga::Cursor cursor = {},
                                vga::Phase phase = {}) {
  std::vector<std::uint8_t> out(vga::kPixels, 0xEE);
  vga::render(cells, cursor, phase, out);
  return out;
}
std::uint8_t at(const std::vector<std::uint8_t>& img, int x, int y) {
  return img[static_cast<std::size_t>(y) * vga::kWidth + x];
}
// The nine dots of one scan line of cell (column, row), 1-based.
std::vector<std::uint8_t> dots(const std::vector<std::uint8_t>& img, int column, int row, int y) {
  std::vector<std::uint8_t> out;
  for (int d = 0; d < 9; ++d) out.push_back(at(img, 9 * (column - 1) + d, 16 * (row - 1) + y));
  return out;
}

// One pixel as the card makes it, worked out from scratch for that pixel alone.
std::uint8_t reference_pixel(const Buffer& cells, vga::Cursor cursor, vga::Phase phase, int x,
                             int y) {
  const int column = x / 9 + 1, row = y / 16 + 1, dot = x % 9 + 1, line = y % 16;
  const std::uint8_t code = cells.char_at(column - 1, row - 1);
  const std::uint8_t attr = cells.attr_at(column - 1, row - 1);
  const std::uint8_t fg = attr % 16, bg = (attr / 16) % 8;
  if (cursor.visible && phase.cursor_on && cursor.column == column && cursor.row == row &&
      line >= 14)
    return fg;
  if (attr >= 0x80 && !phase.blink_on) return bg;
  const auto set = [&](int d) { return (font_row(code, line) >> (8 - d)) & 1; };
  if (dot <= 8) return set(dot) ? fg : bg;
  return code >= 0xC0 && code <= 0xDF && set(8) ? fg : bg;
}

void expect_reference(const Buffer& cells, vga::Cursor cursor, vga::Phase phase) {
  const auto img = frame(cells, cursor, phase);
  int wrong = 0;
  for (int y = 0; y < vga::kHeight; ++y)
    for (int x = 0; x < vga::kWidth; ++x)
      if (at(img, x, y) != reference_pixel(cells, cursor, phase, x, y) && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(at(img, x, y))
                      << ", should be " << int(reference_pixel(cells, cursor, phase, x, y))
                      << " (blink " << phase.blink_on << ", cursor " << phase.cursor_on << ")";
  EXPECT_EQ(wrong, 0);
}

Buffer random_cells(unsigned seed) {
  Buffer cells;
  std::mt19937 gen(seed);
  for (auto& b : cells.bytes) b = static_cast<std::uint8_t>(gen());
  return cells;
}

Buffer blank(std::uint8_t attr) {
  Buffer cells;
  for (int y = 0; y < screen::kRows; ++y)
    for (int x = 0; x < screen::kColumns; ++x) cells.set(x, y, 0x20, attr);
  return cells;
}

TEST(VgaFont, EveryGlyphIsTheFontFilesBytes) {
  ASSERT_EQ(font_file().size(), 5198u) << ZMYRK_VGA_FONT_PSF;
  for (int c = 0; c < 256; ++c) {
    const auto rows = vga::glyph(static_cast<std::uint8_t>(c));
    for (int y = 0; y < 16; ++y)
      ASSERT_EQ(rows[y], font_row(static_cast<std::uint8_t>(c), y))
          << "glyph " << c << " row " << y;
  }
  // Known glyphs, in case both were read from the wrong place: the crab's right half ►, the
  // body █, the frame's ║ and the A of code page 866 (0x80, like the Latin A at 0x41).
  const std::vector<std::uint8_t> right = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFE, 0xF8,
                                           0xF0, 0xE0, 0xC0, 0x80, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(vga::glyph(0x10).begin(), vga::glyph(0x10).end()), right);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(vga::glyph(0xDB)[y], 0xFF);
    EXPECT_EQ(vga::glyph(0xBA)[y], 0x36);
    EXPECT_EQ(vga::glyph(0x80)[y], vga::glyph(0x41)[y]);
  }
}

TEST(VgaRender, EveryPixelFollowsTheRules) {
  // Random cells hold every code and attribute, blink bit included, in every phase.
  const Buffer noise = random_cells(866);
  for (const vga::Phase phase : {vga::Phase{true, true}, vga::Phase{false, true},
                                 vga::Phase{true, false}, vga::Phase{false, false}})
    expect_reference(noise, {true, 17, 9}, phase);
  // A screen of the game: the frame, walls, the snake and the status line of level 6 in play.
  test_support::Replay game("0 a 9 9\n300 right\n900 down\n1300 right\n1800 up\n");
  expect_reference(game.con().cells(), {}, {});
}

TEST(VgaRender, CellColumnAndRowCoverTheirNineBySixteenDots) {
  struct Case {
    int column, row;
  };
  for (const Case c : {Case{1, 1}, Case{3, 2}, Case{80, 1}, Case{1, 25}, Case{80, 25}}) {
    Buffer cells = blank(0x00);
    cells.set(c.column - 1, c.row - 1, 0xDB, 0x0F);  // a solid block, white on black
    const auto img = frame(cells);
    for (int y = 0; y < vga::kHeight; ++y)
      for (int x = 0; x < vga::kWidth; ++x) {
        const bool inside = x >= 9 * (c.column - 1) && x <= 9 * (c.column - 1) + 8 &&
                            y >= 16 * (c.row - 1) && y <= 16 * (c.row - 1) + 15;
        ASSERT_EQ(at(img, x, y), inside ? 15 : 0)
            << "cell " << c.column << "," << c.row << " pixel " << x << "," << y;
      }
  }
}

TEST(VgaRender, GlyphRowsAreDotsOneToEight) {
  // Yellow on blue, as the crabs are drawn: a set bit is yellow, a clear one blue.
  for (const std::uint8_t code : {0x0A, 0x10, 0x11, 0x23, 0x3A, 0x41, 0x8F, 0xF9}) {
    Buffer cells = blank(0x1E);
    cells.set(4, 7, code, 0x1E);
    const auto img = frame(cells);
    for (int y = 0; y < 16; ++y) {
      const auto row = dots(img, 5, 8, y);
      for (int d = 0; d < 8; ++d)
        EXPECT_EQ(row[d], (font_row(code, y) & (0x80 >> d)) ? 14 : 1)
            << "code " << int(code) << " row " << y << " dot " << d + 1;
    }
  }
}

TEST(VgaRender, DotNineRepeatsDotEightOnlyForTheLineDrawingCodes) {
  struct Case {
    std::uint8_t code;
    int y;
    bool foreground;  // what dot 9 shows
  };
  const Case cases[] = {
      {0xDB, 0, true},  {0xDB, 15, true},   // █ joins its neighbour on every line
      {0xCD, 5, true},  {0xCD, 6, false},   // ═ on its lines only
      {0xC0, 7, true},  {0xC0, 0, false},   // └ reaches right; its upright stays in the middle
      {0xDF, 0, true},  {0xDF, 15, false},  // ▀, the last code of the range
      {0xB2, 0, false},                     // ▓ sets dot 8 but lies below the range
      {0x0A, 0, false},                     // ◙ sets dot 8 on its solid lines
      {0xBA, 0, false},                     // ║ leaves dot 8 clear
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.code >= 0xC0 && c.code <= 0xDF && (font_row(c.code, c.y) & 1), c.foreground)
        << "the case itself is wrong for code " << int(c.code);
    Buffer cells = blank(0x00);
    cells.set(10, 3, c.code, 0x4B);  // light cyan on red: dot 9 is 11 or 4
    const auto row = dots(frame(cells), 11, 4, c.y);
    EXPECT_EQ(row[8], c.foreground ? 11 : 4) << "code " << int(c.code) << " line " << c.y;
    EXPECT_EQ(row[7], (font_row(c.code, c.y) & 1) ? 11 : 4);
  }
}

TEST(VgaPalette, SixteenColoursWithBrown) {
  const std::array<std::uint32_t, 16> want = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  EXPECT_EQ(vga::palette(), want);

  std::vector<std::uint8_t> indices(18);
  for (int i = 0; i < 18; ++i) indices[i] = static_cast<std::uint8_t>(i);  // 16, 17 wrap
  std::vector<std::uint8_t> rgb(18 * 3), rgba(18 * 4);
  std::vector<std::uint32_t> argb(18);
  vga::to_rgb24(indices, rgb);
  vga::to_rgba(indices, rgba);
  vga::to_argb32(indices, argb);
  for (int i = 0; i < 18; ++i) {
    const std::uint32_t c = want[i % 16];
    const std::uint8_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    EXPECT_EQ(rgb[i * 3], r);
    EXPECT_EQ(rgb[i * 3 + 1], g);
    EXPECT_EQ(rgb[i * 3 + 2], b);
    EXPECT_EQ(rgba[i * 4], r);
    EXPECT_EQ(rgba[i * 4 + 1], g);
    EXPECT_EQ(rgba[i * 4 + 2], b);
    EXPECT_EQ(rgba[i * 4 + 3], 0xFF);
    EXPECT_EQ(argb[i], 0xFF000000u | c) << i;
  }
  // Short outputs take whole pixels only and nothing beyond them.
  std::vector<std::uint8_t> tight(3 * 2 + 2, 0x77);
  vga::to_rgb24(indices, tight);
  EXPECT_EQ(tight[6], 0x77);
  EXPECT_EQ(tight[5], 0xAA);
}

TEST(VgaRender, AttributeBitsPickForegroundBackgroundAndBlink) {
  struct Case {
    std::uint8_t attr;
    bool blink_on;
    int fg, bg;  // what the set and clear dots of the glyph show
  };
  const Case cases[] = {
      {0x1E, true, 14, 1}, {0x1E, false, 14, 1},  // no blink bit: the phase changes nothing
      {0x6C, true, 12, 6},                        // crash mark: light red on brown
      {0x9E, true, 14, 1},                        // blinking, in its visible phase
      {0x9E, false, 1, 1},                        // and hidden: background only
      {0xF8, true, 8, 7},  {0xF8, false, 7, 7},   // bit 7 is no bright background
  };
  for (const Case& c : cases) {
    for (const std::uint8_t code : {0x11, 0xDB}) {  // 0xDB: dot 9 hides with the rest
      Buffer cells = blank(0x00);
      cells.set(0, 0, code, c.attr);
      const auto img = frame(cells, {}, {c.blink_on, true});
      for (int y = 0; y < 16; ++y)
        for (int d = 0; d < 9; ++d) {
          const bool set = d < 8 ? (font_row(code, y) & (0x80 >> d)) : code == 0xDB;
          ASSERT_EQ(at(img, d, y), set ? c.fg : c.bg)
              << "attr " << int(c.attr) << " code " << int(code) << " blink " << c.blink_on;
        }
    }
  }
}

TEST(VgaRender, CursorUnderlinesItsCellInTheForeground) {
  Buffer cells = blank(0x1A);
  cells.set(39, 11, 0x41, 0x4B);  // A, light cyan on red, under the cursor
  cells.set(40, 11, 0x41, 0x4B);  // its neighbour, never underlined
  cells.set(0, 24, 0x41, 0xCE);   // blinking yellow on red, in the corner
  const auto plain = frame(cells);
  const auto shown = frame(cells, {true, 40, 12}, {true, true});
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(dots(shown, 40, 12, y),
              y >= 14 ? std::vector<std::uint8_t>(9, 11) : dots(plain, 40, 12, y))
        << "line " << y;
  // Only that cell changes; the cursor off, hidden, or off the screen draws nothing.
  const auto changed = [&](const std::vector<std::uint8_t>& img) {
    int n = 0;
    for (std::size_t i = 0; i < img.size(); ++i) n += img[i] != plain[i];
    return n;
  };
  int underline_news = 0;  // the dots of lines 14 and 15 not already in the foreground
  for (int y = 14; y < 16; ++y)
    for (int d = 0; d < 9; ++d) underline_news += dots(plain, 40, 12, y)[d] != 11;
  EXPECT_EQ(changed(shown), underline_news);
  for (const vga::Cursor cursor :
       {vga::Cursor{false, 40, 12}, vga::Cursor{true, 0, 12}, vga::Cursor{true, 81, 12},
        vga::Cursor{true, 40, 0}, vga::Cursor{true, 40, 26}, vga::Cursor{true, -5, 300}})
    EXPECT_EQ(changed(frame(cells, cursor)), 0) << cursor.column << "," << cursor.row;
  EXPECT_EQ(changed(frame(cells, {true, 40, 12}, {true, false})), 0);
  // On a blinking cell in its hidden phase the underline still shows, in the foreground.
  const auto corner = frame(cells, {true, 1, 25}, {false, true});
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(dots(corner, 1, 25, y), std::vector<std::uint8_t>(9, y >= 14 ? 14 : 4));
}

TEST(VgaPhase, BlinkSixteenFramesCursorEight) {
  struct Case {
    std::uint64_t frame;
    bool blink_on, cursor_on;
  };
  const Case cases[] = {
      {0, true, true},    {7, true, true},        {8, true, false},
      {15, true, false},  {16, false, true},      {24, false, false},
      {31, false, false}, {32, true, true},       {70, true, true},
      {72, true, false},  {1u << 20, true, true}, {(1ull << 40) + 16, false, true}};
  for (const Case& c : cases) {
    const auto p = vga::phase_at(c.frame);
    EXPECT_EQ(p.blink_on, c.blink_on) << c.frame;
    EXPECT_EQ(p.cursor_on, c.cursor_on) << c.frame;
  }
  const vga::Phase still;
  EXPECT_TRUE(still.blink_on && still.cursor_on);
}

TEST(VgaRenderCell, DrawsOneCellAsTheWholeFrameDoes) {
  const Buffer cells = random_cells(2024);
  const vga::Cursor cursor{true, 80, 25};
  const vga::Phase phase{false, true};
  const auto whole = frame(cells, cursor, phase);
  // One cell drawn into an untouched image: its own dots as in the whole frame, nothing else.
  for (const int index : {0, 79, 80, 1234, 1999}) {
    std::vector<std::uint8_t> one(vga::kPixels, 0xEE);
    vga::render_cell(cells, index, cursor, phase, one);
    const int cx = index % 80 * 9, cy = index / 80 * 16;
    for (int y = 0; y < vga::kHeight; ++y)
      for (int x = 0; x < vga::kWidth; ++x) {
        const bool mine = x >= cx && x < cx + 9 && y >= cy && y < cy + 16;
        ASSERT_EQ(at(one, x, y), mine ? at(whole, x, y) : 0xEE) << index << ": " << x << "," << y;
      }
  }
  std::vector<std::uint8_t> by_cell(vga::kPixels, 0xEE);
  for (int index = 0; index < 2000; ++index) vga::render_cell(cells, index, cursor, phase, by_cell);
  EXPECT_EQ(by_cell, whole);

  // Cells that are not there, and an image too small for the frame, draw nothing.
  std::vector<std::uint8_t> untouched(vga::kPixels, 0xEE);
  for (const int index : {-1, 2000, 1 << 30})
    vga::render_cell(cells, index, cursor, phase, untouched);
  vga::render_cell(cells, 0, cursor, phase, std::span(untouched).first(vga::kPixels - 1));
  vga::render(cells, cursor, phase, std::span(untouched).first(vga::kPixels - 1));
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(vga::kPixels, 0xEE));
}

TEST(VgaRenderCell, PhaseMattersForBlinkingCellsAndTheCursorOnly) {
  Buffer cells = blank(0x1F);
  cells.set(5, 0, 0x41, 0x9F);
  const vga::Cursor cursor{true, 10, 1};
  for (int index = 0; index < 2000; ++index)
    EXPECT_EQ(vga::depends_on_phase(cells, index, cursor), index == 5 || index == 9) << index;
  EXPECT_FALSE(vga::depends_on_phase(cells, 9, {false, 10, 1}));
  EXPECT_FALSE(vga::depends_on_phase(cells, 2000, cursor));
  EXPECT_FALSE(vga::depends_on_phase(cells, -1, cursor));
}

// A display that draws only what changed: from each picture, the cells the rule gives and no
// other, and after them the picture is the whole frame of the new screen.
TEST(VgaRedraw, DrawsTheChangedCellsTheCursorsAndWhatThePhaseTurns) {
  vga::Frame shown{random_cells(99), {true, 10, 3}, {true, true}};
  for (auto& b : shown.cells.bytes) b &= 0x7F;
  shown.cells.set(4, 0, 0x41, 0x9F);  // the one blinking cell
  const int cursor = 2 * 80 + 9, blinking = 4;
  struct Case {
    const char* what;
    void (*change)(vga::Frame&);
    std::vector<int> drawn;
  };
  const Case cases[] = {
      {"nothing", [](vga::Frame&) {}, {}},
      {"a character", [](vga::Frame& f) { f.cells.bytes[2 * 1999] ^= 1; }, {1999}},
      {"an attribute", [](vga::Frame& f) { f.cells.bytes[2 * 80 + 1] ^= 0x10; }, {80}},
      {"the cursor moves", [](vga::Frame& f) { f.cursor.column = 1; }, {cursor, 160}},
      {"the cursor goes", [](vga::Frame& f) { f.cursor.visible = false; }, {cursor}},
      {"the cursor leaves the screen", [](vga::Frame& f) { f.cursor.column = 81; }, {cursor}},
      {"the blink turns", [](vga::Frame& f) { f.phase.blink_on = false; }, {blinking, cursor}},
      {"the cursor phase turns",
       [](vga::Frame& f) { f.phase.cursor_on = false; },
       {blinking, cursor}},
      {"the phase turns as the blink stops and the cursor goes",
       [](vga::Frame& f) {
         f.phase = {false, false};
         f.cells.bytes[2 * 4 + 1] = 0x1F;
         f.cursor.visible = false;
       },
       {blinking, cursor}},
  };
  for (const Case& c : cases) {
    vga::Frame next = shown;
    c.change(next);
    std::vector<std::uint8_t> out = frame(shown.cells, shown.cursor, shown.phase);
    const vga::CellMask got = vga::redraw(shown, next, out);
    vga::CellMask want;
    for (const int i : c.drawn) want.set(static_cast<std::size_t>(i));
    EXPECT_EQ(got, want) << c.what;
    EXPECT_EQ(out, frame(next.cells, next.cursor, next.phase)) << c.what;
  }
  // Any two screens, cursors and phases: what it draws makes the new frame.
  for (unsigned seed = 0; seed < 4; ++seed) {
    const vga::Frame from{random_cells(seed), {seed % 2 == 0, 5, 7}, vga::phase_at(seed * 8)};
    vga::Frame to = from;
    for (int i = 0; i < 4000; i += 37 + static_cast<int>(seed)) to.cells.bytes[i] ^= 0x81;
    to.cursor = {seed != 1, 70, 24};
    to.phase = vga::phase_at(seed * 13);
    std::vector<std::uint8_t> out = frame(from.cells, from.cursor, from.phase);
    vga::redraw(from, to, out);
    EXPECT_EQ(out, frame(to.cells, to.cursor, to.phase)) << seed;
  }

  EXPECT_TRUE(vga::animated(shown.cells, {}));
  shown.cells.bytes[2 * 4 + 1] = 0x1F;
  EXPECT_FALSE(vga::animated(shown.cells, {}));
  EXPECT_TRUE(vga::animated(shown.cells, shown.cursor));
}

TEST(VgaBounds, IsTheSmallestBlockOfCellsRoundTheMask) {
  const struct {
    std::vector<int> cells;
    vga::CellBox want;
  } cases[] = {
      {{}, {}},
      {{0}, {0, 0, 1, 1}},
      {{1999}, {79, 24, 1, 1}},
      {{2 * 80 + 9, 2 * 80}, {0, 2, 10, 1}},
      {{4, 2 * 80 + 9, 79}, {4, 0, 76, 3}},
  };
  for (const auto& c : cases) {
    vga::CellMask mask;
    for (const int i : c.cells) mask.set(static_cast<std::size_t>(i));
    const vga::CellBox got = vga::bounds(mask);
    EXPECT_EQ(std::vector({got.column, got.row, got.columns, got.rows}),
              std::vector({c.want.column, c.want.row, c.want.columns, c.want.rows}))
        << c.cells.size();
    EXPECT_EQ(got.empty(), c.cells.empty());
  }
}

}  // namespace

// The window's picture: where the 720 x 400 screen goes in a window of any size, and the pixels
// the painter leaves there, against a from-scratch nearest-neighbour scaling of the renderer's
// frame, after whole paints and after the few cells a present changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/window/painter.h"

namespace {

namespace vga = screen::vga;
using platform::ScreenView;
using platform::window::first_row;
using platform::window::Fit;
using platform::window::fit_picture;
using platform::window::Painter;
using platform::window::Rect;
using platform::window::Target;

// Window pixels with one spare word at the end of every row, to catch a painter that ignores
// the pitch. Colours are 0xFF000000 | RGB.
struct Window {
  int width, height;
  std::vector<std::uint32_t> words;
  Window(int w, int h)
      : width(w), height(h), words(static_cast<std::size_t>(w + 1) * h, 0xDEADBEEF) {}
  Target target() {
    Target t;
    t.pixels = words.data();
    t.pitch = (width + 1) * 4;
    t.width = width;
    t.height = height;
    for (int i = 0; i < 16; ++i) t.colours[i] = 0xFF000000u | vga::palette()[i];
    return t;
  }
  std::uint32_t at(int x, int y) const {
    return words[static_cast<std::size_t>(y) * (width + 1) + x];
  }
};

struct Screen {
  screen::Buffer cells{};
  vga::Cursor cursor{};
  ScreenView view() const { return ScreenView{cells, cursor.column, cursor.row, cursor.visible}; }
};

// Every window pixel as nearest-neighbour scaling makes it from the renderer's frame: black
// around the picture, inside it the source pixel under the window pixel's middle (on a line
// between two, the upper or left one).
// The strip's rows under the screen are each drawn as the screen's top row would be.
void expect_scaled(const Window& w, const Screen& s, vga::Phase phase, bool four_by_three,
                   const std::vector<platform::live::StripRow>& strip = {}) {
  const int rows = static_cast<int>(strip.size());
  const int source = platform::window::source_height(rows);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(vga::kWidth) * source);
  vga::render(s.cells, s.cursor, phase, frame);
  for (std::size_t i = 0; i < strip.size(); ++i) {
    screen::Buffer alone{};
    std::copy(strip[i].begin(), strip[i].end(), alone.bytes.begin());
    std::vector<std::uint8_t> top(vga::kPixels);
    vga::render(alone, vga::Cursor{}, vga::Phase{}, top);
    std::copy_n(top.begin(), vga::kWidth * vga::kCellHeight,
                frame.begin() + static_cast<std::ptrdiff_t>(vga::kPixels + i * vga::kWidth * 16));
  }
  const Fit fit = fit_picture(w.width, w.height, four_by_three, rows);
  const Rect& p = fit.picture;
  int wrong = 0;
  for (int y = 0; y < w.height; ++y) {
    for (int x = 0; x < w.width; ++x) {
      std::uint32_t want = 0xFF000000u;
      if (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) {
        const int sx = (2 * (x - p.x) + 1) * vga::kWidth / (2 * p.w);
        const int sy = ((2 * (y - p.y) + 1) * source - 1) / (2 * p.h);
        want = 0xFF000000u | vga::palette()[frame[static_cast<std::size_t>(sy) * vga::kWidth + sx]];
      }
      if (w.at(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << w.width << "x" << w.height << " pixel " << x << "," << y << ": "
                      << std::hex << w.at(x, y) << " want " << want;
    }
  }
  EXPECT_EQ(wrong, 0) << w.width << "x" << w.height;
  for (int y = 0; y < w.height; ++y)
    ASSERT_EQ(w.words[static_cast<std::size_t>(y) * (w.width + 1) + w.width], 0xDEADBEEF)
        << "wrote past row " << y;
}

// A busy screen: every code in every colour, blinking cells among them.
Screen busy(unsigned seed) {
  Screen s;
  std::mt19937 rng(seed);
  for (auto& b : s.cells.bytes) b = static_cast<std::uint8_t>(rng());
  return s;
}

TEST(WindowFit, LargestWholeScaleCentredOnBlack) {
  struct Case {
    int w, h;
    bool four_by_three;
    Fit want;
  };
  const Case cases[] = {
      {720, 400, false, {1, {0, 0, 720, 400}}},
      {1439, 799, false, {1, {359, 199, 720, 400}}},
      {1440, 800, false, {2, {0, 0, 1440, 800}}},
      {1920, 1080, false, {2, {240, 140, 1440, 800}}},  // 3 x 400 is taller than 1080
      {3840, 2160, false, {5, {120, 80, 3600, 2000}}},
      {2200, 801, false, {2, {380, 0, 1440, 800}}},  // the height decides
      {600, 300, false, {1, {-60, -50, 720, 400}}},  // too small: cut, still centred
      {719, 400, false, {1, {-1, 0, 720, 400}}},
      {720, 540, true, {1, {0, 0, 720, 540}}},
      {1920, 1080, true, {2, {240, 0, 1440, 1080}}},
      {1600, 1200, true, {2, {80, 60, 1440, 1080}}},
      {800, 600, true, {1, {40, 30, 720, 540}}},
      {720, 400, true, {1, {0, -70, 720, 540}}},
  };
  for (const Case& c : cases) {
    const Fit got = fit_picture(c.w, c.h, c.four_by_three);
    EXPECT_EQ(got.scale, c.want.scale) << c.w << "x" << c.h << " " << c.four_by_three;
    EXPECT_EQ(got.picture, c.want.picture) << c.w << "x" << c.h << " " << c.four_by_three;
  }
}

TEST(WindowFit, RowsOfTheSourceRowAreTheNearestOnes) {
  // Whole scales: n rows each, exactly.
  for (int n = 1; n <= 5; ++n)
    for (int r = 0; r <= 400; ++r) ASSERT_EQ(first_row(r, 400 * n), r * n);
  // 4:3, 540 rows for 400: every picture row shows the source row under its middle, and each
  // source row is 1 or 2 rows tall (n or 2n at scale n).
  for (int h : {540, 1080}) {
    for (int r = 0; r < 400; ++r) {
      const int a = first_row(r, h), b = first_row(r + 1, h);
      ASSERT_GE(b - a, h / 540) << r;
      ASSERT_LE(b - a, 2 * h / 540) << r;
      for (int y = a; y < b; ++y) ASSERT_EQ(((2 * y + 1) * 400 - 1) / (2 * h), r) << "row " << y;
    }
    EXPECT_EQ(first_row(400, h), h);
  }
}

TEST(WindowPainter, FirstPaintIsTheWholeScaledPicture) {
  const Screen s = busy(7);
  for (const auto& [w, h, tall] :
       {std::tuple{720, 400, false}, std::tuple{1500, 900, false}, std::tuple{2160, 1200, false},
        std::tuple{600, 300, false}, std::tuple{800, 600, true}, std::tuple{1500, 1100, true}}) {
    Window win(w, h);
    Painter painter(tall);
    painter.set_view(s.view());
    std::vector<Rect> drawn;
    painter.paint(vga::Phase{}, win.target(), drawn);
    EXPECT_EQ(drawn, (std::vector<Rect>{{0, 0, w, h}}));
    expect_scaled(win, s, vga::Phase{}, tall);
  }
}

TEST(WindowPainter, PresentsDrawOnlyTheCellsThatChanged) {
  for (const bool tall : {false, true}) {
    Window win(1500, tall ? 1100 : 900);
    Painter painter(tall);
    Screen s = busy(11);
    for (auto& b : s.cells.bytes) b &= 0x7F;  // nothing blinks
    painter.set_view(s.view());
    std::vector<Rect> drawn;
    painter.paint(vga::Phase{}, win.target(), drawn);

    // Nothing new: nothing drawn.
    drawn.clear();
    painter.paint(vga::Phase{}, win.target(), drawn);
    EXPECT_TRUE(drawn.empty());
    // A play tick: a new head, the old head turned body, the tail gone; two of them side by side.
    s.cells.set(40, 21, 0x3A, 0x1F);
    s.cells.set(39, 21, 0xDB, 0x1F);
    s.cells.set(10, 5, 0x20, 0x1F);
    s.cells.set(79, 24, 0xC4, 0x1E);  // the last cell, at the picture's corner
    painter.set_view(s.view());
    drawn.clear();
    painter.paint(vga::Phase{}, win.target(), drawn);
    const Fit fit = painter.fit();
    const auto cell_rect = [&](int column, int row, int cells) {
      const Rect& p = fit.picture;
      const int y0 = first_row(16 * row, p.h), y1 = first_row(16 * row + 16, p.h);
      return Rect{p.x + 9 * column * fit.scale, p.y + y0, 9 * cells * fit.scale, y1 - y0};
    };
    EXPECT_EQ(drawn,
              (std::vector<Rect>{cell_rect(10, 5, 1), cell_rect(39, 21, 2), cell_rect(79, 24, 1)}));
    expect_scaled(win, s, vga::Phase{}, tall);
  }
}

TEST(WindowFit, TheStripsRowsAreTheScreensRowsMore) {
  EXPECT_EQ(fit_picture(720, 416, false, 1).picture, (Rect{0, 0, 720, 416}));
  EXPECT_EQ(fit_picture(1920, 1080, false, 1).picture, (Rect{240, 124, 1440, 832}));
  EXPECT_EQ(fit_picture(1920, 1200, true, 2).picture, (Rect{240, 17, 1440, 1166}));
  EXPECT_EQ(fit_picture(720, 400, false, 1).picture, (Rect{0, -8, 720, 416}));  // cut, centred
}

TEST(WindowPainter, TheStripIsDrawnUnderTheScreenAndAgainOnlyWhenItChanges) {
  using platform::live::strip_row;
  for (const bool tall : {false, true}) {
    Window win(1500, tall ? 1200 : 900);
    Painter painter(tall, 2);
    Screen s = busy(5);
    for (auto& b : s.cells.bytes) b &= 0x7F;
    painter.set_view(s.view());
    std::vector<platform::live::StripRow> strip = {strip_row("The next screen", 0x08),
                                                   strip_row("\xDB line \xC4\xC4", 0x1E)};
    painter.set_strip(strip);
    std::vector<Rect> drawn;
    painter.paint(vga::Phase{}, win.target(), drawn);
    expect_scaled(win, s, vga::Phase{}, tall, strip);

    drawn.clear();
    painter.set_strip(strip);
    painter.paint(vga::Phase{}, win.target(), drawn);
    EXPECT_TRUE(drawn.empty());

    // One row fewer: the second is blank, and only the strip is drawn.
    strip = {strip_row("Calm it?", 0x0F)};
    painter.set_strip(strip);
    drawn.clear();
    painter.paint(vga::Phase{}, win.target(), drawn);
    const Rect& p = painter.fit().picture;
    const int first = p.y + first_row(400, p.h, 432);
    ASSERT_FALSE(drawn.empty());
    for (const Rect& r : drawn) EXPECT_GE(r.y, first);
    strip.push_back(platform::live::blank_strip_row());
    expect_scaled(win, s, vga::Phase{}, tall, strip);
  }
}

TEST(WindowPainter, BlinkAndCursorRedrawOnlyTheirCellsWhenThePhaseTurns) {
  Window win(720, 400);
  Painter painter;
  Screen s;
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 25; ++y) s.cells.set(x, y, 'A' + x % 26, 0x17);
  painter.set_view(s.view());
  EXPECT_FALSE(painter.animated());
  std::vector<Rect> drawn;
  painter.paint(vga::Phase{true, true}, win.target(), drawn);
  drawn.clear();
  painter.paint(vga::Phase{false, false}, win.target(), drawn);
  EXPECT_TRUE(drawn.empty()) << "nothing blinks, no cursor: a phase changes nothing";

  s.cells.set(3, 2, 'B', 0x9E);  // blinking yellow on blue
  s.cursor = vga::Cursor{true, 60, 10};
  painter.set_view(s.view());
  EXPECT_TRUE(painter.animated());
  drawn.clear();
  painter.paint(vga::Phase{false, false}, win.target(), drawn);
  EXPECT_EQ(drawn, (std::vector<Rect>{{27, 32, 9, 16}, {531, 144, 9, 16}}));
  expect_scaled(win, s, vga::Phase{false, false}, false);
  drawn.clear();
  painter.paint(vga::Phase{true, true}, win.target(), drawn);
  EXPECT_EQ(drawn, (std::vector<Rect>{{27, 32, 9, 16}, {531, 144, 9, 16}}));
  expect_scaled(win, s, vga::Phase{true, true}, false);

  // The cursor moves: its old cell and its new one.
  s.cursor.column = 1;
  s.cursor.row = 25;
  painter.set_view(s.view());
  drawn.clear();
  painter.paint(vga::Phase{true, true}, win.target(), drawn);
  EXPECT_EQ(drawn, (std::vector<Rect>{{531, 144, 9, 16}, {0, 384, 9, 16}}));
  expect_scaled(win, s, vga::Phase{true, true}, false);
}

TEST(WindowPainter, ANewSizeOrALostSurfacePaintsEverythingAgain) {
  const Screen s = busy(3);
  Painter painter;
  painter.set_view(s.view());
  std::vector<Rect> drawn;
  Window small(720, 400);
  painter.paint(vga::Phase{}, small.target(), drawn);
  Window big(1600, 1000);
  drawn.clear();
  painter.paint(vga::Phase{}, big.target(), drawn);
  EXPECT_EQ(drawn, (std::vector<Rect>{{0, 0, 1600, 1000}}));
  expect_scaled(big, s, vga::Phase{}, false);

  Window fresh(1600, 1000);  // same size, new pixels
  painter.invalidate();
  drawn.clear();
  painter.paint(vga::Phase{}, fresh.target(), drawn);
  EXPECT_EQ(drawn, (std::vector<Rect>{{0, 0, 1600, 1000}}));
  expect_scaled(fresh, s, vga::Phase{}, false);
}

}  // namespace

// The VGA picture in a window of any size: where it goes (the largest whole scale that fits,
// centred on black) and the pixels, drawn into the window's 32-bit pixels with nearest-neighbour
// scaling, only where the screen looks different from what was drawn last. Pure: no window here,
// so the scaling and the redraw rules are tested on plain memory.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/live/strip.h"
#include "screen/buffer.h"
#include "screen/vga.h"

namespace platform::window {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// How the 720 x 400 picture shows. With square dots it is scaled by the largest whole factor that
// fits the window; with four_by_three the old monitor's 4:3 is kept (the dots taller than wide):
// 720n x 540n, the largest n that fits, each window row showing the source row under its middle
// (so each source row covers 1.35n rows, some one row more than others). A window smaller than
// the picture at n = 1 shows it at n = 1 cut at its edges, still centred. The strip's rows under
// the screen (platform/live/strip.h) are part of the picture: 16 source rows each, scaled alike.
struct Fit {
  int scale = 1;
  Rect picture;  // in window pixels; may reach past a window smaller than it
};
Fit fit_picture(int window_width, int window_height, bool four_by_three, int strip_rows = 0);
// The source picture's height: the screen's 400 rows and 16 for each row of the strip.
constexpr int source_height(int strip_rows) {
  return screen::vga::kHeight + strip_rows * screen::vga::kCellHeight;
}
// The first of the picture's rows (0 = its top) that shows source row `row` (0..source) of a
// picture `height` rows tall: row `source` gives the height. Source row r covers picture rows
// first_row(r) .. first_row(r + 1) - 1. Picture row y shows the source row under its middle,
// ((2y + 1) * source - 1) / (2 * height): where the middle falls on the line between two source
// rows, the upper one (as ImageMagick's -sample has it).
int first_row(int row, int height, int source = screen::vga::kHeight);

// Where the painter draws: 32-bit pixels, `pitch` bytes from one row to the next, and the 16
// colours as those pixels encode them.
struct Target {
  std::uint32_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
  std::array<std::uint32_t, 16> colours{};
};

class Painter {
 public:
  // strip_rows: the rows under the screen kept for the strip.
  explicit Painter(bool four_by_three = false, int strip_rows = 0)
      : four_by_three_(four_by_three),
        strip_rows_(strip_rows),
        strip_(static_cast<std::size_t>(strip_rows), live::blank_strip_row()),
        indices_(std::size_t{screen::vga::kWidth} * source_height(strip_rows)) {}

  // The screen to show from now on (a copy is kept).
  void set_view(const ScreenView& view);
  // The strip's rows to show from now on (as many as were kept; fewer: the rest blank).
  void set_strip(const std::vector<live::StripRow>& rows);
  // Draws into target every cell whose look differs from what was drawn there, for the blink
  // and cursor phase given, and appends the window rectangles it drew. The first paint, and the
  // first after invalidate() or with a target of another size, draws everything, the black
  // around the picture too, and gives one rectangle: the whole target.
  void paint(screen::vga::Phase phase, const Target& target, std::vector<Rect>& drawn);
  // The target's pixels are lost (a new window surface): the next paint draws everything.
  void invalidate() { valid_ = false; }
  // Whether some cell of the view looks different in another phase (blinking text, the visible
  // cursor): only then does the picture change with time.
  bool animated() const { return animated_; }

  const Fit& fit() const { return fit_; }

 private:
  void draw_run(int row, int first_column, int end_column, const Target& target,
                std::vector<Rect>& drawn);
  void render_strip();

  bool four_by_three_;
  int strip_rows_;
  std::vector<live::StripRow> strip_;
  bool strip_changed_ = false;  // strip_ differs from what was drawn
  screen::Buffer cells_{};
  screen::vga::Cursor cursor_{};
  bool animated_ = false;

  bool valid_ = false;  // what follows is what the target shows
  int target_width_ = 0, target_height_ = 0;
  Fit fit_;
  screen::vga::Frame drawn_{};
  std::vector<std::uint8_t> indices_;  // the screen, then the strip's rows
};

}  // namespace platform::window

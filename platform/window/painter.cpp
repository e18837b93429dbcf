#include "platform/window/painter.h"

#include <algorithm>
#include <cstring>

namespace platform::window {
namespace vga = screen::vga;
namespace {

// Halves rounded down, also for the negative margins of a window smaller than the picture.
int floor_half(int v) {
  // Plain division rounds towards zero: -3 / 2 is -1, where this gives -((1 + 3) / 2) = -2.
  return v >= 0 ? v / 2 : -((1 - v) / 2);
}

}  // namespace

Fit fit_picture(int window_width, int window_height, bool four_by_three, int strip_rows) {
  // 540 or 400 for the screen alone; the strip's rows keep the screen's proportions.
  const int source = source_height(strip_rows);
  const int unit_height = four_by_three ? (source * 27 + 10) / 20 : source;
  const int scale = std::max(1, std::min(window_width / vga::kWidth, window_height / unit_height));
  Fit fit;
  fit.scale = scale;
  fit.picture.w = vga::kWidth * scale;
  fit.picture.h = unit_height * scale;
  fit.picture.x = floor_half(window_width - fit.picture.w);
  fit.picture.y = floor_half(window_height - fit.picture.h);
  return fit;
}

int first_row(int row, int height, int source) {
  // The first y with (2y + 1) * source - 1 >= 2 * row * height (see the header).
  const int reach = 2 * row * height - (source - 1);
  return reach <= 0 ? 0 : (reach + 2 * source - 1) / (2 * source);
}

void Painter::set_view(const ScreenView& view) {
  cells_ = view.cells;
  cursor_ = vga::Cursor{view.cursor_visible, view.cursor_column, view.cursor_row};
  animated_ = vga::animated(cells_, cursor_);
}

void Painter::set_strip(const std::vector<live::StripRow>& rows) {
  for (std::size_t i = 0; i < strip_.size(); ++i) {
    const live::StripRow row = i < rows.size() ? rows[i] : live::blank_strip_row();
    if (row != strip_[i]) {
      strip_[i] = row;
      strip_changed_ = true;
    }
  }
}

void Painter::render_strip() {
  for (std::size_t i = 0; i < strip_.size(); ++i)
    vga::render_rows(strip_[i],
                     std::span(indices_).subspan(vga::kPixels + i * vga::kWidth * vga::kCellHeight,
                                                 std::size_t{vga::kWidth} * vga::kCellHeight));
  strip_changed_ = false;
}

void Painter::draw_run(int row, int first_column, int end_column, const Target& target,
                       std::vector<Rect>& drawn) {
  const Rect& pic = fit_.picture;
  const int n = fit_.scale;
  const int sx0 = first_column * vga::kCellWidth, sx1 = end_column * vga::kCellWidth;
  const int sy0 = row * vga::kCellHeight, sy1 = sy0 + vga::kCellHeight;
  // The window pixels the run covers, cut to the target.
  const int x0 = std::max(0, pic.x + sx0 * n), x1 = std::min(target.width, pic.x + sx1 * n);
  const int source_rows = source_height(strip_rows_);
  const int y0 = std::max(0, pic.y + first_row(sy0, pic.h, source_rows));
  const int y1 = std::min(target.height, pic.y + first_row(sy1, pic.h, source_rows));
  if (x0 >= x1 || y0 >= y1) return;
  auto* base = reinterpret_cast<std::uint8_t*>(target.pixels);
  const auto row_of = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * target.pitch);
  };
  int last_source = -1;
  std::uint32_t* last = nullptr;
  for (int y = y0; y < y1; ++y) {
    const int source = ((2 * (y - pic.y) + 1) * source_rows - 1) / (2 * pic.h);
    std::uint32_t* out = row_of(y);
    if (source == last_source) {
      // Nearest neighbour: this row repeats the one above.
      std::memcpy(out + x0, last + x0, static_cast<std::size_t>(x1 - x0) * sizeof *out);
      continue;
    }
    const std::uint8_t* in = indices_.data() + static_cast<std::size_t>(source) * vga::kWidth;
    for (int sx = sx0; sx < sx1; ++sx) {
      const int a = std::max(x0, pic.x + sx * n), b = std::min(x1, pic.x + (sx + 1) * n);
      const std::uint32_t colour = target.colours[in[sx] & 0x0F];
      for (int x = a; x < b; ++x) out[x] = colour;
    }
    last_source = source;
    last = out;
  }
  drawn.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
}

void Painter::paint(vga::Phase phase, const Target& target, std::vector<Rect>& drawn) {
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return;
  if (!valid_ || target.width != target_width_ || target.height != target_height_) {
    target_width_ = target.width;
    target_height_ = target.height;
    fit_ = fit_picture(target.width, target.height, four_by_three_, strip_rows_);
    auto* base = reinterpret_cast<std::uint8_t*>(target.pixels);
    for (int y = 0; y < target.height; ++y) {
      auto* out =
          reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * target.pitch);
      std::fill(out, out + target.width, target.colours[0]);
    }
    vga::render(cells_, cursor_, phase, indices_);
    render_strip();
    std::vector<Rect> rows;
    for (int row = 0; row < screen::kRows + strip_rows_; ++row)
      draw_run(row, 0, screen::kColumns, target, rows);
    drawn.push_back(Rect{0, 0, target.width, target.height});
  } else {
    const vga::CellMask dirty = vga::redraw(drawn_, vga::Frame{cells_, cursor_, phase}, indices_);
    for (int row = 0; row < screen::kRows; ++row) {
      int run = -1;  // first column of the run of changed cells being gathered
      for (int column = 0; column <= screen::kColumns; ++column) {
        const bool changed = column < screen::kColumns &&
                             dirty.test(static_cast<std::size_t>(row * screen::kColumns + column));
        if (changed && run < 0) run = column;
        if (!changed && run >= 0) {
          draw_run(row, run, column, target, drawn);
          run = -1;
        }
      }
    }
    if (strip_changed_) {
      render_strip();
      for (int row = screen::kRows; row < screen::kRows + strip_rows_; ++row)
        draw_run(row, 0, screen::kColumns, target, drawn);
    }
  }
  valid_ = true;
  drawn_ = vga::Frame{cells_, cursor_, phase};
}

}  // namespace platform::window

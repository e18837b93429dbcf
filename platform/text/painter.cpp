#include "platform/text/painter.h"

#include <algorithm>
#include <utility>

#include "screen/cp866.h"

namespace platform::text {

namespace {

void keep_shorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

}  // namespace

Painter::Painter(TerminalStrings strings) : strings_(std::move(strings)) {}

bool Painter::alike(const Cell& a, const Cell& b) {
  if (!a.known || !b.known || a.glyph != b.glyph) return false;
  if (a.style.background != b.style.background) return false;
  // A blank shows only its background.
  return a.glyph == U' ' ||
         (a.style.foreground == b.style.foreground && a.style.bold == b.style.bold);
}

void Painter::resize(int lines, int columns) {
  lines_ = lines > 0 ? lines : 0;
  columns_ = columns > 0 ? columns : 0;
  const auto cells = static_cast<std::size_t>(lines_) * static_cast<std::size_t>(columns_);
  want_.assign(cells, Cell{});
  shown_.assign(cells, Cell{});
  dirty_.assign(static_cast<std::size_t>(lines_), Dirty{});
  repaint();
}

void Painter::repaint() {
  clear_ = true;
  cursor_row_ = cursor_column_ = -1;
  style_known_ = false;
}

void Painter::mark(int row, int column) {
  Dirty& d = dirty_[static_cast<std::size_t>(row)];
  if (d.first > d.last) {
    d.first = d.last = column;
  } else {
    d.first = std::min(d.first, column);
    d.last = std::max(d.last, column);
  }
}

void Painter::put(int row, int column, char32_t glyph, PaintStyle style) {
  if (row < 0 || row >= lines_ || column < 0 || column >= columns_) return;
  // Marked whatever it holds: the caller hands on only the cells that changed, and the flush
  // alone compares what is wanted with what is shown.
  want(row, column) = Cell{glyph, style, true};
  mark(row, column);
}

void Painter::place_cursor(int row, int column) {
  place_row_ = row;
  place_column_ = column;
}

void Painter::leave_cursor() {
  place_row_ = place_column_ = -1;
}

void Painter::show_cursor(bool visible) {
  cursor_wanted_ = visible;
}

void Painter::set_style(std::string& out, const PaintStyle& style) {
  if (style_known_ && style_ == style) return;
  // Only the reset turns bold off, and it takes the colours with it.
  const bool reset = !style_known_ || (style_.bold && !style.bold);
  if (reset) out += strings_.normal;
  if (style.bold && (reset || !style_.bold)) out += strings_.bold;
  if (reset || style_.foreground != style.foreground) out += strings_.foreground(style.foreground);
  if (reset || style_.background != style.background) out += strings_.background(style.background);
  style_ = style;
  style_known_ = true;
}

void Painter::set_background(std::string& out, short background) {
  if (!style_known_) {
    set_style(out, PaintStyle{7, background, false});
  } else if (style_.background != background) {
    out += strings_.background(background);
    style_.background = background;
  }
}

void Painter::clear_terminal(std::string& out) {
  // Cleared in the colours of the top left cell: around a centred screen, the black that
  // surrounds it.
  if (!want_.empty()) set_style(out, want_.front().style);
  out += strings_.clear;
  cursor_row_ = cursor_column_ = 0;
  const bool blank = strings_.erase_paints_background && style_known_;
  for (Cell& cell : shown_) cell = blank ? Cell{U' ', style_, true} : Cell{U' ', {}, false};
  for (int row = 0; row < lines_; ++row) {
    dirty_[static_cast<std::size_t>(row)] = Dirty{0, columns_ - 1};
  }
  clear_ = false;
}

void Painter::move_to(std::string& out, int row, int column) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  std::string best = strings_.move(row, column);
  if (cursor_row_ == row && cursor_column_ >= 0) {
    if (strings_.to_column) keep_shorter(best, strings_.to_column(column));
    if (column == cursor_column_ - 1 && !strings_.left.empty()) keep_shorter(best, strings_.left);
    if (column > cursor_column_ && column - cursor_column_ < static_cast<int>(best.size())) {
      // Writing over the cells in between as they stand, when they need no other attributes.
      std::string over;
      bool fits = style_known_;
      for (int c = cursor_column_; fits && c < column; ++c) {
        const Cell& s = shown(row, c);
        fits = s.known &&
               (s.glyph == U' ' ? s.style.background == style_.background : s.style == style_);
        screen::append_utf8(over, s.glyph);
      }
      if (fits) keep_shorter(best, std::move(over));
    }
  }
  if (cursor_column_ == column && cursor_row_ >= 0 && strings_.to_row)
    keep_shorter(best, strings_.to_row(row));
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
}

void Painter::write_cell(std::string& out, int row, int column) {
  const Cell& cell = want(row, column);
  if (strings_.last_cell_scrolls && row == lines_ - 1 && column == columns_ - 1) {
    shown(row, column) = cell;  // left as it is rather than scroll the terminal
    return;
  }
  move_to(out, row, column);
  if (cell.glyph == U' ' && style_known_) {
    set_background(out, cell.style.background);
  } else {
    set_style(out, cell.style);
  }
  screen::append_utf8(out, cell.glyph);
  shown(row, column) = Cell{cell.glyph, cell.glyph == U' ' ? style_ : cell.style, true};
  if (++cursor_column_ >= columns_) {
    // Past the last column terminals disagree on where the cursor is.
    cursor_row_ = cursor_column_ = -1;
  }
}

int Painter::erase_run(std::string& out, int row, int column, int last) {
  if (!strings_.blank_cells || !strings_.erase_paints_background) return 0;
  const Cell& first = want(row, column);
  if (first.glyph != U' ') return 0;
  int n = 0;
  while (column + n <= last && want(row, column + n).glyph == U' ' &&
         want(row, column + n).style.background == first.style.background)
    ++n;
  // The erase leaves the cursor where it was: the next cell needs a move of its own.
  const std::string erase = strings_.blank_cells(n);
  if (static_cast<int>(erase.size() + strings_.move(row, column + n).size()) >= n) return 0;
  if (strings_.last_cell_scrolls && row == lines_ - 1 && column + n == columns_) return 0;
  move_to(out, row, column);
  set_background(out, first.style.background);
  out += erase;
  for (int c = column; c < column + n; ++c) shown(row, c) = Cell{U' ', style_, true};
  return n;
}

void Painter::draw_row(std::string& out, int row) {
  Dirty& d = dirty_[static_cast<std::size_t>(row)];
  for (int column = d.first; column <= d.last;) {
    if (alike(want(row, column), shown(row, column))) {
      ++column;
    } else if (const int erased = erase_run(out, row, column, d.last); erased > 0) {
      column += erased;
    } else {
      write_cell(out, row, column);
      ++column;
    }
  }
  d = Dirty{};
}

std::string Painter::flush() {
  std::string out;
  if (!cursor_wanted_ && cursor_shown_ != 0) {
    out += strings_.hide_cursor;  // before drawing, so it does not flicker along
    cursor_shown_ = 0;
  }
  if (clear_) clear_terminal(out);
  for (int row = 0; row < lines_; ++row) {
    const Dirty& d = dirty_[static_cast<std::size_t>(row)];
    if (d.first <= d.last) draw_row(out, row);
  }
  if (cursor_wanted_) {
    if (place_row_ >= 0 && place_row_ < lines_ && place_column_ >= 0 && place_column_ < columns_)
      move_to(out, place_row_, place_column_);
    if (cursor_shown_ != 1) {
      out += strings_.show_cursor;
      cursor_shown_ = 1;
    }
  }
  return out;
}

std::string Painter::finish() {
  style_known_ = false;
  return strings_.normal + strings_.default_colours;
}

}  // namespace platform::text

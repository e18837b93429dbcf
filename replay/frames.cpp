/*
 * Hands each present of a replay to a list of sinks, and keeps an index image of the latest screen
 * that is redrawn cell by cell. Canvas::update compares the new screen with the stored one and
 * widens a box around the cells it redraws; take_changes returns that box in pixels and empties
 * it, so several updates between two takes add up.
 */
#include "replay/frames.h"

#include <algorithm>

namespace replay {

void play(Result& result, std::span<FrameSink* const> sinks, const game::TickHook& hook) {
  auto& host = *result.host;
  auto previous = std::move(host.on_present);
  host.on_present = [&](const platform::ScreenView& view) {
    if (previous) previous(view);
    // The frame refers to the view's cells, so a sink that needs them after its call has to copy
    // them.
    const Frame frame{
        view.cells, {view.cursor_visible, view.cursor_column, view.cursor_row}, host.clock_ms()};
    for (FrameSink* sink : sinks) sink->frame(frame);
  };
  play(result, hook);
  // The lambda refers to locals of this call and would dangle if left on the host.
  host.on_present = std::move(previous);
}

Canvas::Canvas() : pixels_(screen::vga::kPixels) {}

namespace {

// Two hidden cursors are equal wherever they stand.
bool same_cursor(const screen::vga::Cursor& a, const screen::vga::Cursor& b) {
  return a.visible == b.visible && (!a.visible || (a.column == b.column && a.row == b.row));
}

// The cell the cursor underlines, or -1 when none is drawn.
int cursor_cell(const screen::vga::Cursor& cursor) {
  // Cursor positions count from 1 and cells from 0: column 1, row 2 is cell 80. A visible cursor
  // outside the screen also gives -1.
  if (!cursor.visible || !screen::Buffer::on_screen(cursor.column - 1, cursor.row - 1)) return -1;
  return (cursor.row - 1) * screen::kColumns + cursor.column - 1;
}

}  // namespace

bool Canvas::same(const screen::Buffer& cells, const screen::vga::Cursor& cursor) const {
  return drawn_ && same_cursor(cursor, cursor_) && cells.bytes == cells_.bytes;
}

void Canvas::redraw(int index) {
  screen::vga::render_cell(cells_, index, cursor_, screen::vga::Phase{}, pixels_);
  const int column = index % screen::kColumns, row = index / screen::kColumns;
  first_column_ = std::min(first_column_, column);
  last_column_ = std::max(last_column_, column);
  first_row_ = std::min(first_row_, row);
  last_row_ = std::max(last_row_, row);
}

void Canvas::update(const screen::Buffer& cells, const screen::vga::Cursor& cursor) {
  if (!drawn_) {
    cells_ = cells;
    cursor_ = cursor;
    screen::vga::render(cells_, cursor_, screen::vga::Phase{}, pixels_);
    first_column_ = first_row_ = 0;
    last_column_ = screen::kColumns - 1;
    last_row_ = screen::kRows - 1;
    drawn_ = true;
    return;
  }
  const screen::Buffer before = cells_;
  const screen::vga::Cursor old_cursor = cursor_;
  // Stored before any redraw, which renders from these members.
  cells_ = cells;
  cursor_ = cursor;
  for (int i = 0; i < screen::kColumns * screen::kRows; ++i) {
    const auto at = static_cast<std::size_t>(i) * 2;
    if (cells.bytes[at] != before.bytes[at] || cells.bytes[at + 1] != before.bytes[at + 1])
      redraw(i);
  }
  // The cell the cursor left is drawn again even though its bytes may be unchanged, or the old
  // underline would stay.
  if (!same_cursor(cursor, old_cursor)) {
    if (const int cell = cursor_cell(old_cursor); cell >= 0) redraw(cell);
    if (const int cell = cursor_cell(cursor); cell >= 0) redraw(cell);
  }
}

// Changes at columns 10 and 12 of one row give a box three cells wide, the unchanged cell between
// them included.
Rect Canvas::take_changes() {
  if (last_column_ < first_column_) return {};
  const Rect r{first_column_ * screen::vga::kCellWidth, first_row_ * screen::vga::kCellHeight,
               (last_column_ - first_column_ + 1) * screen::vga::kCellWidth,
               (last_row_ - first_row_ + 1) * screen::vga::kCellHeight};
  // An inverted box means no changes, and the next redraw's min and max replace every side of it.
  first_column_ = screen::kColumns;
  first_row_ = screen::kRows;
  last_column_ = last_row_ = -1;
  return r;
}

}  // namespace replay

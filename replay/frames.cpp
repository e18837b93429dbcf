#include "replay/frames.h"

namespace replay {

namespace vga = screen::vga;

Canvas::Canvas() : pixels_(vga::kPixels) {}

bool Canvas::same(const screen::Buffer& cells, const vga::Cursor& cursor) const {
  return drawn_ && vga::cursor_cell(cursor) == vga::cursor_cell(shown_.cursor) &&
         cells.bytes == shown_.cells.bytes;
}

Rect Canvas::update(const screen::Buffer& cells, const vga::Cursor& cursor) {
  const vga::Frame next{cells, cursor, vga::Phase{}};
  if (!drawn_) {
    vga::render(next.cells, next.cursor, next.phase, pixels_);
    shown_ = next;
    drawn_ = true;
    return image().whole();
  }
  const vga::CellBox box = vga::bounds(vga::redraw(shown_, next, pixels_));
  shown_ = next;
  return {box.column * vga::kCellWidth, box.row * vga::kCellHeight, box.columns * vga::kCellWidth,
          box.rows * vga::kCellHeight};
}

bool play(Result& result, std::span<FrameSink* const> sinks, const game::TickHook& hook) {
  auto& host = *result.host;
  Canvas canvas;
  bool any = false;
  Rect changed;
  std::uint64_t from_ms = 0;
  const auto hand_on = [&](std::uint64_t until_ms, bool last) {
    const Shown shown{canvas, changed, from_ms, until_ms, last};
    for (FrameSink* sink : sinks) sink->screen(shown);
  };
  auto previous = std::move(host.on_present);
  host.on_present = [&](const platform::ScreenView& view) {
    if (previous) previous(view);
    const vga::Cursor cursor{view.cursor_visible, view.cursor_column, view.cursor_row};
    if (sinks.empty() || canvas.same(view.cells, cursor)) return;
    const std::uint64_t now = host.clock_ms();
    if (any) hand_on(now, false);
    any = true;
    changed = canvas.update(view.cells, cursor);
    from_ms = now;
  };
  play(result, hook);
  host.on_present = std::move(previous);
  if (any) hand_on(host.clock_ms(), true);
  return any;
}

}  // namespace replay

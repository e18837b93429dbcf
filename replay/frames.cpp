#include "replay/frames.h"

#include "platform/live/calm.h"
#include "replay/gloss.h"

namespace replay {

namespace vga = screen::vga;

platform::live::StripRow gloss_strip(std::string_view text) {
  namespace live = platform::live;
  live::Strip strip;
  strip.set(live::StripLine::kGloss, text);
  return strip.layout(1).front();
}

Canvas::Canvas(bool gloss)
    : gloss_on_(gloss), pixels_(static_cast<std::size_t>(vga::kWidth) * picture_height(gloss)) {}

bool Canvas::same(const screen::Buffer& cells, const vga::Cursor& cursor) const {
  return drawn_ && vga::cursor_cell(cursor) == vga::cursor_cell(shown_.cursor) &&
         cells.bytes == shown_.cells.bytes;
}

Rect Canvas::update(const screen::Buffer& cells, const vga::Cursor& cursor) {
  const vga::Frame next{cells, cursor, vga::Phase{}};
  // The strip follows the texts: drawn again only when the gloss says something else, and
  // then only its cells that differ are said to have changed.
  Rect strip;
  if (gloss_on_ && (!drawn_ || cells.bytes != shown_.cells.bytes)) {
    if (std::string now = replay::gloss(cells); !drawn_ || now != gloss_) {
      gloss_ = std::move(now);
      const platform::live::StripRow row = gloss_strip(gloss_);
      int first = screen::kColumns, last = -1;
      for (int column = 0; column < screen::kColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(column) * 2;
        if (row[at] == strip_row_[at] && row[at + 1] == strip_row_[at + 1]) continue;
        first = std::min(first, column);
        last = column;
      }
      strip_row_ = row;
      vga::render_rows(row, std::span(pixels_).subspan(vga::kPixels));
      if (last >= first)
        strip = {first * vga::kCellWidth, vga::kHeight, (last - first + 1) * vga::kCellWidth,
                 vga::kCellHeight};
    }
  }
  if (!drawn_) {
    vga::render(next.cells, next.cursor, next.phase, pixels_);
    shown_ = next;
    drawn_ = true;
    return image().whole();
  }
  const vga::CellBox box = vga::bounds(vga::redraw(shown_, next, pixels_));
  shown_ = next;
  return unite({box.column * vga::kCellWidth, box.row * vga::kCellHeight,
                box.columns * vga::kCellWidth, box.rows * vga::kCellHeight},
               strip);
}

bool play(Result& result, std::span<FrameSink* const> sinks, const game::TickHook& hook,
          PlayOptions options) {
  auto& host = *result.host;
  const bool calm = options.calm;
  Canvas canvas(options.gloss);
  bool any = false;
  Rect changed;
  std::uint64_t from_ms = 0;
  vga::Cursor cursor{};
  platform::live::CalmScreen calm_screen;
  const auto hand_on = [&](std::uint64_t until_ms, bool last) {
    const Shown shown{canvas, changed, from_ms, until_ms, last};
    for (FrameSink* sink : sinks) sink->screen(shown);
  };
  const auto show = [&](const screen::Buffer& cells, std::uint64_t now) {
    if (canvas.same(cells, cursor)) return;
    if (any) hand_on(now, false);
    any = true;
    changed = canvas.update(cells, cursor);
    from_ms = now;
  };
  // The calm screen's held colours that come due before `until`, each at its moment.
  const auto calm_until = [&](std::uint64_t until) {
    for (std::uint64_t due = calm_screen.next_ms(); calm && due < until;
         due = calm_screen.next_ms())
      show(calm_screen.at(due), due);
  };
  auto previous = std::move(host.on_present);
  host.on_present = [&](const platform::ScreenView& view) {
    if (previous) previous(view);
    if (sinks.empty()) return;
    const std::uint64_t now = host.clock_ms();
    calm_until(now);
    cursor = vga::Cursor{view.cursor_visible, view.cursor_column, view.cursor_row};
    show(calm ? calm_screen.feed(view.cells, now) : view.cells, now);
  };
  play(result, hook);
  host.on_present = std::move(previous);
  calm_until(host.clock_ms() + 1);
  if (any) hand_on(std::max(host.clock_ms(), from_ms), true);
  return any;
}

}  // namespace replay

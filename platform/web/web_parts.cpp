#include "platform/web/web_parts.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/web/page_protocol.h"

extern "C" {
// library.js
void zmyrk_web_sleep(double deadline_ms, int flags);
int zmyrk_web_hidden();
void zmyrk_web_draw(const std::uint8_t* frame, int x, int y, int w, int h);
void zmyrk_web_blinking(int on);
void zmyrk_web_tone(double t_ns, int hz);
}

namespace platform::web {
namespace {

namespace vga = screen::vga;

static_assert(kScreenWidth == vga::kWidth && kScreenHeight == vga::kHeight);

double ms_of(std::uint64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

// The adapter's frame counter now, at 70 frames a second of the page's clock.
std::uint64_t frame_now() {
  return static_cast<std::uint64_t>(emscripten_get_now() * vga::kFrameHz / 1000.0);
}

}  // namespace

std::uint64_t PageClock::now_ns() {
  return static_cast<std::uint64_t>(emscripten_get_now() * 1e6);
}

void PageClock::sleep_until_ns(std::uint64_t deadline_ns) {
  while (now_ns() < deadline_ns) zmyrk_web_sleep(ms_of(deadline_ns), 0);
}

CanvasDisplay::CanvasDisplay() : indices_(vga::kPixels), rgba_(vga::kPixels * 4) {}

void CanvasDisplay::draw(const screen::Buffer& cells, const vga::Cursor& cursor, bool all) {
  const vga::Frame next{cells, cursor, vga::phase_at(frame_now())};
  vga::CellMask changed;
  if (all) {
    vga::render(next.cells, next.cursor, next.phase, indices_);
    changed.set();
  } else {
    changed = vga::redraw(shown_, next, indices_);
  }
  int left = screen::kColumns, right = -1, top = screen::kRows, bottom = -1;
  for (int i = 0; i < screen::kColumns * screen::kRows; ++i) {
    if (!changed.test(static_cast<std::size_t>(i))) continue;
    const int column = i % screen::kColumns;
    const int row = i / screen::kColumns;
    for (int y = 0; y < vga::kCellHeight; ++y) {
      const std::size_t first =
          std::size_t(row * vga::kCellHeight + y) * vga::kWidth + column * vga::kCellWidth;
      vga::to_rgba(std::span(indices_).subspan(first, vga::kCellWidth),
                   std::span(rgba_).subspan(first * 4, vga::kCellWidth * 4));
    }
    left = std::min(left, column);
    right = std::max(right, column);
    top = std::min(top, row);
    bottom = std::max(bottom, row);
  }
  shown_ = next;
  if (right >= 0) {
    zmyrk_web_draw(rgba_.data(), left * vga::kCellWidth, top * vga::kCellHeight,
                   (right - left + 1) * vga::kCellWidth, (bottom - top + 1) * vga::kCellHeight);
  }
  const bool blinking = vga::animated(next.cells, next.cursor);
  if (blinking != blinking_) {
    blinking_ = blinking;
    zmyrk_web_blinking(blinking ? 1 : 0);
  }
}

void CanvasDisplay::present(const ScreenView& view) {
  const vga::Cursor cursor{view.cursor_visible, view.cursor_column, view.cursor_row};
  draw(view.cells, cursor, !drawn_);
  drawn_ = true;
}

void CanvasDisplay::tick_phase() {
  if (drawn_) draw(shown_.cells, shown_.cursor, false);
}

bool CanvasDisplay::held() {
  return zmyrk_web_hidden() != 0;
}

void CanvasDisplay::wait_while_held() {
  zmyrk_web_sleep(-1, kWakeOnVisibility);
}

void PageKeys::press(Key key) {
  if (waiting_.size() < kMaxWaiting) waiting_.push_back(key);
}

void PageKeys::take(std::uint64_t, std::vector<Key>& out) {
  out.insert(out.end(), waiting_.begin(), waiting_.end());
  waiting_.clear();
}

void PageKeys::wait(std::uint64_t deadline_ns) {
  if (deadline_ns == live::kNoDeadline) {
    // A key wait: until a key comes. The tab being hidden ends it too, for the hold to begin.
    if (waiting_.empty()) zmyrk_web_sleep(-1, kWakeOnKey | kWakeOnVisibility);
    return;
  }
  // A delay: keys wait here until the game looks, so only a hold cuts it short.
  zmyrk_web_sleep(ms_of(deadline_ns), kWakeOnVisibility);
}

void WorkletSpeaker::change(std::uint64_t t_ns, std::uint16_t hz) {
  zmyrk_web_tone(static_cast<double>(t_ns), hz);
}

}  // namespace platform::web

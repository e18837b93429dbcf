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

// The adapter's frame counter now, at 70 frames a second of the page's clock.
std::uint64_t frame_now() {
  return static_cast<std::uint64_t>(emscripten_get_now() * vga::kFrameHz / 1000.0);
}

}  // namespace

PageClock::PageClock(double rate, std::optional<std::uint64_t> fast_until_ns)
    : rate_(rate), fast_until_(fast_until_ns), base_page_ms_(emscripten_get_now()) {}

std::uint64_t PageClock::now_ns() {
  if (fast_until_) return fast_now_;
  const double since = std::max(0.0, emscripten_get_now() - base_page_ms_);
  return base_ns_ + static_cast<std::uint64_t>(since * 1e6 * rate_);
}

void PageClock::set_rate(double rate) {
  if (!fast_until_) {
    // A sleep whose deadline has passed but whose wake has not come yet still shows the moment
    // before it: the new pace begins there, so a pause stands where the page stood.
    base_ns_ = std::min(now_ns(), sleeping_until_ - 1);
    base_page_ms_ = emscripten_get_now();
  }
  rate_ = rate;
}

double PageClock::page_ms_of(std::uint64_t ns) {
  if (fast_until_ || rate_ <= 0) return emscripten_get_now();
  return base_page_ms_ + (static_cast<double>(ns) - static_cast<double>(base_ns_)) / 1e6 / rate_;
}

void PageClock::sleep(std::uint64_t deadline_ns, int flags) {
  if (fast_until_) {
    if (deadline_ns <= *fast_until_) {
      fast_now_ = std::max(fast_now_, deadline_ns);
      return;
    }
    // There: from this moment on at the page's pace. The caller sees its deadline not yet
    // reached and waits again, in real time.
    base_ns_ = std::max(fast_now_, *fast_until_);
    base_page_ms_ = emscripten_get_now();
    fast_until_.reset();
    if (on_arrival) on_arrival();
    return;
  }
  const bool timed = deadline_ns != live::kNoDeadline && rate_ > 0;
  sleeping_until_ = deadline_ns;
  zmyrk_web_sleep(timed ? page_ms_of(deadline_ns) : -1, flags | kWakeOnPace);
  sleeping_until_ = live::kNoDeadline;
  if (ended_) throw RunEnded{EndReason::kHangup};
}

void PageClock::sleep_until_ns(std::uint64_t deadline_ns) {
  while (now_ns() < deadline_ns) sleep(deadline_ns, 0);
}

CanvasDisplay::CanvasDisplay(PageClock& clock)
    : clock_(clock), indices_(vga::kPixels), rgba_(vga::kPixels * 4) {}

void CanvasDisplay::draw(const screen::Buffer& cells, const vga::Cursor& cursor, bool all) {
  const vga::Frame next{cells, cursor, vga::phase_at(frame_now())};
  vga::CellMask changed;
  if (all) {
    vga::render(next.cells, next.cursor, next.phase, indices_);
    changed.set();
  } else {
    changed = vga::redraw(shown_, next, indices_);
  }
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
  }
  shown_ = next;
  if (const vga::CellBox box = vga::bounds(changed); !box.empty()) {
    zmyrk_web_draw(rgba_.data(), box.column * vga::kCellWidth, box.row * vga::kCellHeight,
                   box.columns * vga::kCellWidth, box.rows * vga::kCellHeight);
  }
  const bool blinking = vga::animated(next.cells, next.cursor);
  if (blinking != blinking_) {
    blinking_ = blinking;
    zmyrk_web_blinking(blinking ? 1 : 0);
  }
}

void CanvasDisplay::present(const ScreenView& view) {
  if (clock_.fast()) {
    behind_ = true;
    return;
  }
  behind_ = false;
  const vga::Cursor cursor{view.cursor_visible, view.cursor_column, view.cursor_row};
  draw(view.cells, cursor, !drawn_);
  drawn_ = true;
}

void CanvasDisplay::show(const ScreenView& view) {
  if (!behind_) return;
  const vga::Cursor cursor{view.cursor_visible, view.cursor_column, view.cursor_row};
  draw(view.cells, cursor, true);
  behind_ = false;
  drawn_ = true;
}

void CanvasDisplay::tick_phase() {
  if (drawn_) draw(shown_.cells, shown_.cursor, false);
}

bool CanvasDisplay::held() {
  return !clock_.fast() && zmyrk_web_hidden() != 0;
}

void CanvasDisplay::wait_while_held() {
  clock_.sleep(live::kNoDeadline, kWakeOnVisibility);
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
    if (waiting_.empty()) clock_.sleep(live::kNoDeadline, kWakeOnKey | kWakeOnVisibility);
    return;
  }
  // A delay: keys wait here until the game looks, so only a hold cuts it short.
  clock_.sleep(deadline_ns, kWakeOnVisibility);
}

void WorkletSpeaker::change(std::uint64_t t_ns, std::uint16_t hz) {
  hz_ = hz;
  if (!clock_.fast()) zmyrk_web_tone(clock_.page_ms_of(t_ns) * 1e6, hz);
}

void WorkletSpeaker::resume() {
  if (hz_ != 0) zmyrk_web_tone(emscripten_get_now() * 1e6, hz_);
}

void WorkletSpeaker::hush() {
  if (hz_ != 0) zmyrk_web_tone(emscripten_get_now() * 1e6, 0);
}

}  // namespace platform::web

#include "platform/live/calm.h"

#include <algorithm>

#include "screen/vga.h"

namespace platform::live {
namespace {

// Whether a cell of this character looks the same in both colours: the same attribute, or a
// character without dots (a blank) on the same background.
bool looks_alike(std::uint8_t ch, std::uint8_t a, std::uint8_t b) {
  if (a == b) return true;
  if (((a ^ b) & 0x70) != 0) return false;
  const auto rows = screen::vga::glyph(ch);
  return std::all_of(rows.begin(), rows.end(), [](std::uint8_t r) { return r == 0; });
}

}  // namespace

const screen::Buffer& CalmScreen::feed(const screen::Buffer& game, std::uint64_t t_ms) {
  game_ = game;
  if (!started_) {
    started_ = true;
    shown_ = game;
    coloured_ms_.fill(kUnchanged);
    next_ms_ = kCalmNever;
    return shown_;
  }
  return at(t_ms);
}

const screen::Buffer& CalmScreen::at(std::uint64_t t_ms) {
  next_ms_ = kCalmNever;
  for (std::size_t i = 0; i < kCells; ++i) {
    const std::uint8_t ch = game_.bytes[i * 2], attr = game_.bytes[i * 2 + 1];
    std::uint8_t& shown_ch = shown_.bytes[i * 2];
    std::uint8_t& shown_attr = shown_.bytes[i * 2 + 1];
    if (ch == shown_ch ? looks_alike(ch, attr, shown_attr) : attr == shown_attr) {
      shown_ch = ch;
      shown_attr = attr;
      continue;
    }
    const std::uint64_t since = coloured_ms_[i];
    const bool due = since == kUnchanged || t_ms >= since + kCalmHoldMs;
    if (ch != shown_ch || due) {
      shown_ch = ch;
      shown_attr = attr;
      coloured_ms_[i] = t_ms;
    } else {
      next_ms_ = std::min(next_ms_, since + kCalmHoldMs);
    }
  }
  return shown_;
}

void CalmFront::show(const screen::Buffer& cells) {
  display_.present(ScreenView{cells, cursor_column_, cursor_row_, cursor_visible_});
}

void CalmFront::calm(bool on) {
  if (on && !on_) calm_ = CalmScreen{};
  on_ = on;
}

void CalmFront::settle() {
  while (on_ && viewed_ && calm_.next_ms() != kCalmNever) {
    clock_.sleep_until_ns(calm_.next_ms() * 1'000'000u);
    show(calm_.at(now_ms()));
  }
}

void CalmFront::present(const ScreenView& view) {
  if (!on_) {
    display_.present(view);
    return;
  }
  cursor_column_ = view.cursor_column;
  cursor_row_ = view.cursor_row;
  cursor_visible_ = view.cursor_visible;
  viewed_ = true;
  show(calm_.feed(view.cells, now_ms()));
}

void CalmFront::catch_up() {
  if (!on_ || !viewed_ || calm_.next_ms() == kCalmNever || now_ms() < calm_.next_ms()) return;
  show(calm_.at(now_ms()));
}

void CalmFront::take(std::uint64_t clock_ms, std::vector<Key>& out) {
  keys_.take(clock_ms, out);
  catch_up();
}

void CalmFront::wait(std::uint64_t deadline_ns) {
  const std::uint64_t due = calm_.next_ms();
  if (on_ && viewed_ && due != kCalmNever) deadline_ns = std::min(deadline_ns, due * 1'000'000u);
  keys_.wait(deadline_ns);
  catch_up();
}

}  // namespace platform::live

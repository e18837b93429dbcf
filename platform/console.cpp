#include "platform/console.h"

#include <cstdio>

namespace platform {

void Console::textcolor(int c) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (c & 0x8F));
}

void Console::textbackground(int c) {
  // Only the low three bits of a background number count: 12 gives red, 11 cyan.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((c & 7) << 4));
}

void Console::clrscr() {
  for (int y = 0; y < screen::kRows; ++y)
    for (int x = 0; x < screen::kColumns; ++x) cells_.set(x, y, 0x20, attribute_);
  ++edition_;
  column_ = 1;
  row_ = 1;
}

void Console::gotoxy(int column, int row) {
  if (column < 1 || column > screen::kColumns || row < 1 || row > screen::kRows) return;
  column_ = column;
  row_ = row;
}

void Console::line_feed() {
  if (row_ < screen::kRows) {
    ++row_;
    return;
  }
  // Below the last row the screen scrolls up one row; the new row takes the current attribute.
  auto& b = cells_.bytes;
  constexpr std::size_t kRowBytes = screen::kColumns * 2;
  for (std::size_t i = 0; i + kRowBytes < b.size(); ++i) b[i] = b[i + kRowBytes];
  for (int x = 0; x < screen::kColumns; ++x) cells_.set(x, screen::kRows - 1, 0x20, attribute_);
  ++edition_;
}

void Console::put_byte(std::uint8_t ch) {
  if (ch == '\r') {
    column_ = 1;
  } else if (ch == '\n') {
    line_feed();  // one row down, same column
  } else {
    cells_.set(column_ - 1, row_ - 1, ch, attribute_);
    ++edition_;
    if (++column_ > screen::kColumns) {
      column_ = 1;
      line_feed();
    }
  }
}

void Console::cprintf(const char* format, int value) {
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      put_byte(static_cast<std::uint8_t>(*p));
      continue;
    }
    ++p;
    if (*p == '%') {
      put_byte('%');
      continue;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p != 'd') break;  // the game prints nothing but %d of a 16-bit int
    char digits[16];
    const int n =
        std::snprintf(digits, sizeof digits, "%*d", width, static_cast<std::int16_t>(value));
    for (int i = 0; i < n; ++i) put_byte(static_cast<std::uint8_t>(digits[i]));
  }
}

void Console::_setcursortype(int type) {
  cursor_visible_ = type != 0;
}

void Console::present() {
  host_.present(ScreenView{cells_, column_, row_, cursor_visible_, edition_});
}

int Console::kbhit() {
  present();
  host_.poll_keys(keys_);
  // The break check: Ctrl+C waiting anywhere in the queue ends the program here.
  if (keys_.holds_break()) throw RunEnded{EndReason::kBreak};
  return keys_.empty() ? 0 : 1;
}

int Console::getch() {
  present();
  host_.poll_keys(keys_);
  while (keys_.empty()) {
    if (!host_.wait_key(keys_)) throw RunEnded{EndReason::kBlocked};
  }
  return keys_.take_code();
}

void Console::sound(std::uint16_t hz) {
  host_.sound(hz);
}
void Console::nosound() {
  host_.nosound();
}

void Console::delay(std::uint16_t ms) {
  present();
  host_.delay_ms(ms);
}

int Console::rand() {
  rand_state_ = rand_state_ * 1103515245u + 12345u;
  return static_cast<int>((rand_state_ >> 16) & 0x7FFF);
}

void Console::srand(std::uint32_t seed) {
  rand_state_ = seed;
}

std::int32_t Console::time() {
  return host_.seconds();
}

}  // namespace platform

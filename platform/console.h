// The console, keyboard, speaker, clock and random services the game calls, under their old
// names, over one screen buffer. They behave the same on every host: the host only supplies
// keys, time, a display and a speaker.
#pragma once

#include <cstdint>

#include "platform/host.h"
#include "platform/key_queue.h"
#include "screen/buffer.h"

namespace platform {

// Default console attribute before the game sets one: light grey on black.
constexpr std::uint8_t kDefaultAttribute = 0x07;

class Console {
 public:
  explicit Console(Host& host) : host_(host) {}

  // Cell access: the two functions the game uses to write and read the world.
  void printchar(std::int8_t sim, std::int8_t x, std::int8_t y, std::uint8_t color,
                 std::uint8_t bkcolor) {
    screen::printchar(cells_, sim, x, y, color, bkcolor);
    ++edition_;
  }
  std::int8_t inchar(std::int8_t x, std::int8_t y) const { return screen::inchar(cells_, x, y); }
  // The one rule of every collision test and crab placement, on the cell at (x, y): a blank or a
  // zero byte is empty, whatever its colours. Off the screen reads as a blank, so as empty.
  bool is_empty(std::int8_t x, std::int8_t y) const { return screen::is_empty(inchar(x, y)); }

  void textcolor(int c);       // attribute = (attribute & 0x70) | (c & 0x8F)
  void textbackground(int c);  // attribute = (attribute & 0x8F) | ((c & 7) << 4)
  void clrscr();
  void gotoxy(int column, int row);  // 1-based; a position off the screen is ignored
  // Formatted output at the cursor. Understands %d, %2d, %4d (signed 16-bit) and %%;
  // "\r" and "\n" only move the cursor; other bytes are stored as character codes.
  void cprintf(const char* format, int value = 0);
  void _setcursortype(int type);  // 0 hides the cursor, anything else shows it

  int getch();  // waits for a key; 0 then the scan code for an extended key
  int kbhit();  // nonzero while a code waits; a waiting Ctrl+C ends the run here

  void sound(std::uint16_t hz);
  void nosound();
  void delay(std::uint16_t ms);

  int rand();  // 0..32767, the same sequence on every host
  void srand(std::uint32_t seed);
  std::int32_t time();

  const screen::Buffer& cells() const { return cells_; }
  std::uint8_t attribute() const { return attribute_; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  bool cursor_visible() const { return cursor_visible_; }
  std::uint32_t rand_state() const { return rand_state_; }

 private:
  void put_byte(std::uint8_t ch);
  void line_feed();
  void present();

  Host& host_;
  screen::Buffer cells_{};
  std::uint64_t edition_ = 1;  // moves on at every write to cells_ (ScreenView::edition)
  KeyQueue keys_;
  std::uint8_t attribute_ = kDefaultAttribute;
  int column_ = 1;  // console cursor, 1-based
  int row_ = 1;
  bool cursor_visible_ = true;
  std::uint32_t rand_state_ = 1;
};

}  // namespace platform

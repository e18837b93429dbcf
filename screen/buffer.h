// The text screen: 80 x 25 cells of a character byte (code page 866) and an attribute byte
// (foreground in bits 0..3, background in bits 4..6), stored row by row. The game keeps its
// whole world here: every collision, eat test and crab placement reads characters back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace screen {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::size_t kBytes = kColumns * kRows * 2;  // 4000

struct Buffer {
  std::array<std::uint8_t, kBytes> bytes{};

  static constexpr bool on_screen(int x, int y) {
    return x >= 0 && x < kColumns && y >= 0 && y < kRows;
  }
  std::uint8_t char_at(int x, int y) const { return bytes[(y * kColumns + x) * 2]; }
  std::uint8_t attr_at(int x, int y) const { return bytes[(y * kColumns + x) * 2 + 1]; }
  void set(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    bytes[(y * kColumns + x) * 2] = ch;
    bytes[(y * kColumns + x) * 2 + 1] = attr;
  }
};

// The one rule every collision test and crab placement shares: a blank or a zero byte is empty,
// whatever its colours; anything else blocks.
constexpr bool is_empty(std::int8_t ch) {
  return ch == 0x20 || ch == 0x00;
}

// Writes one cell. Codes 0x80..0xFF arrive negative and are stored as the same byte; the
// attribute is (bkcolor << 4) + color in 8 bits, neither masked. Off-screen cells are ignored.
// Never moves the console cursor, never scrolls, never acts on control codes.
void printchar(Buffer& buf, std::int8_t sim, std::int8_t x, std::int8_t y, std::uint8_t color,
               std::uint8_t bkcolor);

// Reads one cell's character byte; colours never take part in a decision. Off-screen reads 0x20.
std::int8_t inchar(const Buffer& buf, std::int8_t x, std::int8_t y);

}  // namespace screen

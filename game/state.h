// The driver's locals, gathered in one struct so the stages (level start, play, crash) can share
// them. The short names and the widths are the game's own: 8-bit values wrap and compare as
// 8-bit values, which the game relies on.
#pragma once

#include <array>
#include <cstdint>

namespace game {

constexpr std::uint8_t kWideBit = 0x80;  // column byte of a segment laid by a vertical move
constexpr int kSegments = 500;

struct State {
  std::int16_t life = 0;    // spare lives; the game is over when it drops to -1
  std::int16_t krab = 0;    // crabs still to eat on this level
  std::int16_t score = 0;   // points
  std::int16_t speed = 0;   // speed setting 1..9: the pause between moves
  std::int16_t udli = 0;    // growth still pending, in segments
  std::int16_t dlin = 0;    // index of the tail segment in mass
  std::int8_t lev = 1;      // level number; 10 is the victory
  std::int8_t koeff = 3;    // difficulty 1..9: growth and points per crab
  std::int8_t newnap = 0;   // direction of this tick: 1 up, 2 left, 3 down, 4 right
  std::int8_t prednap = 0;  // direction of the previous tick
  std::int8_t dx = 0;       // column step of the head, set together with newnap
  std::int8_t dy = 0;       // row step of the head
  std::int8_t gx = 0;       // head cell under work
  std::int8_t gy = 0;
  std::int8_t x = 0;  // scratch cell (crab placement, crash marks)
  std::int8_t y = 0;
  std::int8_t sim = 0;         // last key code taken in play; it persists from tick to tick
  std::uint8_t timeout = 254;  // crab timer period, never changed
  std::uint8_t wrema = 0;      // crab timer counter
  std::array<std::uint8_t, kSegments * 2> mass{};  // segments, head first: column byte, row byte
  std::int16_t i = 0;  // counter of the victory loop, which also pitches its notes

  // Segment n of the snake, with the wide bit split off the column.
  std::int8_t column(int n) const { return static_cast<std::int8_t>(mass[2 * n] & ~kWideBit); }
  std::int8_t row(int n) const { return static_cast<std::int8_t>(mass[2 * n + 1]); }
  bool wide(int n) const { return (mass[2 * n] & kWideBit) != 0; }
};

// Narrowing to a signed 8-bit value wraps modulo 256; written out where the game relies on it.
constexpr std::int8_t wrap_s8(int v) {
  return static_cast<std::int8_t>(v);
}

}  // namespace game

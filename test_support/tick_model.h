// One tick of play as the test side models it, written apart from the game's own code: where the
// head goes, which cells the eat test reads and erases, how the generator steps and where a new
// crab lands, and the playfield they all keep to. The invariant checker holds every tick the game
// plays to this model; the test bot plans its moves with it and the steering helpers choose by
// it, so all three agree on the rules and a change to one is a change to all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "screen/buffer.h"
#include "test_support/glyphs.h"

namespace test_support::model {

// The playfield inside the frame. The frame takes rows 0 and 23 and columns 0 and 79.
constexpr int kFirstColumn = 1;
constexpr int kLastColumn = 78;
constexpr int kFirstRow = 1;
constexpr int kLastRow = 22;
constexpr int kFieldColumns = kLastColumn - kFirstColumn + 1;
constexpr int kFieldRows = kLastRow - kFirstRow + 1;

constexpr bool in_field(int x, int y) {
  return x >= kFirstColumn && x <= kLastColumn && y >= kFirstRow && y <= kLastRow;
}

// Directions as the game numbers them (newnap, prednap).
constexpr int kUp = 1;
constexpr int kLeft = 2;
constexpr int kDown = 3;
constexpr int kRight = 4;

constexpr bool vertical(int nap) {
  return nap == kUp || nap == kDown;
}
constexpr int reverse(int nap) {
  return (nap + 1) % 4 + 1;  // 1 <-> 3, 2 <-> 4
}

// The extended key that steers in direction nap.
constexpr std::uint8_t arrow_code(int nap) {
  constexpr std::array<std::uint8_t, 5> kCodes = {0, 72, 75, 80, 77};
  return kCodes[static_cast<std::size_t>(nap)];
}

// The one rule of every collision test and crab placement.
constexpr bool empty(std::uint8_t ch) {
  return ch == glyphs::kBlank || ch == 0x00;
}

struct Cell {
  int x = 0;
  int y = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A segment or a head: its left column, its row, and whether it is two cells wide.
struct Place {
  int column = 0;
  int row = 0;
  bool wide = false;
  friend bool operator==(const Place&, const Place&) = default;
};

constexpr bool in_field(const Place& p) {
  return in_field(p.column, p.row) && (!p.wide || in_field(p.column + 1, p.row));
}

// The new head of a tick heading nap from head, when the previous tick went prednap. A vertical
// head is two cells wide and, out of a rightward move, covers the column the snake came from;
// turning right out of a vertical move lands just right of the wide pair.
constexpr Place next_head(const Place& head, int nap, int prednap) {
  switch (nap) {
    case kUp:
    case kDown:
      return {head.column - (prednap == kRight ? 1 : 0), head.row + (nap == kDown ? 1 : -1), true};
    case kLeft:
      return {head.column - 1, head.row, false};
    default:
      return {head.column + 1 + (vertical(prednap) ? 1 : 0), head.row, false};
  }
}

// The eat test, run before the head moves and looking next to the old head in the new direction:
// the cells it reads in order until one holds the crab half it looks for, and then the two cells
// of that row it erases (the second is never looked at).
struct EatTest {
  std::array<Cell, 3> read{};
  int reads = 0;
  bool ate = false;
  std::array<Cell, 2> erased{};
  bool erases(int x, int y) const {
    return ate && (erased[0] == Cell{x, y} || erased[1] == Cell{x, y});
  }
};

// at(x, y) gives the character byte of a cell, a blank off the screen (as inchar reads).
template <typename At>
constexpr EatTest eat_test(const At& at, const Place& head, int nap, int prednap) {
  EatTest t;
  const auto look = [&](int x, int y, std::uint8_t glyph, int erase_x1, int erase_x2) {
    if (t.ate) return;
    t.read[static_cast<std::size_t>(t.reads++)] = {x, y};
    if (at(x, y) != glyph) return;
    t.ate = true;
    t.erased = {Cell{erase_x1, y}, Cell{erase_x2, y}};
  };
  const int gx = head.column, gy = head.row;
  switch (nap) {
    case kUp:
    case kDown: {
      const int ty = nap == kUp ? gy - 1 : gy + 1;
      look(gx, ty, glyphs::kCrabRight, gx - 1, gx);
      look(gx, ty, glyphs::kCrabLeft, gx, gx + 1);
      look(gx + 1, ty, glyphs::kCrabLeft, gx + 1, gx + 2);
      break;
    }
    case kLeft:
      look(gx - 1, gy, glyphs::kCrabRight, gx - 1, gx - 2);
      break;
    case kRight:
      look(gx + 1, gy, glyphs::kCrabLeft, gx + 1, gx + 2);
      if (vertical(prednap)) look(gx + 2, gy, glyphs::kCrabLeft, gx + 2, gx + 3);
      break;
    default:
      break;
  }
  return t;
}

// A cell reader over a screen buffer.
inline auto chars_of(const screen::Buffer& b) {
  return [&b](int x, int y) -> std::uint8_t {
    return screen::Buffer::on_screen(x, y) ? b.char_at(x, y) : glyphs::kBlank;
  };
}

inline EatTest eat_test(const screen::Buffer& b, const Place& head, int nap, int prednap) {
  return eat_test(chars_of(b), head, nap, prednap);
}

// The generator behind rand and srand: a 32-bit linear congruential generator giving 0..32767.
struct Random {
  std::uint32_t state = 1;
  long draws = 0;  // numbers drawn through this object
  int next() {
    ++draws;
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  void skip(int count) {
    for (int i = 0; i < count; ++i) next();
  }
};

// What a tick draws from the generator besides the crab placement: one number per note of the
// eat chirp, whose loop runs i = 200, 196, ... down to 12.
constexpr int kChirpDraws = (200 - 12) / 4 + 1;

// The crab timer's period.
constexpr std::uint8_t kTimeout = 254;

// The crab placement once the timer expires: nothing at all (not a draw) without two empty
// cells side by side in the playfield; otherwise a column and then a row are drawn until both
// the cell and the one to its right are empty (a column of 79 is the frame's, and drawn again).
// The crab's left cell, or nothing.
template <typename At>
std::optional<Cell> place_crab(const At& at, Random& random) {
  bool room = false;
  for (int y = kFirstRow; y <= kLastRow && !room; ++y)
    for (int x = kFirstColumn; x < kLastColumn && !room; ++x)
      room = empty(at(x, y)) && empty(at(x + 1, y));
  if (!room) return std::nullopt;
  for (;;) {
    const int x = random.next() * 79 / 32768 + 1;
    const int y = random.next() * 22 / 32768 + 1;
    if (empty(at(x, y)) && empty(at(x + 1, y))) return Cell{x, y};
  }
}

}  // namespace test_support::model

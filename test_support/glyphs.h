// The glyph codes the game writes and reads back, as the cell bytes a test sees
// (screen::Buffer::char_at), for the test bot and the invariant checker.
#pragma once

#include <cstdint>

#include "screen/buffer.h"

namespace test_support::glyphs {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kBody = 0xDB;       // █
constexpr std::uint8_t kHeadFlat = 0x3A;   // ':' after a horizontal move
constexpr std::uint8_t kHeadWide = 0xF9;   // '∙' after a vertical move, two cells
constexpr std::uint8_t kCrabLeft = 0x11;   // ◄
constexpr std::uint8_t kCrabRight = 0x10;  // ►
constexpr std::uint8_t kFrameEdge = 0xCD;  // ═
constexpr std::uint8_t kFrameSide = 0xBA;  // ║

// Whether row y shows text (code page 866 bytes) from column x on (0-based).
inline bool row_shows(const screen::Buffer& cells, int x, int y, const char* text) {
  for (int i = 0; text[i] != '\0'; ++i)
    if (cells.char_at(x + i, y) != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

}  // namespace test_support::glyphs

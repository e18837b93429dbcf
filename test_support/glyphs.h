// The glyph codes the game writes and reads back, as the cell bytes a test sees
// (screen::Buffer::char_at), for the test bot and the invariant checker.
#pragma once

#include <cstdint>

namespace test_support::glyphs {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kBody = 0xDB;       // █
constexpr std::uint8_t kHeadFlat = 0x3A;   // ':' after a horizontal move
constexpr std::uint8_t kHeadWide = 0xF9;   // '∙' after a vertical move, two cells
constexpr std::uint8_t kCrabLeft = 0x11;   // ◄
constexpr std::uint8_t kCrabRight = 0x10;  // ►
constexpr std::uint8_t kFrameEdge = 0xCD;  // ═
constexpr std::uint8_t kFrameSide = 0xBA;  // ║

}  // namespace test_support::glyphs

// The glyph bitmaps of the embedded 8 x 16 font, as the font file holds them: glyph c is bytes
// 16c .. 16c + 15, row y of it is byte y, bit 7 the leftmost dot. The definition is generated
// at configure time from the packaged font (screen/vga_font.cmake).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace screen::vga::detail {

constexpr std::size_t kFontGlyphs = 256;
constexpr std::size_t kFontHeight = 16;
constexpr std::size_t kFontBytes = kFontGlyphs * kFontHeight;

extern const std::array<std::uint8_t, kFontBytes> kFont;

}  // namespace screen::vga::detail

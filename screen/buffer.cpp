#include "screen/buffer.h"

namespace screen {

void printchar(Buffer& buf, std::int8_t sim, std::int8_t x, std::int8_t y, std::uint8_t color,
               std::uint8_t bkcolor) {
  if (!Buffer::on_screen(x, y)) return;
  // Both steps in 8 bits: the shift drops the high bits of bkcolor and the sum wraps; neither
  // value is masked, so a colour above 15 spills into the background.
  const auto attr = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bkcolor << 4) + color);
  buf.set(x, y, static_cast<std::uint8_t>(sim), attr);
}

std::int8_t inchar(const Buffer& buf, std::int8_t x, std::int8_t y) {
  if (!Buffer::on_screen(x, y)) return 0x20;
  return static_cast<std::int8_t>(buf.char_at(x, y));
}

}  // namespace screen

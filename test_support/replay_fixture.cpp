/*
 * Turns UTF-8 text into code page 866 bytes, one code point at a time, and throws at the first one
 * that has no such byte.
 */
#include "test_support/replay_fixture.h"

#include <cstdio>
#include <stdexcept>

#include "screen/cp866.h"

namespace test_support {

std::string cp866(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    int len = 1;
    if ((b & 0xE0) == 0xC0) cp = b & 0x1F, len = 2;
    if ((b & 0xF0) == 0xE0) cp = b & 0x0F, len = 3;
    // Each continuation byte adds six low bits: D0 A1 starts as 0x10 and becomes 0x10 << 6 | 0x21
    // = 0x421.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    const auto code = screen::unicode_to_cp866(cp);
    if (!code) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      throw std::invalid_argument(std::string("no code page 866 byte for ") + name);
    }
    out += static_cast<char>(*code);
  }
  return out;
}

}  // namespace test_support

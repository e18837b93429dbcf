// Code page 866 as the PC text-mode font draws it, and the UTF-8 the terminal speaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace screen {

// The glyph the PC text-mode font shows for a character byte: code page 866 for 0x20..0xFF
// (0x7F is the house ⌂), and the font's symbols for 0x00..0x1F (☺ ☻ ♥ ... ◙ ... ► ◄ ... ▼).
// 0x00 shows as a blank: the font's glyph for it is empty, and the game counts it as empty.
char32_t cp866_to_unicode(std::uint8_t code);

// The code page 866 byte of a Unicode character, for keyboard input: only the 0x20..0xFF half
// of the table (ASCII, Cyrillic letters with Ё ё Є є Ї ї Ў ў, box drawing, ° ∙ · √ № ¤ ■ and
// the no-break space). Control characters and the font's symbols for 0x00..0x1F have no code
// here, nor has U+007F, which the font draws as ⌂: std::nullopt.
std::optional<std::uint8_t> unicode_to_cp866(char32_t ch);

// Appends the UTF-8 encoding of one code point to out. A surrogate or a value past U+10FFFF
// has no encoding and is written as U+FFFD.
void append_utf8(std::string& out, char32_t ch);

struct Utf8Character {
  char32_t code = 0;
  std::size_t bytes = 1;
};
// The UTF-8 character that begins text at byte i (i < text.size()): its code point and length,
// or U+FFFD and 1 for a byte that begins none (a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate, a value past U+10FFFF).
Utf8Character next_utf8(std::string_view text, std::size_t i);

}  // namespace screen

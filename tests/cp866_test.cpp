#include "screen/cp866.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using screen::append_utf8;
using screen::cp866_to_unicode;
using screen::unicode_to_cp866;

TEST(Cp866, GlyphsTheGameAndItsTextsUse) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},  // empty cell: drawn blank
      {0x01, U'☺'}, {0x0A, U'◙'}, {0x10, U'►'},      {0x11, U'◄'}, {0x1F, U'▼'}, {0x23, U'#'},
      {0x3A, U':'}, {0x7F, U'⌂'}, {0x80, U'А'},      {0x9F, U'Я'}, {0xA0, U'а'}, {0xAF, U'п'},
      {0xB0, U'░'}, {0xBA, U'║'}, {0xCD, U'═'},      {0xDB, U'█'}, {0xDF, U'▀'}, {0xE0, U'р'},
      {0xEF, U'я'}, {0xF0, U'Ё'}, {0xF1, U'ё'},      {0xF6, U'Ў'}, {0xF9, U'∙'}, {0xFA, U'·'},
      {0xFC, U'№'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp866_to_unicode(c.code), c.glyph) << "code 0x" << std::hex << int{c.code};
  }
}

TEST(Cp866, UpperTableRoundTripsThroughUnicode) {
  for (int c = 0x20; c <= 0xFF; ++c) {
    auto back = unicode_to_cp866(cp866_to_unicode(static_cast<std::uint8_t>(c)));
    ASSERT_TRUE(back.has_value()) << "code 0x" << std::hex << c;
    EXPECT_EQ(*back, c) << "code 0x" << std::hex << c;
  }
}

TEST(Cp866, CharactersOutsideTheTableHaveNoCode) {
  // Controls are not characters of the table; the font's low symbols are output only, and
  // U+007F is not the house the font draws for 0x7F.
  for (char32_t ch : {U'\0', U'\n', U'\x1B', U'\x7F', U'☺', U'►', U'\u0080', U'é', U'Ω', U'€', U'😀',
                      char32_t{0xD800}, char32_t{0x110000}}) {
    EXPECT_FALSE(unicode_to_cp866(ch).has_value()) << "U+" << std::hex << std::uint32_t{ch};
  }
}

TEST(Cp866, Utf8EncodesEachLength) {
  struct Case {
    char32_t ch;
    std::string bytes;
  };
  const Case cases[] = {
      {U'#', "#"},
      {U'\0', std::string(1, '\0')},
      {U'\u00A0', "\xC2\xA0"},
      {U'Ж', "\xD0\x96"},
      {U'ё', "\xD1\x91"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'═', "\xE2\x95\x90"},
      {U'⌂', "\xE2\x8C\x82"},
      {U'\uFFFF', "\xEF\xBF\xBF"},
      {U'😀', "\xF0\x9F\x98\x80"},
      {char32_t{0xD800}, "\xEF\xBF\xBD"},  // a lone surrogate cannot be encoded
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << std::uint32_t{c.ch};
  }
}

TEST(Cp866, WholeScreenRowEncodesAsExpectedText) {
  // A frame row as the terminal receives it: box drawing, blanks and the crab between them.
  std::string out;
  for (std::uint8_t code : {0xBA, 0x20, 0x11, 0x10, 0x20, 0xBA}) {
    append_utf8(out, cp866_to_unicode(code));
  }
  EXPECT_EQ(out, "║ ◄► ║");
}

}  // namespace

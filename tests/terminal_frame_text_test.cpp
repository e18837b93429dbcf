#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/frame_text.h"

namespace platform::terminal {
namespace {

using text::ColourDepth;

std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  // The loop leaves start just past the last newline, so unterminated text at the end shows up as
  // start differing from the size.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    rows.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "text after the last newline";
  return rows;
}

screen::Buffer filled(std::uint8_t attribute) {
  screen::Buffer b;
  for (int y = 0; y < screen::kRows; ++y)
    for (int x = 0; x < screen::kColumns; ++x) b.set(x, y, 0x20, attribute);
  return b;
}

TEST(TerminalFrameText, SgrForEachDepth) {
  struct Case {
    std::uint8_t attribute;
    ColourDepth depth;
    const char* want;
  } cases[] = {
      {0x1A, ColourDepth::kFull, "\x1b[0;38;5;83;48;5;19m"},
      {0x6C, ColourDepth::kFull, "\x1b[0;38;5;203;48;5;130m"},
      {0x1A, ColourDepth::kSixteen, "\x1b[0;92;44m"},
      {0x07, ColourDepth::kSixteen, "\x1b[0;37;40m"},
      {0x1A, ColourDepth::kEight, "\x1b[0;1;32;44m"},
      {0x4B, ColourDepth::kEight, "\x1b[0;1;36;41m"},
      {0x07, ColourDepth::kEight, "\x1b[0;37;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(sgr_for(c.attribute, c.depth), c.want) << int(c.attribute);
}

TEST(TerminalFrameText, RowsInUtf8WithColourOnlyWhereItChanges) {
  screen::Buffer b = filled(0x1A);
  const char* level = "\x93\xe0\xa0\xa2\xa8\xad\xec - 1";  // "Уравинь - 1" in code page 866
  for (int i = 0; level[i] != '\0'; ++i)
    b.set(5 + i, 24, static_cast<std::uint8_t>(level[i]), 0x1A);
  b.set(10, 3, 0x11, 0x1E);
  b.set(11, 3, 0x10, 0x1E);
  b.set(12, 3, 0x00, 0x1A);  // a zero byte shows as a blank
  b.set(1, 0, 0xCD, 0x1A);

  const auto rows = rows_of(frame_as_text(b, ColourDepth::kFull, 80));
  ASSERT_EQ(rows.size(), 25u);
  const std::string field = sgr_for(0x1A, ColourDepth::kFull);
  const std::string crab = sgr_for(0x1E, ColourDepth::kFull);
  const std::string reset = "\x1b[0m";
  // One blank, the double line and 78 blanks make 80 cells; in bytes the row is longer, as ═ takes
  // three in UTF-8.
  EXPECT_EQ(rows[0], field + " ═" + std::string(78, ' ') + reset);
  EXPECT_EQ(rows[3],
            field + std::string(10, ' ') + crab + "◄►" + field + std::string(68, ' ') + reset);
  EXPECT_EQ(rows[24], field + "     Уравинь - 1" + std::string(64, ' ') + reset);
}

TEST(TerminalFrameText, CutToANarrowTerminal) {
  screen::Buffer b = filled(0x07);
  b.set(39, 0, 'A', 0x07);
  b.set(40, 0, 'B', 0x07);
  const auto rows = rows_of(frame_as_text(b, ColourDepth::kEight, 40));
  ASSERT_EQ(rows.size(), 25u);
  // Width 40 keeps columns 0 to 39, so the A stays and the B is cut.
  EXPECT_EQ(rows[0], sgr_for(0x07, ColourDepth::kEight) + std::string(39, ' ') + "A\x1b[0m");
  // At width 0 a row is the reset alone, without a colour escape.
  EXPECT_EQ(rows_of(frame_as_text(b, ColourDepth::kEight, 0))[0], "\x1b[0m");
}

}  // namespace
}  // namespace platform::terminal

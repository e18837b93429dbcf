#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "platform/text/colours.h"

namespace platform::text {
namespace {

constexpr ColourDepth kDepths[] = {ColourDepth::kEight, ColourDepth::kSixteen, ColourDepth::kFull};

// Only the colours count: the painter sets them with setaf and setab and defines no pairs, so a
// 256-colour terminal that reports 64 pairs (or none) still has its 256.
TEST(TerminalColours, DepthFollowsTheColoursAlone) {
  struct Case {
    int colours;
    std::optional<ColourDepth> want;
  } cases[] = {
      {16777216, ColourDepth::kFull},
      {256, ColourDepth::kFull},
      {255, ColourDepth::kSixteen},
      {88, ColourDepth::kSixteen},
      {16, ColourDepth::kSixteen},
      {15, ColourDepth::kEight},
      {8, ColourDepth::kEight},
      {7, std::nullopt},
      {2, std::nullopt},
      {0, std::nullopt},
      {-1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_depth(c.colours), c.want) << c.colours;
}

TEST(TerminalColours, GameOrderSwapsRedAndBlueIntoTheTerminalsOrder) {
  // The terminal's: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  const std::pair<int, int> eight[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1},
                                       {5, 5}, {6, 3}, {7, 7}, {9, 4}, {12, 1}};
  for (const auto& [game, ansi] : eight)
    EXPECT_EQ(terminal_colour(game, ColourDepth::kEight), ansi) << game;
  // 16 colours keep the bright forms as colours 8..15.
  const std::pair<int, int> sixteen[] = {{1, 4}, {4, 1}, {8, 8}, {9, 12}, {12, 9}, {14, 11}};
  for (const auto& [game, ansi] : sixteen)
    EXPECT_EQ(terminal_colour(game, ColourDepth::kSixteen), ansi) << game;
}

TEST(TerminalColours, FullPaletteAvoidsTheThemeEntries) {
  std::set<int> seen;
  for (int c = 0; c < 16; ++c) {
    const int entry = terminal_colour(c, ColourDepth::kFull);
    EXPECT_GE(entry, 16) << c;  // 0..15 are whatever the user's theme made them
    EXPECT_LT(entry, 256) << c;
    seen.insert(entry);
  }
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(terminal_colour(6, ColourDepth::kFull), 130);  // brown #af5f00, not yellow
  EXPECT_EQ(terminal_colour(10, ColourDepth::kFull), 83);  // the frame: light green...
  EXPECT_EQ(terminal_colour(1, ColourDepth::kFull), 19);   // ...on #0000af
  EXPECT_EQ(terminal_colour(0, ColourDepth::kFull), 16);   // a black the theme cannot change
}

TEST(TerminalColours, EightColoursDrawBrightForegroundsBold) {
  struct Case {
    std::uint8_t attribute;
    PaintStyle want;
  } cases[] = {
      {0x07, {7, 0, false}},  // light grey on black
      {0x0F, {7, 0, true}},   // white: the same colour, bold
      {0x00, {0, 0, false}},  // black on black, set as colours like any other
      {0x87, {7, 0, false}},  // bit 7 is never the game's and changes nothing
      {0x0A, {2, 0, true}},   // the intro: light green on black
      {0x1A, {2, 4, true}},   // the frame: light green on blue
      {0x4E, {3, 1, true}},   // the game-over box: yellow on red
      {0x6C, {1, 3, true}},   // a crash mark: light red on brown
  };
  for (const Case& c : cases)
    EXPECT_EQ(style_for(c.attribute, ColourDepth::kEight), c.want) << int(c.attribute);
}

// Every attribute the game can make, at every depth: its own terminal colours, and no two
// attributes of different colours look alike.
TEST(TerminalColours, EveryAttributeShowsInItsColours) {
  for (const ColourDepth depth : kDepths) {
    std::set<std::tuple<short, short, bool>> looks;
    for (int attribute = 0; attribute < 0x80; ++attribute) {
      const PaintStyle style = style_for(static_cast<std::uint8_t>(attribute), depth);
      const int fg = attribute & 15;
      const int bg = attribute >> 4;
      EXPECT_EQ(style.foreground, terminal_colour(fg, depth)) << attribute;
      EXPECT_EQ(style.background, terminal_colour(bg, depth)) << attribute;
      EXPECT_EQ(style.bold, depth == ColourDepth::kEight && fg >= 8) << attribute;
      looks.insert({style.foreground, style.background, style.bold});
    }
    EXPECT_EQ(looks.size(), 128u);
  }
}

}  // namespace
}  // namespace platform::text

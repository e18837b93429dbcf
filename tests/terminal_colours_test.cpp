#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "platform/terminal/colours.h"

namespace platform::terminal {
namespace {

constexpr ColourDepth kDepths[] = {ColourDepth::kEight, ColourDepth::kSixteen, ColourDepth::kFull};

TEST(TerminalColours, DepthFollowsColoursAndPairs) {
  struct Case {
    int colours, pairs;
    std::optional<ColourDepth> want;
  } cases[] = {
      {256, 65536, ColourDepth::kFull},
      {256, 32767, ColourDepth::kFull},
      {256, 129, ColourDepth::kFull},
      {256, 128, ColourDepth::kEight},  // 128 pairs + pair 0
      {256, 64, ColourDepth::kEight},
      {88, 7744, ColourDepth::kSixteen},
      {16, 256, ColourDepth::kSixteen},
      {8, 64, ColourDepth::kEight},
      {8, 63, std::nullopt},
      {2, 2, std::nullopt},
      {-1, -1, std::nullopt},
      {0, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_depth(c.colours, c.pairs), c.want) << c.colours << " colours, " << c.pairs;
}

TEST(TerminalColours, GameOrderSwapsRedAndBlueIntoCursesOrder) {
  // Curses: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  const std::pair<int, int> eight[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1},
                                       {5, 5}, {6, 3}, {7, 7}, {9, 4}, {12, 1}};
  for (const auto& [game, curses] : eight)
    EXPECT_EQ(terminal_colour(game, ColourDepth::kEight), curses) << game;
  // 16 colours keep the bright forms as colours 8..15.
  const std::pair<int, int> sixteen[] = {{1, 4}, {4, 1}, {8, 8}, {9, 12}, {12, 9}, {14, 11}};
  for (const auto& [game, curses] : sixteen)
    EXPECT_EQ(terminal_colour(game, ColourDepth::kSixteen), curses) << game;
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

TEST(TerminalColours, EightColoursGiveLightGreyOnBlackPairZeroAndBoldForBright) {
  struct Case {
    std::uint8_t attribute;
    CellStyle want;
  } cases[] = {
      {0x07, {0, false}},  // light grey on black: the fixed pair 0, white on black
      {0x0F, {0, true}},   // white: the same pair, bold
      {0x00, {7, false}},  // black on black takes pair 0's slot
      {0x87, {0, false}},  // bit 7 is never the game's and changes nothing
      {0x0A, {2, true}},   // the intro: light green on black
      {0x1A, {4 * 8 + 2, true}}, {0x4E, {1 * 8 + 3, true}},  // the game-over box: yellow on red
      {0x6C, {3 * 8 + 1, true}},                             // a crash mark: light red on brown
  };
  for (const Case& c : cases)
    EXPECT_EQ(style_for(c.attribute, ColourDepth::kEight), c.want) << int(c.attribute);
}

// Every attribute the game can make, with the terminal colours its pair must have.
TEST(TerminalColours, DefinedPairsShowEveryAttributeInItsColours) {
  for (const ColourDepth depth : kDepths) {
    std::map<short, std::pair<short, short>> defined;
    for (const PairColours& p : pairs_to_define(depth)) {
      EXPECT_NE(p.pair, 0);
      EXPECT_TRUE(defined.emplace(p.pair, std::pair(p.foreground, p.background)).second)
          << "pair " << p.pair << " defined twice";
    }
    const int pair_limit = depth == ColourDepth::kEight ? 64 : 129;
    for (const auto& [pair, colours] : defined) EXPECT_LT(pair, pair_limit);

    std::set<std::pair<short, bool>> styles;
    for (int attribute = 0; attribute < 0x80; ++attribute) {
      const CellStyle style = style_for(static_cast<std::uint8_t>(attribute), depth);
      const int fg = attribute & 15;
      const int bg = attribute >> 4;
      EXPECT_EQ(style.bold, depth == ColourDepth::kEight && fg >= 8) << attribute;
      styles.insert({style.pair, style.bold});
      const std::pair<short, short> want(static_cast<short>(terminal_colour(fg, depth)),
                                         static_cast<short>(terminal_colour(bg, depth)));
      if (style.pair == 0) {
        EXPECT_EQ(depth, ColourDepth::kEight) << attribute;
        EXPECT_EQ(want, (std::pair<short, short>(7, 0))) << attribute;  // what pair 0 shows
        continue;
      }
      ASSERT_TRUE(defined.count(style.pair)) << "pair " << style.pair << " never defined";
      EXPECT_EQ(defined[style.pair], want) << attribute;
    }
    // No two attributes of different colours share a look.
    EXPECT_EQ(styles.size(), 128u);
  }
}

}  // namespace
}  // namespace platform::terminal

/*
 * Checks where the 25 by 80 game screen goes in a terminal, and the notice given when it does not
 * fit. place_screen is compared with a table of placements; small_terminal_notice is checked for
 * staying inside the terminal at several sizes, then for wording and centring at one of them. A
 * terminal without cells gets an empty notice.
 */
#include <gtest/gtest.h>

#include "platform/terminal/layout.h"

namespace platform::terminal {
namespace {

TEST(TerminalLayout, ScreenIsCentredOrDoesNotFit) {
  struct Case {
    int lines, columns;
    Placement want;
  } cases[] = {
      {25, 80, {true, 0, 0}},
      {30, 100, {true, 2, 10}},
      {26, 81, {true, 0, 0}},
      {27, 83, {true, 1, 1}},
      {50, 200, {true, 12, 60}},
      {24, 80, {}},
      {25, 79, {}},
      {20, 60, {}},
      {24, 200, {}},
      {0, 0, {}},
  };
  // The origin is half the spare space rounded down: 27 by 83 gives (27 - 25) / 2 = 1 and (83 -
  // 80) / 2 = 1, while one spare line or column gives 0.
  for (const Case& c : cases)
    EXPECT_EQ(place_screen(c.lines, c.columns), c.want) << c.lines << " x " << c.columns;
}

TEST(TerminalLayout, NoticeSaysHowBigAndStaysInsideTheTerminal) {
  const int sizes[][2] = {{20, 60}, {24, 79}, {5, 30}, {3, 12}, {1, 10}, {2, 1}, {10, 200}};
  for (const auto& [lines, columns] : sizes) {
    SCOPED_TRACE(testing::Message() << lines << " lines, " << columns << " columns");
    const auto notice = small_terminal_notice(lines, columns);
    ASSERT_FALSE(notice.empty());
    EXPECT_LE(static_cast<int>(notice.size()), lines);
    for (std::size_t i = 0; i < notice.size(); ++i) {
      const NoticeLine& line = notice[i];
      EXPECT_GE(line.row, 0);
      EXPECT_LT(line.row, lines);
      if (i > 0) {
        EXPECT_EQ(line.row, notice[i - 1].row + 1);
      }
      EXPECT_GE(line.column, 0);
      // size() counts bytes, so this bounds the columns as long as the text is ASCII.
      EXPECT_LE(line.column + static_cast<int>(line.text.size()), columns);
      EXPECT_FALSE(line.text.empty());
    }
  }
  const auto notice = small_terminal_notice(20, 60);
  ASSERT_GE(notice.size(), 2u);
  EXPECT_EQ(notice[0].text, "Terminal too small");
  EXPECT_NE(notice[1].text.find("60 x 20"), std::string::npos) << notice[1].text;
  EXPECT_NE(notice[1].text.find("80 x 25"), std::string::npos) << notice[1].text;
  EXPECT_EQ(notice.back().text, "Esc, q or Ctrl+C quits");
  // Centred both ways.
  EXPECT_EQ(notice[0].column, (60 - 18) / 2);
  EXPECT_EQ(notice.front().row, (20 - static_cast<int>(notice.size())) / 2);
}

TEST(TerminalLayout, NoNoticeWithoutAnyCell) {
  EXPECT_TRUE(small_terminal_notice(0, 80).empty());
  EXPECT_TRUE(small_terminal_notice(25, 0).empty());
}

}  // namespace
}  // namespace platform::terminal

#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/shadow.h"

namespace platform::terminal {
namespace {

constexpr int kCells = screen::kColumns * screen::kRows;

std::vector<int> diff(Shadow& shadow, const screen::Buffer& b) {
  std::vector<int> changed;
  shadow.diff(b, changed);
  return changed;
}

screen::Buffer blue_field() {
  screen::Buffer b;
  for (int y = 0; y < screen::kRows; ++y)
    for (int x = 0; x < screen::kColumns; ++x) b.set(x, y, 0x20, 0x1A);
  return b;
}

TEST(TerminalShadow, FirstPresentAndAfterInvalidateDrawEverything) {
  Shadow shadow;
  EXPECT_FALSE(shadow.valid());
  const screen::Buffer b = blue_field();
  EXPECT_EQ(diff(shadow, b).size(), static_cast<std::size_t>(kCells));
  EXPECT_TRUE(diff(shadow, b).empty());
  shadow.invalidate();
  const auto all = diff(shadow, b);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kCells));
  for (int i = 0; i < kCells; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], i);
}

TEST(TerminalShadow, OnlyChangedCellsInRowOrder) {
  Shadow shadow;
  screen::Buffer b = blue_field();
  diff(shadow, b);
  // A play tick: the new head, the old head turned body, the tail erased (only the colour of the
  // blank changes: that is a change too).
  b.set(21, 21, ':', 0x1F);
  b.set(20, 21, 0xDB, 0x1F);
  b.set(15, 21, 0x20, 0x1F);
  b.set(79, 24, 'x', 0x1A);  // the last cell
  b.set(0, 0, 0x20, 0x1A);   // written again unchanged: not reported
  EXPECT_EQ(diff(shadow, b), (std::vector<int>{21 * 80 + 15, 21 * 80 + 20, 21 * 80 + 21, 1999}));
  EXPECT_TRUE(diff(shadow, b).empty());
}

TEST(TerminalShadow, ShownSurvivesInvalidateForARedraw) {
  Shadow shadow;
  screen::Buffer b = blue_field();
  b.set(3, 4, 0x11, 0x1E);
  diff(shadow, b);
  shadow.invalidate();
  EXPECT_EQ(shadow.shown().bytes, b.bytes);
}

}  // namespace
}  // namespace platform::terminal

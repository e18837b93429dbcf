// The cell buffer, the console services over it, and the key queue.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/script/script_host.h"

namespace {

using platform::Console;
using platform::Key;
using platform::KeyQueue;
using platform::script::ScriptHost;

TEST(Cells, PrintcharAttributeIsEightBitArithmeticUnmasked) {
  const struct {
    std::uint8_t color, bkcolor, attr;
  } kCases[] = {
      {11, 4, 0x4B},      {15, 1, 0x1F},   {12, 6, 0x6C}, {14, 1, 0x1E},
      {1, 1, 0x11},       {0x1F, 1, 0x2F},  // a colour above 15 spills into the background
      {0xF0, 0x1F, 0xE0},                   // the shift drops high bits of bkcolor; the sum wraps
      {0, 0x10, 0x00},
  };
  for (const auto& c : kCases) {
    screen::Buffer b{};
    screen::printchar(b, 0x41, 3, 4, c.color, c.bkcolor);
    EXPECT_EQ(b.attr_at(3, 4), c.attr) << int(c.color) << " on " << int(c.bkcolor);
  }
}

TEST(Cells, PrintcharStoresOneByteAndInCharReadsItBack) {
  ScriptHost host({});
  Console con(host);
  con.gotoxy(7, 3);
  con.printchar(0x0A, 39, 4, 11, 4);  // a control code is stored, not acted on
  con.printchar(-37, 1, 1, 15, 1);    // 0xDB arrives negative
  EXPECT_EQ(con.inchar(39, 4), 0x0A);
  EXPECT_EQ(con.cells().attr_at(39, 4), 0x4B);
  EXPECT_EQ(con.cells().char_at(1, 1), 0xDB);
  EXPECT_EQ(con.inchar(1, 1), -37);
  EXPECT_EQ(con.cursor_column(), 7);
  EXPECT_EQ(con.cursor_row(), 3);
  EXPECT_EQ(con.cells().char_at(40, 4), 0);  // the neighbour is untouched
}

TEST(Cells, OffScreenAccessTouchesNothing) {
  screen::Buffer b{};
  const auto before = b.bytes;
  for (const auto& [x, y] : {std::pair{-1, 0}, {80, 0}, {0, 25}, {0, -1}, {127, 127}, {-128, -128}})
    screen::printchar(b, 0x23, static_cast<std::int8_t>(x), static_cast<std::int8_t>(y), 12, 6);
  EXPECT_EQ(b.bytes, before);
  EXPECT_EQ(screen::inchar(b, 80, 0), 0x20);
}

TEST(Cells, EmptyIsBlankOrZeroWhateverTheColour) {
  EXPECT_TRUE(screen::is_empty(0x20));
  EXPECT_TRUE(screen::is_empty(0x00));
  for (const int ch : {0x0A, 0x10, 0x11, 0x23, 0x3A, -70, -51, -37, -7, 0x7F, 0x21})
    EXPECT_FALSE(screen::is_empty(static_cast<std::int8_t>(ch))) << ch;
  // The game asks the console, cell by cell: the same rule, colours never looked at, and a cell
  // off the screen reads as a blank.
  ScriptHost host({});
  Console con(host);
  for (const int ch : {0x20, 0x00, 0x11, -37})
    for (const std::uint8_t colour : {0, 1, 14, 15}) {
      con.printchar(static_cast<std::int8_t>(ch), 5, 5, colour,
                    static_cast<std::uint8_t>(7 - colour % 8));
      EXPECT_EQ(con.is_empty(5, 5), ch == 0x20 || ch == 0x00) << ch << " in colour " << int{colour};
    }
  EXPECT_TRUE(con.is_empty(80, 0));
  EXPECT_TRUE(con.is_empty(-1, 24));
}

TEST(Console, ColourMasks) {
  ScriptHost host({});
  Console con(host);
  con.textbackground(12);
  con.textcolor(14);
  EXPECT_EQ(con.attribute(), 0x4E);
  con.textbackground(11);
  EXPECT_EQ(con.attribute(), 0x3E);
  con.textcolor(0xFF);  // keeps the blink bit of the colour, never the background
  EXPECT_EQ(con.attribute(), 0xBF);
  con.textbackground(0xFF);
  EXPECT_EQ(con.attribute(), 0xFF);
  con.textcolor(0);
  EXPECT_EQ(con.attribute(), 0x70);
}

TEST(Console, ClrscrFillsWithTheAttributeAndHomesTheCursor) {
  ScriptHost host({});
  Console con(host);
  con.textcolor(10);
  con.textbackground(1);
  con.gotoxy(40, 20);
  con.clrscr();
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      ASSERT_EQ(con.cells().char_at(x, y), 0x20);
      ASSERT_EQ(con.cells().attr_at(x, y), 0x1A);
    }
  EXPECT_EQ(con.cursor_column(), 1);
  EXPECT_EQ(con.cursor_row(), 1);
}

TEST(Console, GotoxyIgnoresPositionsOffTheScreen) {
  ScriptHost host({});
  Console con(host);
  con.gotoxy(80, 25);
  for (const auto& [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, 3}}) {
    con.gotoxy(c, r);
    EXPECT_EQ(con.cursor_column(), 80);
    EXPECT_EQ(con.cursor_row(), 25);
  }
}

TEST(Console, CprintfFormatsSixteenBitNumbers) {
  const struct {
    const char* format;
    int value;
    const char* shown;
  } kCases[] = {
      {"%d", 0, "0"},          {"%d", -7, "-7"},      {"%2d", 9, " 9"},
      {"%2d", 10, "10"},       {"%2d", 123, "123"},   {"%4d", 27, "  27"},
      {"%4d", -5, "  -5"},     {"%4d", 9999, "9999"}, {"%d", 70000, "4464"},  // a 16-bit int
      {"%d", 40000, "-25536"}, {"a%%b", 0, "a%b"},
  };
  for (const auto& c : kCases) {
    ScriptHost host({});
    Console con(host);
    con.textcolor(7);
    con.clrscr();
    con.cprintf(c.format, c.value);
    std::string got;
    for (int x = 0; x < con.cursor_column() - 1; ++x)
      got += static_cast<char>(con.cells().char_at(x, 0));
    EXPECT_EQ(got, c.shown) << c.format << " of " << c.value;
  }
}

TEST(Console, CarriageReturnAndLineFeedOnlyMoveTheCursor) {
  ScriptHost host({});
  Console con(host);
  con.textcolor(7);
  con.clrscr();
  con.textcolor(14);
  con.gotoxy(5, 2);
  con.cprintf("ab\ncd\r\ne");
  EXPECT_EQ(con.cells().char_at(4, 1), 'a');
  EXPECT_EQ(con.cells().char_at(6, 2), 'c');  // "\n" keeps the column
  EXPECT_EQ(con.cells().char_at(0, 3), 'e');
  EXPECT_EQ(con.cells().attr_at(6, 1), 0x07);  // the cell under "\n" is not written
  EXPECT_EQ(con.cursor_column(), 2);
  EXPECT_EQ(con.cursor_row(), 4);
}

TEST(Console, OutputWrapsPastColumnEightyAndScrollsBelowRowTwentyFive) {
  ScriptHost host({});
  Console con(host);
  con.textbackground(1);
  con.textcolor(10);
  con.clrscr();
  // Column 80 of a row within the screen changes that cell only; the cursor wraps.
  con.gotoxy(80, 2);
  con.cprintf("\xBA");
  EXPECT_EQ(con.cells().char_at(79, 1), 0xBA);
  EXPECT_EQ(con.cursor_column(), 1);
  EXPECT_EQ(con.cursor_row(), 3);

  con.gotoxy(1, 1);
  con.cprintf("top");
  con.textbackground(4);
  con.gotoxy(79, 25);
  con.cprintf("xyz");                           // "z" lands on row 25 after the screen scrolled up
  EXPECT_EQ(con.cells().char_at(79, 0), 0xBA);  // old row 2 is now row 1
  EXPECT_EQ(con.cells().char_at(78, 23), 'x');
  EXPECT_EQ(con.cells().char_at(79, 23), 'y');
  EXPECT_EQ(con.cells().char_at(0, 24), 'z');
  EXPECT_EQ(con.cells().char_at(1, 24), 0x20);
  EXPECT_EQ(con.cells().attr_at(1, 24), 0x4A);  // the new row has the current attribute
  EXPECT_EQ(con.cursor_column(), 2);
  EXPECT_EQ(con.cursor_row(), 25);
}

TEST(KeyQueue, ExtendedKeysGiveZeroThenTheirScanCodeAndLeaveAsOne) {
  KeyQueue q;
  q.push({72, true});
  q.push({'a', false});
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(q.take_code(), 0);
  EXPECT_EQ(q.size(), 2u);  // still one key of the queue until its scan code goes
  EXPECT_EQ(q.take_code(), 72);
  EXPECT_EQ(q.take_code(), 'a');
  EXPECT_TRUE(q.empty());
}

TEST(KeyQueue, HoldsFifteenKeysAndDropsTheRest) {
  KeyQueue q;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(q.push({static_cast<std::uint8_t>('a' + i), false}));
  EXPECT_FALSE(q.push({'z', false}));
  EXPECT_EQ(q.size(), 15u);
  EXPECT_EQ(q.take_code(), 'a');
  EXPECT_TRUE(q.push({'z', false}));
}

TEST(KeyQueue, BreakCheckFindsAPlainCtrlCAnywhere) {
  KeyQueue q;
  q.push({'a', false});
  q.push({3, true});  // an extended key with scan code 3 is not Ctrl+C
  EXPECT_FALSE(q.holds_break());
  q.push({3, false});
  EXPECT_TRUE(q.holds_break());
}

TEST(Console, KbhitEndsTheRunOnCtrlCButGetchDeliversIt) {
  ScriptHost host({{0, {'x', false}}, {0, {3, false}}});
  Console con(host);
  EXPECT_EQ(con.getch(), 'x');
  EXPECT_EQ(con.getch(), 3);
  ScriptHost host2({{0, {'x', false}}, {0, {3, false}}});
  Console con2(host2);
  try {
    con2.kbhit();
    FAIL() << "kbhit did not end the run";
  } catch (const platform::RunEnded& e) {
    EXPECT_EQ(e.reason, platform::EndReason::kBreak);
  }
}

TEST(Console, RandIsTheSharedGenerator) {
  ScriptHost host({});
  Console con(host);
  // The state starts at 1: the first values of the unseeded generator.
  EXPECT_EQ(con.rand(), 16838);
  EXPECT_EQ(con.rand(), 5758);
  EXPECT_EQ(con.rand(), 10113);
  con.srand(1);
  EXPECT_EQ(con.rand(), 16838);
  con.srand(4464);
  std::uint32_t state = 4464;
  for (int i = 0; i < 1000; ++i) {
    state = state * 1103515245u + 12345u;
    ASSERT_EQ(con.rand(), static_cast<int>((state >> 16) & 0x7FFF));
  }
}

TEST(Console, DelayAndWaitingMoveTheVirtualClockAndEveryReadPresentsFirst) {
  ScriptHost host({{500, {'k', false}}}, 100);
  Console con(host);
  con.delay(5);
  EXPECT_EQ(con.kbhit(), 0);
  EXPECT_EQ(host.clock_ms(), 5u);
  EXPECT_EQ(con.getch(), 'k');  // waits until the key arrives
  EXPECT_EQ(host.clock_ms(), 500u);
  con.delay(600);
  EXPECT_EQ(con.time(), 101);
  EXPECT_EQ(host.presents(), 4u);
  try {
    con.getch();
    FAIL() << "a key that never comes must end the run";
  } catch (const platform::RunEnded& e) {
    EXPECT_EQ(e.reason, platform::EndReason::kBlocked);
  }
}

}  // namespace

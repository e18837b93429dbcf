// The strings the cast's painter writes are xterm-256color's own, as the terminfo database holds
// them: every move, colour, erase and mode the painter uses, filled in as the terminal would be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/text/xterm.h"

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace {

std::string capability(const char* name) {
  const char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1) ? s : "";
}

std::string filled(const char* name, int a, int b = 0) {
  const std::string templ = capability(name);
  return templ.empty() ? "" : tiparm(templ.c_str(), a, b);
}

TEST(XtermStrings, AreTheTerminfoEntrysOwn) {
  int status = 0;
  if (setupterm("xterm-256color", STDOUT_FILENO, &status) != OK)
    GTEST_SKIP() << "no xterm-256color in the terminfo database";
  const auto t = platform::text::xterm_256color_strings();
  for (const auto& [row, column] : {std::pair{0, 0}, {24, 79}, {9, 41}})
    EXPECT_EQ(t.move(row, column), filled("cup", row, column));
  for (const int n : {0, 1, 79}) {
    EXPECT_EQ(t.to_column(n), filled("hpa", n));
    EXPECT_EQ(t.to_row(n), filled("vpa", n));
    EXPECT_EQ(t.blank_cells(n + 1), filled("ech", n + 1));
  }
  for (short colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(t.foreground(colour), filled("setaf", colour)) << colour;
    EXPECT_EQ(t.background(colour), filled("setab", colour)) << colour;
  }
  EXPECT_EQ(t.left, capability("cub1"));
  EXPECT_EQ(t.normal, capability("sgr0"));
  EXPECT_EQ(t.default_colours, capability("op"));
  EXPECT_EQ(t.bold, capability("bold"));
  EXPECT_EQ(t.clear, capability("clear"));
  EXPECT_EQ(t.hide_cursor, capability("civis"));
  EXPECT_EQ(t.show_cursor, capability("cnorm"));
  EXPECT_EQ(t.erase_paints_background, tigetflag("bce") > 0);
  EXPECT_EQ(t.last_cell_scrolls, tigetflag("am") > 0 && tigetflag("xenl") <= 0);
  del_curterm(cur_term);
}

}  // namespace

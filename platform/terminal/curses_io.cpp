#include "platform/terminal/curses_io.h"

#include <curses.h>

#include <cstdio>

namespace platform::terminal::curses_io {

namespace {
SCREEN* g_screen = nullptr;
}  // namespace

bool start() {
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) return false;
  set_term(g_screen);
  start_color();
  return has_colors();
}

int colours() {
  return COLORS;
}
int pairs() {
  return COLOR_PAIRS;
}

void define_pair(short pair, short foreground, short background) {
  init_pair(pair, foreground, background);
}

void set_modes() {
  // Raw: Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q arrive as ordinary codes; nonl: Enter arrives as 13.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // Curses must never look at standard input: the keys are ours.
  typeahead(-1);
}

int lines() {
  return LINES;
}
int columns() {
  return COLS;
}
void resize(int lines, int columns) {
  resizeterm(lines, columns);
}

void put(int row, int column, char32_t glyph, short pair, bool bold) {
  const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
  cchar_t cell;
  setcchar(&cell, text, bold ? A_BOLD : A_NORMAL, pair, nullptr);
  // The bottom right cell of the terminal answers ERR (the cursor cannot move on past it) but is
  // stored all the same.
  mvwadd_wch(stdscr, row, column, &cell);
}

void fill_row(int row, int count, short pair) {
  const wchar_t text[2] = {L' ', L'\0'};
  cchar_t cell;
  setcchar(&cell, text, A_NORMAL, pair, nullptr);
  mvwhline_set(stdscr, row, 0, &cell, count);
}

void force_repaint() {
  clearok(curscr, TRUE);
}

void place_cursor(int row, int column) {
  leaveok(stdscr, FALSE);
  wmove(stdscr, row, column);
}

void leave_cursor() {
  leaveok(stdscr, TRUE);
}

void show_cursor(bool visible) {
  curs_set(visible ? 1 : 0);
}

void refresh() {
  wnoutrefresh(stdscr);
  doupdate();
}

void end() {
  endwin();
}

void release() {
  if (g_screen != nullptr) delscreen(g_screen);
  g_screen = nullptr;
}

}  // namespace platform::terminal::curses_io

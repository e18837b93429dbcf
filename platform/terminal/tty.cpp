#include "platform/terminal/tty.h"

#include <curses.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/terminal/terminfo.h"

namespace platform::terminal::tty {

namespace {

SCREEN* g_screen = nullptr;
std::unique_ptr<text::Painter> g_painter;

// Curses thinks the cursor is where it last put it; before it moves it itself (endwin goes to
// the bottom left), it is told where the painter left it.
void hand_back_cursor() {
  write_raw(g_painter->finish());
  mvcur(-1, -1, LINES - 1, 0);
  // mvcur writes through stdio: out now, in its place before endwin's bytes. Left in the buffer
  // it went out at exit, after everything else and under the shell's modes.
  std::fflush(stdout);
}

}  // namespace

void write_raw(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone: nothing left to show it to
    done += static_cast<std::size_t>(n);
  }
}

bool start() {
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) return false;
  set_term(g_screen);
  start_color();
  g_painter = std::make_unique<text::Painter>(running_terminal_strings());
  g_painter->resize(LINES, COLS);
  return has_colors();
}

int colours() {
  return COLORS;
}

void set_modes() {
  // Raw: Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q arrive as ordinary codes; nonl: Enter arrives as 13.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  // Curses must never look at standard input: the keys are ours.
  typeahead(-1);
  // Curses' one refresh: the alternate screen, cleared, and its output buffer empty before the
  // painter writes.
  wnoutrefresh(stdscr);
  doupdate();
}

int lines() {
  return LINES;
}
int columns() {
  return COLS;
}
void resize(int lines, int columns) {
  if (lines != LINES || columns != COLS) resizeterm(lines, columns);
  g_painter->resize(lines, columns);
}

void put(int row, int column, char32_t glyph, text::PaintStyle style) {
  g_painter->put(row, column, glyph, style);
}

void fill_row(int row, int count, text::PaintStyle style) {
  for (int column = 0; column < count; ++column) put(row, column, U' ', style);
}

void force_repaint() {
  g_painter->repaint();
}

void place_cursor(int row, int column) {
  g_painter->place_cursor(row, column);
}

void leave_cursor() {
  g_painter->leave_cursor();
}

void show_cursor(bool visible) {
  g_painter->show_cursor(visible);
}

void refresh() {
  write_raw(g_painter->flush());
}

void end() {
  if (g_screen == nullptr) return;
  g_painter->show_cursor(true);
  refresh();
  hand_back_cursor();
  endwin();
}

void resume() {
  // Curses' refresh after endwin puts its modes and the alternate screen back, and clears.
  wnoutrefresh(stdscr);
  doupdate();
  g_painter->forget_cursor();
  g_painter->repaint();
}

void release() {
  if (g_screen != nullptr) delscreen(g_screen);
  g_screen = nullptr;
  g_painter.reset();
}

}  // namespace platform::terminal::tty

// The handful of curses calls the terminal front end makes, and the painter that draws in their
// place. They live in a file of their own because curses declares a global `struct screen`,
// which clashes with our namespace screen.
//
// Curses starts the terminal (its modes, the alternate screen, the colour count) and ends it;
// nothing is drawn through it. The cells are drawn by the painter (painter.h) over the
// terminal's own terminfo strings, as curses' own drawing scrolls whole rows where a few cells
// changed.
#pragma once

#include <string>

#include "platform/text/painter.h"

namespace platform::terminal::tty {

// newterm on standard output and input, then start_color. False when curses cannot start.
bool start();
int colours();
// Raw, no echo, Enter as CR, no keypad translation, no typeahead checks on standard input.
void set_modes();

int lines();
int columns();
// The terminal's new size; everything on it is drawn afresh at the next refresh.
void resize(int lines, int columns);

// One cell: a character in the painter's colours.
void put(int row, int column, char32_t glyph, text::PaintStyle style);
// A row of blanks in these colours, from column 0.
void fill_row(int row, int count, text::PaintStyle style);
// The next refresh clears the terminal and draws all of it.
void force_repaint();

// Where the visible cursor stands after the next refresh; hidden, it is left wherever drawing
// put it.
void place_cursor(int row, int column);
void leave_cursor();
void show_cursor(bool visible);

// Bytes straight to the terminal, all of them unless it has gone.
void write_raw(const std::string& bytes);

// One write: hands the terminal every change since the last.
void refresh();

// endwin: the cursor shown, attributes, modes and the normal screen back.
void end();
// After end: curses' modes and the alternate screen again, the cursor as it was, and
// everything drawn afresh at the next refresh.
void resume();
// Frees what start made (after end).
void release();

}  // namespace platform::terminal::tty
